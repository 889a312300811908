# What `cmake --install` puts on a Linux desktop, and the .deb that scripts/package makes of it:
# the three programs, the desktop entry with its icon, the .vlx file type and the man page.
include(GNUInstallDirs)

# `ninja install` installs what is built instead of first building every test and benchmark;
# scripts/package builds the installed targets itself.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS tirel tirel-gui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tirel-devsim)
  install(TARGETS tirel-devsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(UNIX AND NOT APPLE)
  set(TIREL_DIST ${CMAKE_CURRENT_LIST_DIR})
  install(FILES ${TIREL_DIST}/tirel-gui.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${TIREL_DIST}/tirel-gui.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${TIREL_DIST}/tirel-archive.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME tirel.xml)

  # Man pages are installed compressed, as Debian keeps them.
  find_program(TIREL_GZIP gzip)
  if(TIREL_GZIP)
    add_custom_command(
      OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/tirel.1.gz
      COMMAND ${TIREL_GZIP} -9 -n -c ${TIREL_DIST}/tirel.1 > ${CMAKE_CURRENT_BINARY_DIR}/tirel.1.gz
      DEPENDS ${TIREL_DIST}/tirel.1
      VERBATIM)
    add_custom_target(tirel-manpage ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/tirel.1.gz)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tirel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    add_custom_target(tirel-manpage)
    install(FILES ${TIREL_DIST}/tirel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME tirel)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ТИРЕЛ-01 flow meter archives: download, report, chart")
  set(CPACK_PACKAGE_DESCRIPTION
      "Desktop companion of the ТИРЕЛ-01 portable flow meter and the ЛОРТ measuring unit: \
downloads the archive memory over a serial port, lists the archives, shows each as a text \
report and a chart, saves and opens .vlx archive files. Also the tirel command-line tool and \
the tirel-devsim device simulator.")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ТИРЕЛ-01 developers <tirel@localhost>")
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  # Library dependencies as dpkg-shlibdeps finds them; Qt's Russian buttons and dialogs beside.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
  set(CPACK_STRIP_FILES ON)
  include(CPack)

  # Builds the package from this build and looks into it (only where dpkg-deb is, and not
  # from the sanitizer builds, whose programs are no package's). POSIX only, as the pty tests.
  find_program(TIREL_DPKG_DEB dpkg-deb)
  if(TIREL_DPKG_DEB AND TARGET tirel-devsim AND NOT TIREL_SANITIZE AND NOT TIREL_TSAN)
    add_test(NAME package_deb COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/check-package ${CMAKE_BINARY_DIR})
    set_tests_properties(package_deb PROPERTIES LABELS pty TIMEOUT 300
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false")
  endif()
endif()
