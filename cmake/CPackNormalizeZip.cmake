# Run by cpack on the ZIP it made: the members in name order, dated from the build's time stamp,
# with no user or group of whoever built it.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND ${CPACK_THREADTEST_STRIP_NONDETERMINISM} --type zip
            --timestamp ${CPACK_THREADTEST_SOURCE_DATE_EPOCH} ${package}
    RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "strip-nondeterminism failed on ${package}:\n${output}")
  endif()
endforeach()
