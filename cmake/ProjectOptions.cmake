# Build settings shared by every target, carried on INTERFACE targets that
# each target links PRIVATE, so nothing leaks to consumers of the library.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

option(THREADTEST_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
set(THREADTEST_SANITIZER "" CACHE STRING "Sanitizer build: empty, address (with undefined) or thread")
set_property(CACHE THREADTEST_SANITIZER PROPERTY STRINGS "" address thread)

find_package(Threads REQUIRED)

add_library(threadtest_warnings INTERFACE)
add_library(threadtest::warnings ALIAS threadtest_warnings)
target_compile_options(threadtest_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
  $<$<BOOL:${THREADTEST_WARNINGS_AS_ERRORS}>:-Werror>)

add_library(threadtest_options INTERFACE)
add_library(threadtest::options ALIAS threadtest_options)
target_link_libraries(threadtest_options INTERFACE Threads::Threads)
# Windows executables carry the C++ runtime and the thread library inside, so that they need
# no DLL beside them.
if(MINGW)
  target_link_options(threadtest_options INTERFACE -static)
endif()
if(THREADTEST_SANITIZER STREQUAL "address")
  target_compile_options(threadtest_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(threadtest_options INTERFACE -fsanitize=address,undefined)
elseif(THREADTEST_SANITIZER STREQUAL "thread")
  target_compile_options(threadtest_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(threadtest_options INTERFACE -fsanitize=thread)
elseif(NOT THREADTEST_SANITIZER STREQUAL "")
  message(FATAL_ERROR "THREADTEST_SANITIZER must be empty, address or thread")
endif()

# What a build ships carries no path of the machine that built it, not even in the debug
# information its build id is taken from. The last map that matches wins: the build tree's.
target_compile_options(threadtest_options INTERFACE
  $<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                           -ffile-prefix-map=${PROJECT_BINARY_DIR}=build>)

# The one time stamp every artifact carries (cmake/SourceDate.cmake). A new commit configures
# again, so that the time stamp follows it.
include(${CMAKE_CURRENT_LIST_DIR}/SourceDate.cmake)
threadtest_source_date(${PROJECT_SOURCE_DIR} THREADTEST_SOURCE_DATE_EPOCH _threadtest_git_dir)
if(_threadtest_git_dir AND EXISTS "${_threadtest_git_dir}/logs/HEAD")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${_threadtest_git_dir}/logs/HEAD")
endif()
