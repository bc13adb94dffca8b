# Readies the Wine desktop for the test host, run by CTest before it:
# - windows unmanaged, as on a display without a window manager (Xvfb), so
#   that hiding one does not wait for a manager that never answers;
# - the symbol font of the title bars' buttons in the prefix.
# Expects EMULATOR (wine) and TEST_PROGRAM (the host's file name).
if(NOT DEFINED ENV{DISPLAY} OR "$ENV{DISPLAY}" STREQUAL "")
  message(FATAL_ERROR "DISPLAY is not set: the dialogs need an X server, e.g. "
                      "'Xvfb :99 &' and DISPLAY=:99")
endif()

set(key "HKCU\\Software\\Wine\\AppDefaults\\${TEST_PROGRAM}\\X11 Driver")
execute_process(COMMAND ${EMULATOR} reg add "${key}" /v Managed /d N /f
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "could not configure Wine (${result}): ${error}")
endif()

if(DEFINED ENV{WINEPREFIX} AND NOT "$ENV{WINEPREFIX}" STREQUAL "")
  set(prefix "$ENV{WINEPREFIX}")
else()
  set(prefix "$ENV{HOME}/.wine")
endif()
set(font /usr/share/wine/fonts/marlett.ttf)
if(EXISTS "${font}" AND IS_DIRECTORY "${prefix}/drive_c/windows/Fonts")
  file(COPY "${font}" DESTINATION "${prefix}/drive_c/windows/Fonts")
endif()
