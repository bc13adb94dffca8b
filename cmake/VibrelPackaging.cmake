# What an installed Vibrel holds and where, its man pages, and the packages
# CPack makes of it: on Linux a Debian package of the programs with the
# plug-in, on Windows a zip of what a user copies into the host's plug-in
# folder. Nothing of the tests or the benchmarks is installed.

set(VIBREL_DOCS
  README.md
  LICENSE
  CHANGELOG.md
  CONTRIBUTING.md)
# The pages and pictures the README links, under the same relative names.
set(VIBREL_DOC_PAGES
  docs/architecture.md
  docs/blender-panel.png
  docs/follow-master.md
  docs/follow-master-lift.svg
  docs/plugin.md
  docs/windows.md
  docs/performance.md
  docs/rig-naming.svg
  docs/spring-1-bounce.svg
  docs/windows-about.png
  docs/windows-settings-calculated.png
  docs/windows-settings-fresh.png)
set(VIBREL_EXAMPLES
  examples/README.md
  examples/spring-1.gltf
  examples/spring-3.gltf
  examples/spring-12.gltf)

if(WIN32)
  # The real host brings its own Plugin.dll and FileIO.dll; ours are for the
  # tests. The plug-in imports the dialog framework, which Windows finds
  # beside it; the German texts wait in their folder until a user wants them
  # (the plug-in looks for Vibrel.lng beside itself).
  install(TARGETS vibrel_plugin LIBRARY DESTINATION .)
  install(FILES "$<TARGET_FILE:vibrel_ui>" DESTINATION .)
  install(TARGETS vibrel_lng_de LIBRARY DESTINATION lang/de)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/windows-install.txt" DESTINATION .
          RENAME INSTALL.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "vibrel-${PROJECT_VERSION}-windows-x64")
else()
  # The plug-in and the libraries it and vibrel-host link find each other in
  # one folder; vibrel-host reaches it from bin/.
  set_target_properties(vibrel_plugin vibrel_lng_de simhost_plugin simhost_fileio vibrel_ui
                        PROPERTIES INSTALL_RPATH "$ORIGIN")
  set_target_properties(vibrel-host PROPERTIES
                        INSTALL_RPATH "$ORIGIN/${VIBREL_PLUGINDIR_FROM_BINDIR}")
  install(TARGETS vibrel-host vibrel-rig RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  # The German language library goes where the plug-in looks for it: beside
  # it, under its name with .lng.
  install(TARGETS vibrel_plugin vibrel_lng_de simhost_plugin simhost_fileio vibrel_ui
          LIBRARY DESTINATION "${VIBREL_INSTALL_PLUGINDIR}" NAMELINK_SKIP)
  install(FILES ${VIBREL_DOCS} DESTINATION "${VIBREL_INSTALL_DOCDIR}")
  install(FILES ${VIBREL_DOC_PAGES} DESTINATION "${VIBREL_INSTALL_DOCDIR}/docs")
  install(FILES ${VIBREL_EXAMPLES} DESTINATION "${VIBREL_INSTALL_DOCDIR}/examples")

  # A man page per program, made from its --help and --version.
  find_program(VIBREL_HELP2MAN help2man REQUIRED)
  set(pages "")
  foreach(program vibrel-host vibrel-rig)
    if(program STREQUAL "vibrel-host")
      set(summary "run the Vibrel spring plug-in on glTF rigs")
    else()
      set(summary "write spring rigs for the Vibrel plug-in as glTF")
    endif()
    set(page "${CMAKE_BINARY_DIR}/man/${program}.1")
    add_custom_command(OUTPUT "${page}"
      COMMAND "${VIBREL_HELP2MAN}" --no-info --no-discard-stderr "--name=${summary}"
              "--output=${page}" "$<TARGET_FILE:${program}>"
      DEPENDS ${program}
      COMMENT "Man page of ${program}"
      VERBATIM)
    list(APPEND pages "${page}")
  endforeach()
  add_custom_target(vibrel_man_pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  # The runtime libraries' packages, as dpkg-shlibdeps finds them; our own
  # libraries in the plug-in folder are the package's.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

set(CPACK_PACKAGE_NAME vibrel)
set(CPACK_PACKAGE_VENDOR "Vibrel developers")
set(CPACK_PACKAGE_CONTACT "Vibrel developers <${VIBREL_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Spring animation plug-in with a command-line host for glTF rigs")
set(CPACK_PACKAGE_DESCRIPTION "Vibrel bakes the damped bounce of springs built into a model \
as a rig of bones. vibrel-host runs the plug-in on rigs in glTF files; vibrel-rig makes such rigs.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
include(CPack)
