# Writes the two files Debian asks of every package, from the project's own:
# the machine-readable copyright, with the licence text of LICENSE, and
# changelog.gz, the releases of CHANGELOG.md in Debian's changelog form
# (a native package's changelog is its only one). Compressed with -n, so the
# same sources give the same bytes.
#
# cmake -DLICENSE=<file> -DCHANGELOG=<file> -DMAINTAINER="Name <mail>"
#       -DPACKAGE=<name> -DOUTPUT_DIR=<dir> -P debian_files.cmake
cmake_policy(VERSION 3.25)

foreach(var LICENSE CHANGELOG MAINTAINER PACKAGE OUTPUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "debian_files.cmake needs -D${var}=...")
  endif()
endforeach()
find_program(GZIP gzip REQUIRED)
find_program(DATE date REQUIRED)
file(MAKE_DIRECTORY "${OUTPUT_DIR}")

# copyright: one Files paragraph and the licence, each of its blank lines a
# lone dot as the format wants.
file(STRINGS "${LICENSE}" licence_lines ENCODING UTF-8)
set(holder "")
foreach(line IN LISTS licence_lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(holder "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(holder STREQUAL "")
  message(FATAL_ERROR "${LICENSE} names no copyright holder (a line \"Copyright (c) ...\")")
endif()
set(text "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
string(APPEND text "Upstream-Name: ${PACKAGE}\n\n")
string(APPEND text "Files: *\nCopyright: ${holder}\nLicense: Expat\n")
foreach(line IN LISTS licence_lines)
  if(line STREQUAL "")
    string(APPEND text " .\n")
  else()
    string(APPEND text " ${line}\n")
  endif()
endforeach()
file(WRITE "${OUTPUT_DIR}/copyright.new" "${text}")
file(RENAME "${OUTPUT_DIR}/copyright.new" "${OUTPUT_DIR}/copyright")

# changelog: "## 0.4 - 2026-12-22" starts a release; its "### Added" and
# bullet lines become the entry's lines, newest first as in CHANGELOG.md.
# What is not released yet stays out.
file(STRINGS "${CHANGELOG}" lines ENCODING UTF-8)
# CHANGELOG.md dates its releases by the day; Debian wants every entry later
# than the one before it, so releases of one day are an hour apart from noon
# on, the oldest first.
set(days "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## [0-9][^ ]* - ([0-9-]+)$")
    list(APPEND days "${CMAKE_MATCH_1}")
  endif()
endforeach()
set(release 0)
set(debian "")
set(version "")
set(entry "")
macro(close_release)
  if(NOT version STREQUAL "")
    list(SUBLIST days ${release} -1 same_day)
    list(FILTER same_day INCLUDE REGEX "^${day}$")
    list(LENGTH same_day hour)
    math(EXPR hour "11 + ${hour}")
    math(EXPR release "${release} + 1")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C "${DATE}" -u -R -d "${day} ${hour}:00"
                    OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${CHANGELOG}: release ${version} has no date date(1) reads: ${day}")
    endif()
    string(APPEND debian "${PACKAGE} (${version}) unstable; urgency=medium\n\n${entry}\n")
    string(APPEND debian " -- ${MAINTAINER}  ${stamp}\n\n")
  endif()
  set(version "")
  set(entry "")
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9][^ ]*) - ([0-9-]+)$")
    close_release()
    set(version "${CMAKE_MATCH_1}")
    set(day "${CMAKE_MATCH_2}")
  elseif(line MATCHES "^## ")
    close_release()
  elseif(version STREQUAL "" OR line MATCHES "^[ ]*$")
    # Outside a release, or a blank line.
  elseif(line MATCHES "^### (.*)$")
    string(APPEND entry "  ${CMAKE_MATCH_1}:\n")
  elseif(line MATCHES "^( *)- (.*)$")
    string(APPEND entry "  ${CMAKE_MATCH_1}* ${CMAKE_MATCH_2}\n")
  else()
    string(APPEND entry "  ${line}\n")
  endif()
endforeach()
close_release()
if(debian STREQUAL "")
  message(FATAL_ERROR "${CHANGELOG} holds no release (a line \"## 1.0 - 2026-01-31\")")
endif()
string(REGEX REPLACE "\n\n$" "\n" debian "${debian}")
file(WRITE "${OUTPUT_DIR}/changelog" "${debian}")
execute_process(COMMAND "${GZIP}" -9nf "${OUTPUT_DIR}/changelog" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${OUTPUT_DIR}/changelog")
endif()
