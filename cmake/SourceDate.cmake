# The one time stamp every artifact carries, so that a commit gives the same bytes whenever and
# from whichever copy it is built: SOURCE_DATE_EPOCH when set, else the last commit's time in a
# git checkout of this source, else the commit's time that `git archive` wrote into
# cmake/commit_time.txt (export-subst in .gitattributes). Included by the build, which calls
# threadtest_source_date(); `cmake -DSOURCE_DIR=DIR -P cmake/SourceDate.cmake` prints it for the
# scripts that need it before they configure.

# threadtest_source_date(SOURCE_DIR EPOCH_VAR GIT_DIR_VAR): the time stamp, and the checkout's
# git folder (empty for an archive), whose HEAD log changes with each new commit.
function(threadtest_source_date source_dir epoch_var git_dir_var)
  file(REAL_PATH "${source_dir}" source_dir)
  set(checkout_time "")
  set(git_dir "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel --absolute-git-dir
      WORKING_DIRECTORY ${source_dir} RESULT_VARIABLE status
      OUTPUT_VARIABLE lines OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REPLACE "\n" ";" lines "${lines}")
    list(LENGTH lines count)
    if(status EQUAL 0 AND count EQUAL 2)
      list(GET lines 0 top_level)
      file(REAL_PATH "${top_level}" top_level)
      # An archive unpacked inside another repository (a distribution's packaging, a build
      # tree) is no checkout of that repository: its last commit dates something else.
      if(top_level STREQUAL source_dir)
        list(GET lines 1 git_dir)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
          WORKING_DIRECTORY ${source_dir}
          OUTPUT_VARIABLE checkout_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      endif()
    endif()
  endif()
  # In a checkout this file holds the unexpanded placeholder.
  file(STRINGS "${source_dir}/cmake/commit_time.txt" archive_time LIMIT_COUNT 1)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  elseif(checkout_time MATCHES "^[0-9]+$")
    set(epoch ${checkout_time})
  elseif(archive_time MATCHES "^[0-9]+$")
    set(epoch ${archive_time})
  else()
    message(FATAL_ERROR "Set SOURCE_DATE_EPOCH to the release's time in seconds since 1970: "
      "this source is neither a git checkout with a commit nor an archive made by git archive")
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"${epoch}\", not a number of seconds since 1970")
  endif()
  set(${epoch_var} ${epoch} PARENT_SCOPE)
  set(${git_dir_var} "${git_dir}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED SOURCE_DIR)
    message(FATAL_ERROR "Usage: cmake -DSOURCE_DIR=DIR -P cmake/SourceDate.cmake")
  endif()
  threadtest_source_date("${SOURCE_DIR}" epoch git_dir)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${epoch})
endif()
