# The Debian package: cpack -G DEB in a tree configured with
# -DWDL_DEB_PACKAGE=ON -DWDL_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvanta-wardline)
set(CPACK_PACKAGE_VENDOR "Orvanta")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "network and service monitor")
set(CPACK_PACKAGE_DESCRIPTION "Orvanta Wardline checks hosts, network services, disks,
services, files, the system journal, databases and scripts at intervals, and
sends mail, network messages or SMS, runs programs and restarts services when
they fail. The service wdlsrvc runs as the user wardline; wdlctl manages the
items from the command line and wdlconsole from the desktop.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orvanta Wardline developers <wardline@orvanta.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The plug-ins and script-host copies are private libraries of the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_PREFIX}/${WDL_PROGRAM_DIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(deb ${CMAKE_CURRENT_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${deb})
foreach(script postinst prerm postrm)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/debian/${script}.in ${deb}/${script} @ONLY)
endforeach()
file(WRITE ${deb}/conffiles "${WDL_SYSCONF_DIR}/orvanta/registry.ini\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${deb}/conffiles ${deb}/postinst ${deb}/prerm ${deb}/postrm)

# Debian wants a copyright file and a compressed changelog in the doc folder
# (changelog.gz: the version has no Debian revision, so the package is native).
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/orvanta-wardline)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog.in ${deb}/changelog @ONLY)
add_custom_command(OUTPUT ${deb}/changelog.gz
  COMMAND gzip -n -9 -c ${deb}/changelog > ${deb}/changelog.gz
  DEPENDS ${deb}/changelog)
add_custom_target(wdl_deb_changelog ALL DEPENDS ${deb}/changelog.gz)
install(FILES ${deb}/changelog.gz ${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright
        DESTINATION ${docdir})
include(CPack)
