# Readies the Wine desktop for the test host, run by CTest before it:
# - windows unmanaged, as on a display without a window manager (Xvfb), so
#   that hiding one does not wait for a manager that never answers;
# - Wine's own fonts in the prefix: Wine looks for them in the prefix's Fonts
#   folder, and without them draws the templates' "MS Sans Serif" with
#   whatever sans-serif font the machine has (DejaVu Sans: 7 px for 4 dialog
#   units, where Windows has 6, so labels that fill their template width are
#   cut). Wine's own "MS Sans Serif" has Windows' metrics (6 x 13 px dialog
#   units at 8 points), and its Tahoma and Marlett draw the title bars.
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
# Where Debian's fonts-wine puts them.
set(wine_fonts /usr/share/wine/fonts)
if(NOT EXISTS "${wine_fonts}/sserife.fon")
  message(WARNING "Wine's own fonts are not in ${wine_fonts} (Debian's fonts-wine): "
                  "the dialogs are drawn with the machine's fonts, and labels may be cut")
elseif(IS_DIRECTORY "${prefix}/drive_c/windows/Fonts")
  file(COPY "${wine_fonts}/" DESTINATION "${prefix}/drive_c/windows/Fonts")
endif()
