# Cross-builds the Windows program with the MinGW-w64 compilers of the posix thread model,
# whose runtime has std::thread, std::mutex and sleep_for. The build runs its own Windows
# programs (test discovery, the tests) under Wine through the emulator below.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(THREADTEST_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${THREADTEST_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${THREADTEST_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${THREADTEST_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${THREADTEST_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Each build tree keeps its own Wine prefix and session state in wine/.
get_filename_component(_threadtest_wine_run ${CMAKE_CURRENT_LIST_DIR}/../wine-run ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${_threadtest_wine_run} ${CMAKE_BINARY_DIR}/wine)
