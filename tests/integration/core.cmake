# Printer sessions against two virtual printers on 127.0.0.1 at once.
if(TARGET pellum-virtual-printer)
  pellum_add_test(core_integration_tests ${CMAKE_CURRENT_LIST_DIR}/core_SessionsTest.cpp)
  target_include_directories(core_integration_tests PRIVATE
    ${CMAKE_SOURCE_DIR}/tools/virtual-printer/testing)
  add_dependencies(core_integration_tests pellum-virtual-printer)
endif()
