# Checks the header of the program the release ships: ASLR with high-entropy addresses, DEP,
# terminal-server awareness and the GUI subsystem of the lowest Windows it runs on; imports of system DLLs alone; the time stamp
# of the build, not the clock's; and no path of the machine that built it.
#   cmake -DOBJDUMP=… -DEXE=release/threadtest.exe -DEPOCH=… -DLOWEST=6.1 -DPATHS="SRC;BUILD"
#         -P pe_header.cmake

cmake_policy(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
set(problems)

string(REGEX MATCH "DllCharacteristics[^\n]*\n(\t+[A-Z_]+\n)*" characteristics "${headers}")
foreach(flag HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT TERMINAL_SERVICE_AWARE)
  if(NOT characteristics MATCHES "\t${flag}\n")
    list(APPEND problems "DllCharacteristics lacks ${flag}")
  endif()
endforeach()
if(NOT headers MATCHES "\nSubsystem[\t ]+0+2[\t ]+\\(Windows GUI\\)")
  list(APPEND problems "the subsystem is not the GUI's")
endif()

# The lowest Windows it runs on, by the subsystem version that the loader checks, and the OS
# version beside it.
foreach(field Subsystem OSystem)
  string(REGEX MATCH "\nMajor${field}Version[\t ]+([0-9]+)\n" _ "${headers}")
  set(major ${CMAKE_MATCH_1})
  string(REGEX MATCH "\nMinor${field}Version[\t ]+([0-9]+)\n" _ "${headers}")
  if(NOT "${major}.${CMAKE_MATCH_1}" STREQUAL LOWEST)
    list(APPEND problems "its ${field} version is ${major}.${CMAKE_MATCH_1}, not the lowest \
Windows it runs on, ${LOWEST}")
  endif()
endforeach()

# Windows' own DLLs, always there; anything else would have to ship beside the program.
set(system_dlls advapi32 comctl32 comdlg32 dwmapi gdi32 kernel32 msvcrt ole32 oleaut32 shell32 user32
  version winmm)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
foreach(import IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: (.+)\\.dll$" "\\1" dll "${import}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST system_dlls)
    list(APPEND problems "it imports ${import}, not a system DLL")
  endif()
endforeach()

# The COFF header's TimeDateStamp, four bytes after the PE signature.
file(READ ${EXE} pe_offset OFFSET 60 LIMIT 4 HEX)
string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1" pe_offset "${pe_offset}")
math(EXPR stamp_offset "${pe_offset} + 8")
file(READ ${EXE} stamp OFFSET ${stamp_offset} LIMIT 4 HEX)
string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1" stamp "${stamp}")
math(EXPR stamp "${stamp}")
if(NOT stamp EQUAL EPOCH)
  list(APPEND problems "the PE time stamp is ${stamp}, not SOURCE_DATE_EPOCH ${EPOCH}")
endif()

file(READ ${EXE} contents HEX)
foreach(path IN LISTS PATHS)
  string(HEX "${path}" path_hex)
  string(FIND "${contents}" "${path_hex}" at)
  if(NOT at EQUAL -1)
    list(APPEND problems "it holds the build machine's path ${path}")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " problems)
  message(FATAL_ERROR "${EXE}:\n  ${problems}")
endif()
list(JOIN imports ", " imports)
message(STATUS "${EXE}: ASLR (high entropy), DEP, terminal-server aware, GUI of Windows ${LOWEST}; "
  "${imports}; "
  "time stamp ${stamp}")
