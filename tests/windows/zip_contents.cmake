# Builds the Windows ZIP with cpack and checks it: one folder NAME holding the program, the
# README and the license, and nothing else; the program imports none of the MinGW runtime's
# DLLs, so that it runs from the unpacked folder alone.
#   cmake -DCPACK=… -DCONFIG=…/CPackConfig.cmake -DWORK=DIR -DNAME=… -DOBJDUMP=… -P zip_contents.cmake
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CPACK} -G ZIP --config ${CONFIG} -B ${WORK}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack -G ZIP failed:\n${output}")
endif()
set(zip ${WORK}/${NAME}.zip)
if(NOT EXISTS ${zip})
  file(GLOB made ${WORK}/*.zip)
  message(FATAL_ERROR "expected ${NAME}.zip, cpack made: ${made}")
endif()

set(unpacked ${WORK}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${unpacked}
  COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE files RELATIVE ${unpacked} ${unpacked}/*)
list(SORT files)
set(expected ${NAME}/LICENSE ${NAME}/README.md ${NAME}/threadtest.exe)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "the ZIP holds\n  ${files}\nexpected\n  ${expected}")
endif()

execute_process(COMMAND ${OBJDUMP} -p ${unpacked}/${NAME}/threadtest.exe
  OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
foreach(import IN LISTS imports)
  if(import MATCHES "lib(stdc\\+\\+|gcc|winpthread)[^ ]*\\.dll$")
    message(FATAL_ERROR "threadtest.exe needs a DLL of the MinGW runtime: ${import}")
  endif()
endforeach()
message(STATUS "${NAME}.zip: ${files}; ${imports}")
