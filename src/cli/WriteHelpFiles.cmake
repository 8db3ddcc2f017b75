# Writes pellumctl's man page and bash completion beside the program, from
# the program's own command list (run after each link of pellumctl):
#   cmake -DPROGRAM=.../pellumctl -DOUT_DIR=.../bin -P WriteHelpFiles.cmake
foreach(pair "--print-man;pellumctl.1" "--print-completion;pellumctl-completion.bash")
  list(GET pair 0 option)
  list(GET pair 1 name)
  execute_process(COMMAND "${PROGRAM}" ${option}
                  OUTPUT_FILE "${OUT_DIR}/${name}.new"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    file(REMOVE "${OUT_DIR}/${name}.new")
    message(FATAL_ERROR "pellumctl ${option} failed: ${rc}")
  endif()
  file(RENAME "${OUT_DIR}/${name}.new" "${OUT_DIR}/${name}")
endforeach()
