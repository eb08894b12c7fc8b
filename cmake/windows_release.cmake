# Stages what the Windows release ships and builds its MSI from the stage: the stripped program
# (signed when the build is given a certificate), README.txt and LICENSE, every file dated from
# SOURCE_DATE_EPOCH, so that one source and one time stamp give the same bytes.
#   cmake -DPROGRAM=threadtest.exe -DVERSION=10.0.0.17 -DEPOCH=… -DSTAGE=DIR -DOUTPUT=X.msi
#         -DSOURCE_DIR=… -DREADME=README.txt -DSTRIP=… -DWIXL=… -DMSIBUILD=… -DPYTHON=… -DSIGN=…
#         -P windows_release.cmake
#
# The MSI's product version is MAJOR.MINOR.(PATCH × 1000 + TWEAK): Windows Installer compares
# only the first three fields, and this project's versions change in the fourth.

foreach(input PROGRAM VERSION EPOCH STAGE OUTPUT SOURCE_DIR README STRIP WIXL MSIBUILD PYTHON SIGN)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "windows_release.cmake needs -D${input}=…")
  endif()
endforeach()

# Never changes: Windows Installer knows every version of the program by it.
set(upgrade_code B454CF45-EA21-4F2D-AFC8-26E17F18CC9A)
set(manufacturer "The Threadtest developers")

if(NOT VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "the MSI needs a four-part version, got '${VERSION}'")
endif()
set(major ${CMAKE_MATCH_1})
set(minor ${CMAKE_MATCH_2})
set(patch ${CMAKE_MATCH_3})
set(tweak ${CMAKE_MATCH_4})
math(EXPR build "${patch} * 1000 + ${tweak}")
if(major GREATER 255 OR minor GREATER 255 OR tweak GREATER 999 OR build GREATER 65535)
  message(FATAL_ERROR "${VERSION} has no MSI product version MAJOR.MINOR.(PATCH * 1000 + TWEAK): "
    "MAJOR and MINOR go up to 255, TWEAK to 999 and PATCH * 1000 + TWEAK to 65535")
endif()
set(product_version ${major}.${minor}.${build})

# A product code per product version, as a major upgrade wants; the package code, one per
# package, comes from what is packed (below).
string(UUID product_code NAMESPACE ${upgrade_code} NAME "product ${product_version}" TYPE SHA1
  UPPER)
# A component keeps its code for as long as it installs the same files.
string(UUID program_component NAMESPACE ${upgrade_code} NAME "component Program" TYPE SHA1
  UPPER)
string(UUID documents_component NAMESPACE ${upgrade_code} NAME "component Documents README.txt" TYPE SHA1
  UPPER)

# Signing says what it signed; a failure says why.
function(sign file)
  execute_process(COMMAND ${SIGN} ${file} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "signing ${file} failed")
  endif()
endfunction()

# Runs a tool in the stage; a failure says which and why. With OUTPUT <var>, sets var to what
# the tool printed.
function(run)
  cmake_parse_arguments(PARSE_ARGV 0 run "" OUTPUT "")
  execute_process(COMMAND ${run_UNPARSED_ARGUMENTS} WORKING_DIRECTORY ${STAGE}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    list(GET run_UNPARSED_ARGUMENTS 0 tool)
    get_filename_component(tool ${tool} NAME)
    message(FATAL_ERROR "${tool} failed (${result}):\n${output}")
  endif()
  if(run_OUTPUT)
    set(${run_OUTPUT} "${output}" PARENT_SCOPE)
  endif()
endfunction()

# strip writes the clock's time into the PE header unless SOURCE_DATE_EPOCH says otherwise.
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
run(${STRIP} -o ${STAGE}/threadtest.exe ${PROGRAM})
file(COPY ${README} ${SOURCE_DIR}/LICENSE ${SOURCE_DIR}/app/icons/threadtest.ico
  ${SOURCE_DIR}/packaging/windows/threadtest.wxs DESTINATION ${STAGE})

if("$ENV{THREADTEST_SIGN_PKCS12}" STREQUAL "")
  message("not signing: THREADTEST_SIGN_PKCS12 names no certificate")
  set(sign OFF)
else()
  set(sign ON)
  sign(${STAGE}/threadtest.exe)
endif()

# The cabinet inside the MSI keeps each file's time.
file(GLOB staged ${STAGE}/*)
run(touch -d @${EPOCH} ${staged})

# Windows Installer caches a package by its code: each different content gets its own, from
# the bytes of every file packed and of what builds the tables, besides version and time.
set(packed "package ${VERSION} ${EPOCH}")
foreach(file ${staged} ${CMAKE_CURRENT_LIST_FILE})
  file(SHA256 ${file} hash)
  get_filename_component(name ${file} NAME)
  string(APPEND packed " ${name} ${hash}")
endforeach()
string(UUID package_code NAMESPACE ${upgrade_code} NAME "${packed}" TYPE SHA1 UPPER)

get_filename_component(msi_name ${OUTPUT} NAME)
set(made ${STAGE}/${msi_name})
run(${WIXL} -a x64 -o ${made}
  -D Version=${VERSION} -D ProductVersion=${product_version} -D Manufacturer=${manufacturer}
  -D UpgradeCode=${upgrade_code} -D ProductCode=${product_code} -D PackageCode=${package_code}
  -D ProgramComponent=${program_component} -D DocumentsComponent=${documents_component}
  threadtest.wxs)
# What wixl leaves out. The program is a versioned file, compared by its version record, and
# so has no hash; the short names are what a volume without long names gets.
run(${PYTHON} ${SOURCE_DIR}/packaging/windows/file_version.py threadtest.exe
  OUTPUT file_version)
run(${MSIBUILD} ${made}
  -q "UPDATE File SET Version = '${file_version}', FileName = 'THREAD~1.EXE|threadtest.exe' \
WHERE File = 'threadtest.exe'"
  -q "DELETE FROM MsiFileHash WHERE File_ = 'threadtest.exe'"
  -q "UPDATE Directory SET DefaultDir = 'THREAD~1|threadtest' WHERE Directory = 'INSTALLDIR'"
  -q "UPDATE Shortcut SET Name = 'THREAD~1|threadtest' WHERE Shortcut = 'StartMenuShortcut'")
run(${PYTHON} ${SOURCE_DIR}/packaging/windows/msi_summary.py ${made} "{${package_code}}" ${EPOCH})
if(sign)
  sign(${made})
endif()
file(RENAME ${made} ${OUTPUT})
