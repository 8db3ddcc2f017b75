# The status probe, pellumctl fleet and discover against several virtual
# printers on loopback addresses.
if(TARGET pellum-virtual-printer)
  pellum_add_test(fleet_integration_tests ${CMAKE_CURRENT_LIST_DIR}/fleet_VirtualPrintersTest.cpp)
  target_include_directories(fleet_integration_tests PRIVATE
    ${CMAKE_SOURCE_DIR}/tools/virtual-printer/testing)
  target_compile_definitions(fleet_integration_tests PRIVATE
    PELLUMCTL_PATH="${PELLUM_BIN_DIR}/pellumctl")
  add_dependencies(fleet_integration_tests pellum-virtual-printer pellumctl)
endif()
if(TARGET pellum-virtual-printer)
  pellum_add_test(fleet_window_tests ${CMAKE_CURRENT_LIST_DIR}/fleet_WindowsTest.cpp GUI)
  target_include_directories(fleet_window_tests PRIVATE
    ${CMAKE_SOURCE_DIR}/tools/virtual-printer/testing)
  add_dependencies(fleet_window_tests pellum-virtual-printer)
endif()
