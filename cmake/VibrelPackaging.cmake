# What an installed Vibrel holds and where, its man pages, and the packages
# CPack makes of it: on Linux a Debian package of the programs with the
# plug-in, on Windows a zip of what a user copies into the host's plug-in
# folder. Nothing of the tests or the benchmarks is installed.

set(VIBREL_MAINTAINER "Vibrel developers <${VIBREL_SUPPORT_EMAIL}>")

set(VIBREL_DOCS
  README.md
  LICENSE
  CHANGELOG.md
  CONTRIBUTING.md)
# The pages and pictures the README links, under the same relative names.
set(VIBREL_DOC_PAGES
  docs/architecture.md
  docs/blender.md
  docs/blender-panel.png
  docs/building.md
  docs/follow-master.md
  docs/follow-master-lift.svg
  docs/plugin.md
  docs/windows.md
  docs/performance.md
  docs/rig-naming.svg
  docs/spring-1-bounce.svg
  docs/vibrel-host.md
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
  # Installed as targets, so that CPack strips them; the import library is
  # for no one outside the build.
  install(TARGETS vibrel_plugin LIBRARY DESTINATION .)
  install(TARGETS vibrel_ui RUNTIME DESTINATION .
          ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)
  install(TARGETS vibrel_lng_de LIBRARY DESTINATION lang/de)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/windows-readme.txt" DESTINATION .
          RENAME README.txt)
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION . RENAME LICENSE.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "vibrel-${PROJECT_VERSION}-windows-x64")
else()
  # The plug-in and the libraries it and vibrel-host link find each other in
  # one folder; vibrel-host reaches it from bin/. The German language
  # library waits in lang/de/ below it, as in the Windows archive:
  # vibrel-host puts it in the plug-in's way when the user wants German.
  set_target_properties(vibrel_plugin simhost_plugin simhost_fileio vibrel_ui
                        PROPERTIES INSTALL_RPATH "$ORIGIN")
  set_target_properties(vibrel_lng_de PROPERTIES INSTALL_RPATH "$ORIGIN/../..")
  set_target_properties(vibrel-host PROPERTIES
                        INSTALL_RPATH "$ORIGIN/${VIBREL_PLUGINDIR_FROM_BINDIR}")
  install(TARGETS vibrel-host vibrel-rig RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  install(TARGETS vibrel_plugin simhost_plugin simhost_fileio vibrel_ui
          LIBRARY DESTINATION "${VIBREL_INSTALL_PLUGINDIR}" NAMELINK_SKIP)
  install(TARGETS vibrel_lng_de LIBRARY DESTINATION "${VIBREL_INSTALL_PLUGINDIR}/lang/de")
  install(FILES ${VIBREL_DOCS} DESTINATION "${VIBREL_INSTALL_DOCDIR}")
  install(FILES ${VIBREL_DOC_PAGES} DESTINATION "${VIBREL_INSTALL_DOCDIR}/docs")
  install(FILES ${VIBREL_EXAMPLES} DESTINATION "${VIBREL_INSTALL_DOCDIR}/examples")

  # A man page per program, made from its --help and --version and
  # compressed as Debian keeps them.
  find_program(VIBREL_HELP2MAN help2man REQUIRED)
  find_program(VIBREL_GZIP gzip REQUIRED)
  set(pages "")
  foreach(program vibrel-host vibrel-rig)
    if(program STREQUAL "vibrel-host")
      set(summary "run the Vibrel spring plug-in on glTF rigs")
    else()
      set(summary "write spring rigs for the Vibrel plug-in as glTF")
    endif()
    set(page "${CMAKE_BINARY_DIR}/man/${program}.1")
    # What --help does not tell: the environment, the exit statuses, and no
    # hyphenation, so that options and file names read as typed.
    set(include "${PROJECT_SOURCE_DIR}/packaging/man/${program}.h2m")
    add_custom_command(OUTPUT "${page}.gz"
      COMMAND "${CMAKE_COMMAND}" -E env "VIBREL_EXAMPLES_DIR=/usr/${VIBREL_INSTALL_DOCDIR}/examples"
              "${VIBREL_HELP2MAN}" --no-info --no-discard-stderr "--name=${summary}"
              "--include=${include}" "--output=${page}" "$<TARGET_FILE:${program}>"
      COMMAND "${VIBREL_GZIP}" -9nf "${page}"
      DEPENDS ${program} "${include}"
      COMMENT "Man page of ${program}"
      VERBATIM)
    list(APPEND pages "${page}.gz")
  endforeach()
  add_custom_target(vibrel_man_pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

  # The copyright and changelog.gz Debian wants in the docs folder.
  set(debian_dir "${CMAKE_BINARY_DIR}/packaging")
  add_custom_command(OUTPUT "${debian_dir}/copyright" "${debian_dir}/changelog.gz"
    COMMAND "${CMAKE_COMMAND}" "-DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE"
            "-DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md"
            "-DMAINTAINER=${VIBREL_MAINTAINER}" -DPACKAGE=vibrel
            "-DOUTPUT_DIR=${debian_dir}"
            -P "${PROJECT_SOURCE_DIR}/packaging/debian_files.cmake"
    DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
            "${PROJECT_SOURCE_DIR}/packaging/debian_files.cmake"
    COMMENT "Debian copyright and changelog"
    VERBATIM)
  add_custom_target(vibrel_debian_files ALL
                    DEPENDS "${debian_dir}/copyright" "${debian_dir}/changelog.gz")
  install(FILES "${debian_dir}/copyright" "${debian_dir}/changelog.gz"
          DESTINATION "${VIBREL_INSTALL_DOCDIR}")

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  # The runtime libraries' packages, worked out by dpkg-shlibdeps when CPack
  # runs (packaging/deb_depends.cmake). CPack's own way would also add
  # ldconfig calls for the plug-in's private libraries, which no other
  # program links.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(deb_binaries vibrel-host vibrel-rig vibrel_plugin vibrel_lng_de simhost_plugin
                   simhost_fileio vibrel_ui)
  set(files "")
  set(folders "")
  foreach(target IN LISTS deb_binaries)
    list(APPEND files "$<TARGET_FILE:${target}>")
    list(APPEND folders "$<TARGET_FILE_DIR:${target}>")
  endforeach()
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/packaging/deb_binaries.cmake"
       CONTENT "set(VIBREL_DEB_BINARIES \"${files}\")\nset(VIBREL_DEB_FOLDERS \"${folders}\")\n")
  set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/packaging/deb_config.cmake")
  file(WRITE "${CPACK_PROJECT_CONFIG_FILE}"
       "include(\"${CMAKE_BINARY_DIR}/packaging/deb_binaries.cmake\")\n"
       "include(\"${PROJECT_SOURCE_DIR}/packaging/deb_depends.cmake\")\n")
endif()

set(CPACK_PACKAGE_NAME vibrel)
set(CPACK_PACKAGE_VENDOR "Vibrel developers")
set(CPACK_PACKAGE_CONTACT "${VIBREL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Spring animation plug-in with a command-line host for glTF rigs")
# Lines that fit a terminal, as Debian shows them.
set(CPACK_PACKAGE_DESCRIPTION
    "Vibrel bakes the damped bounce of springs built into a model as a rig of\n\
bones into translate keys. vibrel-host runs the plug-in on rigs in glTF files\n\
and writes the animated scene, the keys as CSV, a JSON report and an SVG plot;\n\
vibrel-rig makes such rigs. A Blender add-on drives vibrel-host from Blender.")
# The project has no web site yet; a made-up address would only mislead.
set(CPACK_PACKAGE_HOMEPAGE_URL "")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
include(CPack)
