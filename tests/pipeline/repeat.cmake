# Runs the command given after `--` ROUNDS times, with the round number as its last argument;
# every run must exit 0 and print nothing on stderr.
#   cmake -DROUNDS=N -P repeat.cmake -- COMMAND [ARGS...]
set(command)
set(in_command FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(in_command)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(in_command TRUE)
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "usage: cmake -DROUNDS=N -P repeat.cmake -- COMMAND [ARGS...]")
endif()

foreach(round RANGE 1 ${ROUNDS})
  execute_process(COMMAND ${command} ${round}
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result STREQUAL "0" OR NOT errors STREQUAL "")
    message(FATAL_ERROR "round ${round}: exit ${result}\n${errors}")
  endif()
endforeach()
message(STATUS "${ROUNDS} rounds ended cleanly")
