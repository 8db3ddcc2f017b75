# The main window's status line and its exchanges off the user-interface
# thread, against the virtual printer on 127.0.0.1 through the real printer
# libraries.
if(TARGET pellum-virtual-printer)
  pellum_add_test(windows_integration_tests
    ${CMAKE_CURRENT_LIST_DIR}/windows_MainWindowStatusTest.cpp GUI)
  target_include_directories(windows_integration_tests PRIVATE
    ${CMAKE_SOURCE_DIR}/tools/virtual-printer/testing ${CMAKE_SOURCE_DIR}/tests/shell)
  add_dependencies(windows_integration_tests pellum-virtual-printer)
endif()
