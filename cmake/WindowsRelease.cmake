# The Windows release: the program as it ships, in release/, and the MSI beside the ZIP, both
# made by windows_release.cmake. The `msi` target makes them; the ZIP takes the same staged
# program.

include_guard(GLOBAL)

if(NOT TARGET threadtest)
  return()
endif()

# scripts/install-deps test installs them.
find_program(THREADTEST_WIXL wixl DOC "The MSI compiler of msitools" REQUIRED)
find_program(THREADTEST_MSIBUILD msibuild DOC "Changes an MSI's tables (msitools)" REQUIRED)
find_package(Python3 COMPONENTS Interpreter REQUIRED)

# The linker writes SOURCE_DATE_EPOCH into the PE header in place of the clock's time.
set_property(TARGET threadtest PROPERTY CXX_LINKER_LAUNCHER
  ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${THREADTEST_SOURCE_DATE_EPOCH})
# A terminal server gives it no compatibility shims: it keeps no state of its own.
target_link_options(threadtest PRIVATE -Wl,--tsaware)

set(THREADTEST_WINDOWS_STAGE ${PROJECT_BINARY_DIR}/release)
set(THREADTEST_MSI ${PROJECT_BINARY_DIR}/threadtest-${PROJECT_VERSION}-win64.msi)
# What the ZIP and the MSI give a Windows user to read: plain text, in Windows' line endings.
set(THREADTEST_WINDOWS_README ${PROJECT_BINARY_DIR}/packaging/README.txt)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in ${THREADTEST_WINDOWS_README}
  @ONLY NEWLINE_STYLE CRLF)
# The command's own definitions, which the installer's tests reuse with a version of theirs.
set(THREADTEST_MSI_DEFINITIONS
  -DPROGRAM=$<TARGET_FILE:threadtest> -DEPOCH=${THREADTEST_SOURCE_DATE_EPOCH}
  -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DREADME=${THREADTEST_WINDOWS_README} -DSTRIP=${CMAKE_STRIP}
  -DWIXL=${THREADTEST_WIXL} -DMSIBUILD=${THREADTEST_MSIBUILD}
  -DPYTHON=${Python3_EXECUTABLE} -DSIGN=${PROJECT_SOURCE_DIR}/packaging/windows/sign)

add_custom_command(
  OUTPUT ${THREADTEST_MSI} ${THREADTEST_WINDOWS_STAGE}/threadtest.exe
  COMMAND ${CMAKE_COMMAND} ${THREADTEST_MSI_DEFINITIONS} -DVERSION=${PROJECT_VERSION}
          -DSTAGE=${THREADTEST_WINDOWS_STAGE} -DOUTPUT=${THREADTEST_MSI}
          -P ${CMAKE_CURRENT_LIST_DIR}/windows_release.cmake
  DEPENDS threadtest ${CMAKE_CURRENT_LIST_DIR}/windows_release.cmake
          ${PROJECT_SOURCE_DIR}/packaging/windows/threadtest.wxs
          ${PROJECT_SOURCE_DIR}/packaging/windows/msi_summary.py
          ${PROJECT_SOURCE_DIR}/packaging/windows/file_version.py
          ${PROJECT_SOURCE_DIR}/packaging/windows/sign
          ${THREADTEST_WINDOWS_README} ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/app/icons/threadtest.ico
  COMMENT "Staging the Windows release and making ${PROJECT_NAME}-${PROJECT_VERSION}-win64.msi"
  VERBATIM)
add_custom_target(msi ALL DEPENDS ${THREADTEST_MSI})
