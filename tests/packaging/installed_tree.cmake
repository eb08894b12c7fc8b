# Installs the build into a scratch prefix and checks that the pieces find each other: the
# desktop entry's Exec and Icon name installed files, and the AppStream metadata names the
# installed desktop entry (appstreamcli's tree check, where it is present).
#   cmake -DBUILD_DIR=... -DPREFIX=... [-DAPPSTREAMCLI=...] -P installed_tree.cmake

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

file(GLOB entries "${PREFIX}/share/applications/*.desktop")
list(LENGTH entries count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "Expected one desktop entry, found: ${entries}")
endif()
file(STRINGS "${entries}" exec REGEX "^Exec=")
file(STRINGS "${entries}" icon REGEX "^Icon=")
string(REGEX REPLACE "^Exec=([^ ]*).*" "\\1" exec "${exec}")
string(REGEX REPLACE "^Icon=" "" icon "${icon}")

if(NOT EXISTS "${PREFIX}/bin/${exec}")
  message(FATAL_ERROR "Exec=${exec}, but bin/${exec} is not installed")
endif()
file(GLOB icons "${PREFIX}/share/icons/hicolor/*/apps/${icon}.png")
if(NOT icons)
  message(FATAL_ERROR "Icon=${icon}, but no hicolor icon of that name is installed")
endif()

if(APPSTREAMCLI)
  execute_process(COMMAND "${APPSTREAMCLI}" validate-tree --no-net --strict "${PREFIX}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate-tree failed: ${result}")
  endif()
endif()
