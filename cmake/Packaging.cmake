# The packages cpack builds from what the install rules put in place: on Linux the Debian
# package (`cpack -G DEB`), on Windows a ZIP (`cpack -G ZIP`) of the program with its README.txt
# and license. Included at the end of the top level, after every install rule.

include_guard(GLOBAL)

if(NOT DEFINED THREADTEST_DEVELOPER_NAME)
  set(THREADTEST_DEVELOPER_NAME "The Threadtest developers")
endif()

set(CPACK_PACKAGE_NAME threadtest)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${THREADTEST_DEVELOPER_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "watch worker threads share one list")
set(CPACK_STRIP_FILES ON)
# cpack dates what it packs from the build's time stamp (ProjectOptions.cmake), also when it is
# run by hand.
set(CPACK_THREADTEST_SOURCE_DATE_EPOCH ${THREADTEST_SOURCE_DATE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackReproducible.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CPackChecksums.cmake)

if(WIN32)
  if(NOT THREADTEST_WINDOWS_RELEASE)
    return()
  endif()
  # One folder, threadtest-VERSION-win64, with the program and its documents side by side:
  # the program needs no DLL beside it (ProjectOptions.cmake). The program is the one the MSI
  # ships (WindowsRelease.cmake).
  if(TARGET threadtest)
    install(PROGRAMS ${THREADTEST_WINDOWS_STAGE}/threadtest.exe DESTINATION .)
    install(FILES ${THREADTEST_WINDOWS_README} DESTINATION .)
    set(CPACK_STRIP_FILES OFF)
    get_filename_component(CPACK_THREADTEST_MSI_NAME ${THREADTEST_MSI} NAME)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  # Its members in name order, without the builder's user and group.
  find_program(THREADTEST_STRIP_NONDETERMINISM strip-nondeterminism REQUIRED
    DOC "Normalises the ZIP (scripts/install-deps test installs it)")
  set(CPACK_THREADTEST_STRIP_NONDETERMINISM ${THREADTEST_STRIP_NONDETERMINISM})
  list(PREPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CPackNormalizeZip.cmake)
  include(CPack)
  return()
endif()

# Install.cmake sets the identity only where it installs a desktop application.
if(NOT DEFINED THREADTEST_MAINTAINER)
  return()
endif()

set(CPACK_PACKAGE_CONTACT "${THREADTEST_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION
  "Threadtest shows a small window with a start button and a counter. Each press
of the button starts two producer threads, which append texts to a shared list
at random intervals, and one consumer thread, which drains the list from its
front and shows how many items it holds before each removal.")
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the libraries the executable really links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt picks Wayland when it can, and falls back to X11 through XWayland without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
