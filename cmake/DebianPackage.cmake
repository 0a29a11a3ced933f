# What makes RoamTrace an installable app: the AppStream metainfo, the manual pages made from
# each program's --help, the copyright and changelog, and CPack's .deb (`cpack -G DEB` in the
# build tree). scripts/check-package builds the .deb and checks it with lintian.
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.roamtrace.RoamTrace.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manual pages, written by help2man from --help and --version, so that they never disagree
# with the programs. Not in sanitized builds, whose programs may report at exit.
find_program(HELP2MAN help2man)
if(HELP2MAN AND NOT ROAMTRACE_SANITIZE AND NOT ROAMTRACE_TSAN)
  set(_man ${PROJECT_BINARY_DIR}/man)
  set(_pages)
  foreach(entry
      "roamtrace|record GPS tracks and navigate on calibrated maps"
      "roamtrace-logger|record a GPS track without a screen"
      "roamtrace-convert|convert RoamTrace track logs to GPX, KML and CSV"
      "roamtrace-map|inspect, calibrate, import and split maps for RoamTrace")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 prog)
    list(GET entry 1 what)
    add_custom_command(OUTPUT ${_man}/${prog}.1.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_man}
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
              ${HELP2MAN} --no-info --no-discard-stderr --section=1 --name=${what}
              --output=${_man}/${prog}.1 $<TARGET_FILE:${prog}>
      COMMAND gzip -9nf ${_man}/${prog}.1
      DEPENDS ${prog}
      COMMENT "Manual page of ${prog}"
      VERBATIM)
    list(APPEND _pages ${_man}/${prog}.1.gz)
  endforeach()
  add_custom_target(manpages ALL DEPENDS ${_pages})
  install(FILES ${_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/roamtrace)
set(_changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${_changelog}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
add_custom_target(changelog ALL DEPENDS ${_changelog})
install(FILES ${_changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/roamtrace)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME roamtrace)
set(CPACK_PACKAGE_VENDOR "The RoamTrace developers")
set(CPACK_PACKAGE_CONTACT "The RoamTrace developers <developers@roamtrace.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "GPS track logger and map navigator")
set(CPACK_PACKAGE_DESCRIPTION "Records tracks from NMEA receivers and gpsd, shows the position on\n\
maps the user calibrates or imports (GeoTIFF, OziExplorer, MBTiles),\n\
navigates along waypoints, and converts track logs to GPX, KML and CSV.\n\
Made for small touch screens as well as desktops.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://roamtrace.example.org")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not found by the library scan: Qt's platform plugins (the window) and its image plugins
# (TIFF and JPEG maps).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
