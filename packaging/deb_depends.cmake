# Read by CPack before it makes the Debian package: the Depends field, from
# dpkg-shlibdeps run over the package's programs and modules as the build
# made them. The modules' own folders stand in for the plug-in folder, so
# that the private libraries count as the package's.
# Needs VIBREL_DEB_BINARIES and VIBREL_DEB_FOLDERS (packaging/deb_binaries.cmake).
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(VIBREL_SHLIBDEPS dpkg-shlibdeps REQUIRED)
  set(work "${CPACK_PACKAGE_DIRECTORY}/_shlibdeps")
  # dpkg-shlibdeps reads the package's name from a control file.
  file(WRITE "${work}/debian/control" "Source: vibrel\n\nPackage: vibrel\nArchitecture: any\n")
  set(folders "")
  foreach(folder IN LISTS VIBREL_DEB_FOLDERS)
    list(APPEND folders "-l${folder}")
  endforeach()
  list(REMOVE_DUPLICATES folders)
  execute_process(COMMAND "${VIBREL_SHLIBDEPS}" -O ${folders} ${VIBREL_DEB_BINARIES}
                  WORKING_DIRECTORY "${work}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0 OR NOT output MATCHES "^shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "dpkg-shlibdeps found no dependencies: ${errors}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
endif()
