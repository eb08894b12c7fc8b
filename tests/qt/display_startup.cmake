# Starts the program where no display can be reached. It must say so in one line on stderr that
# begins with its name, "threadtest: ", and exit with status 1 (Qt's own way out is to abort).
# Where start-up fails for another reason, such as a platform plugin that is not there, Qt's own
# messages must get through as they are, and the program exits with status 1 all the same.
# Then starts it where a display can be opened, to see that the window system's start-up
# messages still get through and that the command line does not reach Qt.
#   cmake -DPROGRAM=<threadtest> -P display_startup.cmake

# A session's runtime directory, as a desktop has one; without it the Wayland client library
# has a line of its own to say.
set(runtime_dir "${CMAKE_CURRENT_BINARY_DIR}/display_startup_runtime")
file(MAKE_DIRECTORY "${runtime_dir}")
file(CHMOD "${runtime_dir}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# env(1) execs the program, so that a signal that ends it reaches execute_process as such.
find_program(ENV_PROGRAM env REQUIRED)
set(unset_all -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE
              "XDG_RUNTIME_DIR=${runtime_dir}")
# An X display number that no server answers: its socket is not there.
set(free_display 0)
foreach(number RANGE 97 199)
  if(NOT EXISTS "/tmp/.X11-unix/X${number}" AND NOT EXISTS "/tmp/.X${number}-lock")
    set(free_display ${number})
    break()
  endif()
endforeach()

set(cases
  "nothing set"
  "empty DISPLAY"
  "unreachable X display"
  "xcb, no DISPLAY"
  "wayland, unreachable"
  "no such platform plugin")
set(env_0 ${unset_all})
set(env_1 ${unset_all} DISPLAY=)
set(env_2 ${unset_all} DISPLAY=:${free_display})
set(env_3 ${unset_all} QT_QPA_PLATFORM=xcb)
set(env_4 ${unset_all} QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=threadtest-no-such-display)
set(env_5 ${unset_all} QT_QPA_PLATFORM=threadtest-no-such-plugin DISPLAY=:${free_display})
# Qt's own messages for that case, which name what is wrong and what there is instead.
set(qt_own_5 "Could not find the Qt platform plugin \"threadtest-no-such-plugin\""
             "Available platform plugins are: [^\n]*offscreen")

get_filename_component(program_name "${PROGRAM}" NAME)

set(failures "")
list(LENGTH cases count)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  list(GET cases ${index} name)
  execute_process(
    COMMAND ${ENV_PROGRAM} ${env_${index}} ${PROGRAM}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    TIMEOUT 60)
  string(REGEX REPLACE "\n$" "" err_trimmed "${err}")
  message(STATUS "${name}: exit ${result}, stderr: ${err_trimmed}")
  # A signal or a timeout comes back as text.
  if(NOT result STREQUAL "1")
    string(APPEND failures "  ${name}: ended with '${result}', not with exit status 1\n")
  endif()
  string(FIND "${err_trimmed}" "${program_name}: could not open a display" at)
  if(DEFINED qt_own_${index})
    foreach(expected IN LISTS qt_own_${index})
      if(NOT err MATCHES "${expected}")
        string(APPEND failures "  ${name}: Qt's message '${expected}' is missing:\n${err}\n")
      endif()
    endforeach()
    if(NOT at EQUAL -1)
      string(APPEND failures "  ${name}: reported as no display:\n${err}\n")
    endif()
  elseif(err_trimmed MATCHES "\n" OR NOT at EQUAL 0)
    string(APPEND failures
      "  ${name}: stderr is not one line beginning '${program_name}: could not open a display':\n${err}\n")
  endif()
  if(NOT out STREQUAL "")
    string(APPEND failures "  ${name}: wrote to stdout:\n${out}\n")
  endif()
endforeach()

# With a display the program runs until it is closed; the time limit ends it. Qt's option
# would make it fail to start.
execute_process(
  COMMAND ${ENV_PROGRAM} ${unset_all} QT_QPA_PLATFORM=offscreen
          "QT_LOGGING_RULES=qt.qpa.plugin.debug=true" ${PROGRAM} -platform threadtest-no-such-plugin
  RESULT_VARIABLE result
  ERROR_VARIABLE err
  TIMEOUT 3)
if(err MATCHES "threadtest-no-such-plugin")
  string(APPEND failures "  with a display: Qt took -platform from the command line:\n${err}\n")
elseif(NOT err MATCHES "Successfully loaded Qt platform plugin \"offscreen\"")
  string(APPEND failures "  with a display: start-up messages held back:\n${err}\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
