# One Wine session for the whole test run: a fixture starts it (the prefix on first use, an
# Xvfb, a wineserver kept alive) before the first test that runs under Wine and ends it, with
# every process it started, after the last.

include_guard(GLOBAL)

set(THREADTEST_WINE_FIXTURE wine_session)

add_test(NAME wine.session.start COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --start)
add_test(NAME wine.session.stop COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --stop)
set_tests_properties(wine.session.start PROPERTIES
  FIXTURES_SETUP ${THREADTEST_WINE_FIXTURE}
  # A new prefix takes about 15 s; more on a loaded machine.
  TIMEOUT 180)
set_tests_properties(wine.session.stop PROPERTIES
  FIXTURES_CLEANUP ${THREADTEST_WINE_FIXTURE}
  TIMEOUT 60)

# The prefix is made by the build, before the first program runs under Wine there (test
# discovery runs each test program as soon as it is linked).
list(GET CMAKE_CROSSCOMPILING_EMULATOR 1 _threadtest_wine_state)
set(_threadtest_wine_ready ${_threadtest_wine_state}/prefix/.threadtest-ready)
add_custom_command(
  OUTPUT ${_threadtest_wine_ready}
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --prepare
  COMMENT "Making the Wine prefix"
  VERBATIM)
add_custom_target(wine_prefix DEPENDS ${_threadtest_wine_ready})

# Makes every executable of the folder <dir> wait for the prefix.
function(threadtest_run_after_wine_prefix dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      add_dependencies(${target} wine_prefix)
    endif()
  endforeach()
endfunction()
