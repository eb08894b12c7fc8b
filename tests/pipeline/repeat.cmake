# Runs PROGRAM ROUNDS times, with the round number as its argument; every run must exit 0
# and print nothing on stderr.
foreach(round RANGE 1 ${ROUNDS})
  execute_process(COMMAND ${PROGRAM} ${round}
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result STREQUAL "0" OR NOT errors STREQUAL "")
    message(FATAL_ERROR "round ${round}: exit ${result}\n${errors}")
  endif()
endforeach()
message(STATUS "${ROUNDS} rounds ended cleanly")
