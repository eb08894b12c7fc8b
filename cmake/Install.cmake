# Install rules: the program, and on freedesktop systems everything that makes it
# a desktop application (entry, icon, AppStream metadata, manual page, documentation).
# Included from the top level once the program's target exists.

include_guard(GLOBAL)
include(GNUInstallDirs)

if(NOT TARGET threadtest)
  return()
endif()

# Directories made by the install get at most the usual modes, also under a group-writable
# umask; the Debian package takes them over.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS threadtest RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(NOT UNIX OR APPLE OR CMAKE_CROSSCOMPILING)
  return()
endif()

# The program's identity as the desktop and the package see it. The top level may set
# any of these first.
if(NOT DEFINED THREADTEST_PROJECT_LICENSE)
  # As an SPDX expression; LICENSE holds the text.
  set(THREADTEST_PROJECT_LICENSE "MIT")
endif()
if(NOT DEFINED THREADTEST_DEVELOPER_NAME)
  set(THREADTEST_DEVELOPER_NAME "The Threadtest developers")
endif()
if(NOT DEFINED THREADTEST_MAINTAINER)
  # Named in the Debian package and its changelog; a placeholder until the project has an address.
  set(THREADTEST_MAINTAINER "${THREADTEST_DEVELOPER_NAME} <threadtest@example.org>")
endif()
# The date of the release that project(VERSION) names, as the metadata and the changelog
# write it; change them together.
set(THREADTEST_RELEASE_DATE "2026-12-18")
set(THREADTEST_RELEASE_DATE_RFC2822 "Fri, 18 Dec 2026 00:00:00 +0000")

set(_threadtest_packaging_src ${PROJECT_SOURCE_DIR}/packaging)
set(_threadtest_packaging_out ${PROJECT_BINARY_DIR}/packaging)

# The validation tests read these.
set(THREADTEST_DESKTOP_ENTRY ${_threadtest_packaging_out}/${THREADTEST_APP_ID}.desktop)
set(THREADTEST_METAINFO ${_threadtest_packaging_out}/${THREADTEST_APP_ID}.metainfo.xml)
set(THREADTEST_MANUAL_PAGE ${_threadtest_packaging_out}/threadtest.1)

configure_file(${_threadtest_packaging_src}/threadtest.desktop.in ${THREADTEST_DESKTOP_ENTRY} @ONLY)
configure_file(${_threadtest_packaging_src}/threadtest.metainfo.xml.in ${THREADTEST_METAINFO} @ONLY)
configure_file(${_threadtest_packaging_src}/threadtest.1.in ${THREADTEST_MANUAL_PAGE} @ONLY)
configure_file(${_threadtest_packaging_src}/changelog.in ${_threadtest_packaging_out}/changelog
  @ONLY)

# The size of the window's PNG (app/qt/CMakeLists.txt).
set(_threadtest_icon_size 32)

# Manual pages and changelogs go compressed, without a timestamp in the header, so that
# two builds of one source give the same package.
find_program(THREADTEST_GZIP gzip REQUIRED)
set(_threadtest_gzipped)
foreach(file threadtest.1 changelog)
  set(copy ${_threadtest_packaging_out}/gz/${file})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${_threadtest_packaging_out}/${file} ${copy}
    COMMAND ${THREADTEST_GZIP} -9nf ${copy}
    DEPENDS ${_threadtest_packaging_out}/${file}
    COMMENT "Compressing ${file}"
    VERBATIM)
  list(APPEND _threadtest_gzipped ${copy}.gz)
endforeach()

add_custom_target(threadtest_desktop_files ALL DEPENDS ${_threadtest_gzipped})

install(FILES ${THREADTEST_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${THREADTEST_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${THREADTEST_WINDOW_ICON_PNG} RENAME ${THREADTEST_APP_ID}.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_threadtest_icon_size}x${_threadtest_icon_size}/apps)
install(FILES ${_threadtest_packaging_out}/gz/threadtest.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_threadtest_packaging_src}/copyright ${_threadtest_packaging_out}/gz/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
