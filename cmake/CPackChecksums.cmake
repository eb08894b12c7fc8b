# Run by cpack on what it made, last: SHA256SUMS beside the packages, one "HASH  NAME" line for
# each, as `sha256sum -c` reads it. A Windows build's MSI, when it lies beside the ZIP, is listed
# with it; the MSI is made first, since the ZIP takes its staged program.
set(listed ${CPACK_PACKAGE_FILES})
if(DEFINED CPACK_THREADTEST_MSI_NAME AND EXISTS ${CPACK_PACKAGE_DIRECTORY}/${CPACK_THREADTEST_MSI_NAME})
  list(APPEND listed ${CPACK_PACKAGE_DIRECTORY}/${CPACK_THREADTEST_MSI_NAME})
endif()
set(sums "")
foreach(file IN LISTS listed)
  file(SHA256 ${file} hash)
  get_filename_component(name ${file} NAME)
  string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS "${sums}")
