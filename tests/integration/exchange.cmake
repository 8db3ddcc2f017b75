# pellumctl's exchanges against the virtual printer's reply faults, and the
# exchange log, on 127.0.0.1 through the real printer libraries.
if(TARGET pellum-virtual-printer)
  pellum_add_test(exchange_integration_tests
    ${CMAKE_CURRENT_LIST_DIR}/exchange_FaultsTest.cpp)
  target_include_directories(exchange_integration_tests PRIVATE
    ${CMAKE_SOURCE_DIR}/tools/virtual-printer/testing)
  add_dependencies(exchange_integration_tests pellum-virtual-printer pellumctl)
endif()
