# pellumctl's frame against the virtual printer on 127.0.0.1: --json equal to
# the text form, global options after the command.
if(TARGET pellum-virtual-printer)
  pellum_add_test(cli_integration_tests ${CMAKE_CURRENT_LIST_DIR}/cli_PellumctlJsonTest.cpp)
  target_include_directories(cli_integration_tests PRIVATE
    ${CMAKE_SOURCE_DIR}/tools/virtual-printer/testing)
  add_dependencies(cli_integration_tests pellum-virtual-printer pellumctl)
  foreach(lib TSPL_SDK CPCL_SDK ESC_SDK)
    if(TARGET ${lib})
      add_dependencies(cli_integration_tests ${lib})
    endif()
  endforeach()
endif()
