# Builds the Windows ZIP with cpack and checks it: one folder NAME holding the program, the
# README.txt and the license, and nothing else; the program imports none of the MinGW runtime's
# DLLs, so that it runs from the unpacked folder alone.
#   cmake -DCPACK=… -DCONFIG=…/CPackConfig.cmake -DWORK=DIR -DNAME=… -DVERSION=… -DOBJDUMP=…
#         -P zip_contents.cmake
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
set(expected ${NAME}/LICENSE ${NAME}/README.txt ${NAME}/threadtest.exe)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "the ZIP holds\n  ${files}\nexpected\n  ${expected}")
endif()

# A Windows user's document: every line ended as Notepad expects, the version in the first. Read
# as text, CR LF would come back as LF: the bytes, one " xx" each.
set(readme ${unpacked}/${NAME}/README.txt)
file(READ ${readme} bytes HEX)
string(REGEX REPLACE "(..)" " \\1" bytes "${bytes}")
string(REPLACE " 0d 0a" "" bare "${bytes}")
if(bare MATCHES " 0[ad]" OR NOT bytes MATCHES " 0d 0a$")
  message(FATAL_ERROR "README.txt has a line that does not end in CR LF")
endif()
file(STRINGS ${readme} title LIMIT_COUNT 1)
if(NOT title MATCHES " ${VERSION}\r?$")
  message(FATAL_ERROR "README.txt begins \"${title}\", without the version ${VERSION}")
endif()

# SHA256SUMS beside the ZIP vouches for it, as sha256sum -c reads it.
if(NOT EXISTS ${WORK}/SHA256SUMS)
  message(FATAL_ERROR "cpack wrote no SHA256SUMS beside the ZIP")
endif()
file(SHA256 ${zip} hash)
file(READ ${WORK}/SHA256SUMS sums)
if(NOT sums STREQUAL "${hash}  ${NAME}.zip\n")
  message(FATAL_ERROR "SHA256SUMS beside the ZIP holds\n${sums}\nnot the ZIP's ${hash}")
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
