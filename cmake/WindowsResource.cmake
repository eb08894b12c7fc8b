# The Windows resource script: the icon and the version record, taken from
# the project's version.

include_guard(DIRECTORY)

set(THREADTEST_WINDOWS_RESOURCE_TEMPLATE "${CMAKE_CURRENT_LIST_DIR}/../app/windows/threadtest.rc.in")
set(THREADTEST_WINDOWS_ICON "${CMAKE_CURRENT_LIST_DIR}/../app/icons/threadtest.ico")
set(THREADTEST_WINDOWS_MANIFEST_TEMPLATE "${CMAKE_CURRENT_LIST_DIR}/../app/windows/threadtest.manifest.in")
cmake_path(NORMAL_PATH THREADTEST_WINDOWS_RESOURCE_TEMPLATE)
cmake_path(NORMAL_PATH THREADTEST_WINDOWS_ICON)
cmake_path(NORMAL_PATH THREADTEST_WINDOWS_MANIFEST_TEMPLATE)

# The lowest Windows the program runs on, as MAJOR.MINOR: Windows 7, whose dwmapi.dll first has
# the taskbar preview's calls that the program imports. The PE header's subsystem and OS
# versions say it, and the manifest's compatibility list begins with it.
set(THREADTEST_WINDOWS_LOWEST 6.1)

# Writes threadtest.rc into the current binary directory and sets <out_var>
# to its path.
function(threadtest_configure_windows_resource out_var)
  # The version record needs all four parts; an empty one would leave a
  # dangling comma in FILEVERSION.
  foreach(part MAJOR MINOR PATCH TWEAK)
    if(NOT PROJECT_VERSION_${part} MATCHES "^[0-9]+$")
      message(FATAL_ERROR
        "The Windows version record needs a four-part project version, got '${PROJECT_VERSION}'")
    endif()
  endforeach()

  set(THREADTEST_RC_VERSION "${PROJECT_VERSION}")
  set(THREADTEST_RC_VERSION_COMMAS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${PROJECT_VERSION_TWEAK}")
  set(THREADTEST_RC_ICON "${THREADTEST_WINDOWS_ICON}")
  set(THREADTEST_RC_MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/threadtest.manifest")
  configure_file("${THREADTEST_WINDOWS_MANIFEST_TEMPLATE}" "${THREADTEST_RC_MANIFEST}" @ONLY)

  set(rc_file "${CMAKE_CURRENT_BINARY_DIR}/threadtest.rc")
  configure_file("${THREADTEST_WINDOWS_RESOURCE_TEMPLATE}" "${rc_file}" @ONLY)
  set(${out_var} "${rc_file}" PARENT_SCOPE)
endfunction()

# Compiles the resource script into <target>, whose header names the lowest Windows.
function(threadtest_add_windows_resource target)
  threadtest_configure_windows_resource(rc_file)
  target_sources(${target} PRIVATE "${rc_file}")
  string(REPLACE "." ";" lowest ${THREADTEST_WINDOWS_LOWEST})
  list(GET lowest 0 major)
  list(GET lowest 1 minor)
  target_link_options(${target} PRIVATE
    -Wl,--major-subsystem-version,${major},--minor-subsystem-version,${minor}
    -Wl,--major-os-version,${major},--minor-os-version,${minor})
  # The resource compiler reads the icon and the manifest, which the build
  # would not otherwise know about.
  set_source_files_properties("${rc_file}" PROPERTIES
    OBJECT_DEPENDS "${THREADTEST_WINDOWS_ICON};${CMAKE_CURRENT_BINARY_DIR}/threadtest.manifest")
endfunction()
