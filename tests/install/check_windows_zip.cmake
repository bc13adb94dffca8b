# Makes the Windows plug-in archive with CPack and fails unless it holds
# exactly what a user copies into the host's plug-in folder: the plug-in,
# the dialog framework's DLL it imports, the German language library in its
# folder and the text on installing them. The replacement host's Plugin.dll
# and FileIO.dll are the real host's to bring.
# cmake -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DOUTPUT_DIR=<dir>
#       -DVERSION=<version> -P check_windows_zip.cmake
cmake_policy(VERSION 3.25)

foreach(var CPACK CONFIG OUTPUT_DIR VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_windows_zip.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${OUTPUT_DIR}")
execute_process(COMMAND "${CPACK}" --config "${CONFIG}" -B "${OUTPUT_DIR}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()

set(name "vibrel-${VERSION}-windows-x64")
set(archive "${OUTPUT_DIR}/${name}.zip")
if(NOT EXISTS "${archive}")
  file(GLOB made "${OUTPUT_DIR}/*.zip")
  message(FATAL_ERROR "no archive ${archive}; made: ${made}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${archive}"
                RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot list ${archive}: ${errors}")
endif()

string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" entries "${listing}")
set(files "")
foreach(entry IN LISTS entries)
  # Folders are listed too; only the files count.
  if(NOT entry MATCHES "/$")
    list(APPEND files "${entry}")
  endif()
endforeach()
list(SORT files)
set(expected
  "${name}/INSTALL.txt"
  "${name}/Vibrel.hxt"
  "${name}/VibrelUI.dll"
  "${name}/lang/de/Vibrel.lng")
list(SORT expected)
if(NOT files STREQUAL expected)
  list(JOIN files "\n  " shown)
  list(JOIN expected "\n  " wanted)
  message(FATAL_ERROR "${archive} holds\n  ${shown}\nnot\n  ${wanted}")
endif()
message(STATUS "${archive}: ok")
