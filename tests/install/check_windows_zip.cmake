# Makes the Windows plug-in archive with CPack and fails unless it holds
# exactly what a user copies into the host's plug-in folder: the plug-in,
# the dialog framework's DLL it imports, the German language library in its
# folder, a README and the licence; and that the modules carry no debug
# sections and no path of the build machine. The replacement host's
# Plugin.dll and FileIO.dll are the real host's to bring.
# cmake -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DOUTPUT_DIR=<dir>
#       -DVERSION=<version> -DOBJDUMP=<objdump> -DBUILD_DIR=<dir>
#       -DSOURCE_DIR=<dir> -P check_windows_zip.cmake
cmake_policy(VERSION 3.25)

foreach(var CPACK CONFIG OUTPUT_DIR VERSION OBJDUMP BUILD_DIR SOURCE_DIR)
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
  "${name}/LICENSE.txt"
  "${name}/README.txt"
  "${name}/Vibrel.hxt"
  "${name}/VibrelUI.dll"
  "${name}/lang/de/Vibrel.lng")
list(SORT expected)
if(NOT files STREQUAL expected)
  list(JOIN files "\n  " shown)
  list(JOIN expected "\n  " wanted)
  message(FATAL_ERROR "${archive} holds\n  ${shown}\nnot\n  ${wanted}")
endif()

# What a user reads in the archive: the licence's own text, and a README
# that names each file it holds.
set(unpacked "${OUTPUT_DIR}/unpacked")
file(MAKE_DIRECTORY "${unpacked}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${archive}" WORKING_DIRECTORY "${unpacked}"
                RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${archive}: ${errors}")
endif()
file(READ "${unpacked}/${name}/LICENSE.txt" licence)
file(READ "${SOURCE_DIR}/LICENSE" source_licence)
if(NOT licence STREQUAL source_licence OR NOT licence MATCHES "^MIT License")
  message(FATAL_ERROR "LICENSE.txt in ${archive} is not the project's MIT licence")
endif()
file(READ "${unpacked}/${name}/README.txt" readme)
foreach(named Vibrel.hxt VibrelUI.dll "lang\\de\\Vibrel.lng" LICENSE.txt FMaster_1 FAttach_u_1
              FAttach_o_1 FSDummy_1 FS_0001_1 "plug-in folder")
  string(FIND "${readme}" "${named}" at)
  if(at LESS 0)
    message(FATAL_ERROR "README.txt in ${archive} does not mention ${named}")
  endif()
endforeach()

# The modules as shipped: no debug sections, and neither the source nor the
# build folder's path inside.
foreach(module Vibrel.hxt VibrelUI.dll lang/de/Vibrel.lng)
  set(file "${unpacked}/${name}/${module}")
  execute_process(COMMAND "${OBJDUMP}" -h "${file}" OUTPUT_VARIABLE sections RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${module}")
  endif()
  if(sections MATCHES "\\.debug_[a-z_]+")
    message(FATAL_ERROR "${module} in ${archive} keeps debug sections (${CMAKE_MATCH_0}, ...)")
  endif()
  file(READ "${file}" bytes HEX)
  foreach(folder "${SOURCE_DIR}" "${BUILD_DIR}")
    string(HEX "${folder}" folder_hex)
    string(TOLOWER "${folder_hex}" folder_hex)
    string(FIND "${bytes}" "${folder_hex}" at)
    if(at GREATER_EQUAL 0)
      message(FATAL_ERROR "${module} in ${archive} holds the build machine's path ${folder}")
    endif()
  endforeach()
  file(SIZE "${file}" size)
  message(STATUS "${module}: ${size} bytes")
endforeach()
message(STATUS "${archive}: ok")
