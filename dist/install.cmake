# What `cmake --install` puts on a Linux desktop, and the .deb that scripts/package makes of it:
# the three programs, the desktop entry with its icon, the .vlx file type, the AppStream
# metainfo, the man pages, the copyright and the changelog.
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

  # AppStream: what software centres show of the program.
  install(FILES ${TIREL_DIST}/org.example.tirel.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # Man pages and the Debian changelog are installed compressed, as Debian keeps them; the
  # copyright file beside the changelog.
  set(TIREL_MANPAGES tirel tirel-gui tirel-devsim)
  set(TIREL_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/../packaging/debian/changelog)
  find_program(TIREL_GZIP gzip)
  set(compressed)
  if(TIREL_GZIP)
    foreach(page ${TIREL_MANPAGES})
      add_custom_command(
        OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${page}.1.gz
        COMMAND ${TIREL_GZIP} -9 -n -c ${TIREL_DIST}/${page}.1 > ${CMAKE_CURRENT_BINARY_DIR}/${page}.1.gz
        DEPENDS ${TIREL_DIST}/${page}.1
        VERBATIM)
      list(APPEND compressed ${CMAKE_CURRENT_BINARY_DIR}/${page}.1.gz)
      install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endforeach()
    # A native package's changelog is changelog.gz.
    add_custom_command(
      OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
      COMMAND ${TIREL_GZIP} -9 -n -c ${TIREL_CHANGELOG} > ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
      DEPENDS ${TIREL_CHANGELOG}
      VERBATIM)
    list(APPEND compressed ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
    add_custom_target(tirel-manpage ALL DEPENDS ${compressed})
  else()
    add_custom_target(tirel-manpage)
    foreach(page ${TIREL_MANPAGES})
      install(FILES ${TIREL_DIST}/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endforeach()
    install(FILES ${TIREL_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/../packaging/debian/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME tirel)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ТИРЕЛ-01 flow meter archives: download, report, chart")
  # Lines of the extended description under 80 columns, as Debian's policy asks.
  set(CPACK_PACKAGE_DESCRIPTION
      "Desktop companion of the ТИРЕЛ-01 portable flow meter and the ЛОРТ measuring
unit: downloads the archive memory over a serial port, lists the archives,
shows each as a text report and a chart, saves and opens .vlx archive files.
Also the tirel command-line tool and the tirel-devsim device simulator.")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "TIREL-01 developers <tirel@example.org>")
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  # Library dependencies as dpkg-shlibdeps finds them; Qt's Russian buttons and dialogs beside.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # cups-client gives lp, through which a finished printout reaches the queue.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, cups-client")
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

  # The man pages format cleanly and name every option the programs' help prints; the AppStream
  # metainfo validates. Each is skipped, saying so, where its tool is missing.
  if(TARGET tirel-devsim)
    find_package(Python3 COMPONENTS Interpreter)
    if(Python3_Interpreter_FOUND)
      add_test(NAME manpages COMMAND ${Python3_EXECUTABLE}
               ${CMAKE_CURRENT_SOURCE_DIR}/tests/check-manpages ${CMAKE_CURRENT_SOURCE_DIR}
               ${CMAKE_BINARY_DIR})
      set_tests_properties(manpages PROPERTIES TIMEOUT 120)
    endif()
  endif()
  add_test(NAME appstream_metainfo
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/check-appstream ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(appstream_metainfo PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
endif()
