# Installation of the program, its data and its deployment files, and the
# Debian package CPack makes of them (scripts/package_test.sh builds it):
#
#   <prefix>/bin/ormi_natal_calend
#   <prefix>/share/ormi-natal-calend/atlas, fonts   the atlas and the fonts map
#   <sysconf>/ormi-natal-calend/settings.toml       the settings (a conffile)
#   systemd units: the service, the instance template, the picture clean-up
#   service and timer, the health checks' services and timers; the sysusers
#   file of the server's user
#   <prefix>/lib/ormi-natal-calend                  the health checks' script
#   <prefix>/share/doc/ormi-natal-calend            nginx template, instance
#                                                   ports, deploy guide
#   <prefix>/share/man/man1/ormi_natal_calend.1.gz  the manual page
#
# The deployment files in deploy/ name the manual install's /usr/local
# paths; the installed copies name the paths of this installation.

if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  # Debian 12's places for a package's units.
  set(unit_dir_default /lib/systemd/system)
  set(sysusers_dir_default /usr/lib/sysusers.d)
else()
  set(unit_dir_default ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
  set(sysusers_dir_default ${CMAKE_INSTALL_PREFIX}/lib/sysusers.d)
endif()
set(ORMI_SYSTEMD_UNIT_DIR ${unit_dir_default} CACHE PATH "Where the systemd units are installed")
set(ORMI_SYSUSERS_DIR ${sysusers_dir_default} CACHE PATH "Where the sysusers.d file is installed")
set(settings_dir ${CMAKE_INSTALL_FULL_SYSCONFDIR}/ormi-natal-calend)
# The health units' check script, a program of the package's own.
set(ORMI_INSTALL_LIBEXEC_DIR ${CMAKE_INSTALL_PREFIX}/lib/ormi-natal-calend)
set(doc_dir ${CMAKE_INSTALL_FULL_DATADIR}/doc/ormi-natal-calend)

# A copy of a deployment file with the manual install's paths replaced.
set(installed_deploy ${CMAKE_BINARY_DIR}/installed-deploy)
function(ormi_installed_copy source)
  set(from ${PROJECT_SOURCE_DIR}/deploy/${source})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${from})
  file(READ ${from} text)
  string(REPLACE "/usr/local/bin/ormi_natal_calend" "${CMAKE_INSTALL_FULL_BINDIR}/ormi_natal_calend"
                 text "${text}")
  string(REPLACE "/usr/local/share/ormi-natal-calend" "${ORMI_INSTALL_DATA_DIR}" text "${text}")
  string(REPLACE "/usr/local/lib/ormi-natal-calend" "${ORMI_INSTALL_LIBEXEC_DIR}" text "${text}")
  string(REPLACE "/etc/ormi-natal-calend" "${settings_dir}" text "${text}")
  file(WRITE ${installed_deploy}/${source} "${text}")
endfunction()

set(units ormi-natal-calend.service ormi-natal-calend@.service
          ormi-natal-calend-cleanup.service ormi-natal-calend-cleanup.timer
          ormi-natal-calend-health.service ormi-natal-calend-health.timer
          ormi-natal-calend-health@.service ormi-natal-calend-health@.timer)
foreach(unit ${units})
  ormi_installed_copy(systemd/${unit})
  install(FILES ${installed_deploy}/systemd/${unit} DESTINATION ${ORMI_SYSTEMD_UNIT_DIR})
endforeach()
ormi_installed_copy(settings.toml)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/deploy/systemd/ormi-natal-calend-health-check
        DESTINATION ${ORMI_INSTALL_LIBEXEC_DIR})

if(TARGET ormi_natal_calend)
  install(TARGETS ormi_natal_calend RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/data/atlas/towns.nd ${PROJECT_SOURCE_DIR}/data/atlas/towns.ndx
        DESTINATION ${ORMI_INSTALL_DATA_DIR}/atlas)
install(FILES ${PROJECT_SOURCE_DIR}/data/fonts/glyph-map.tsv
        DESTINATION ${ORMI_INSTALL_DATA_DIR}/fonts)
install(FILES ${installed_deploy}/settings.toml DESTINATION ${settings_dir})
install(FILES ${PROJECT_SOURCE_DIR}/deploy/systemd/ormi-natal-calend.sysusers.conf
        DESTINATION ${ORMI_SYSUSERS_DIR} RENAME ormi-natal-calend.conf)
install(FILES ${PROJECT_SOURCE_DIR}/deploy/nginx/ormi-natal-calend.conf.template
              ${PROJECT_SOURCE_DIR}/deploy/systemd/instance-a.env
              ${PROJECT_SOURCE_DIR}/deploy/systemd/instance-b.env
              ${PROJECT_SOURCE_DIR}/docs/deploy.md
              ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
        DESTINATION ${doc_dir})

# A native package's changelog, one entry for this version dated by the
# commit (or the build when there is no git).
find_package(Git QUIET)
set(changelog_date "")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%cD
                  OUTPUT_VARIABLE changelog_date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT changelog_date)
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
set(ORMI_PACKAGE_MAINTAINER "Ormi natal calendar maintainers <packages@calendar.example>")
file(WRITE ${CMAKE_BINARY_DIR}/debian/changelog
     "ormi-natal-calend (${PROJECT_VERSION}) stable; urgency=medium\n\n"
     "  * Release ${PROJECT_VERSION}.\n\n"
     " -- ${ORMI_PACKAGE_MAINTAINER}  ${changelog_date}\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/cmake/debian/ormi_natal_calend.1)
find_program(GZIP gzip)
if(GZIP)
  execute_process(COMMAND ${GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/debian/changelog
                  OUTPUT_FILE ${CMAKE_BINARY_DIR}/debian/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz DESTINATION ${doc_dir})
  execute_process(COMMAND ${GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/cmake/debian/ormi_natal_calend.1
                  OUTPUT_FILE ${CMAKE_BINARY_DIR}/debian/ormi_natal_calend.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/debian/ormi_natal_calend.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The maintainer scripts and the conffile list.
file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles "${settings_dir}/settings.toml\n")
foreach(script postinst prerm postrm)
  file(COPY ${PROJECT_SOURCE_DIR}/cmake/debian/${script} DESTINATION ${CMAKE_BINARY_DIR}/debian
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                        WORLD_EXECUTE)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ormi-natal-calend)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORMI_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personal astrological month calendar on the web")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "A web server that computes a visitor's birth chart, searches a calendar\n"
       "month for transits, ingresses, stations, Moon phases and the\n"
       "void-of-course Moon, and draws the month as a picture; also a command\n"
       "line, a JSON API and iCalendar files. The package holds the program, its\n"
       "town atlas, systemd units for one or several instances, and an nginx\n"
       "template.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The picture's fonts, opened from these packages' files (fontconfig finds
# them where the files are not in their usual place).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, fonts-dejavu-core, fonts-symbola")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/debian/conffiles ${CMAKE_BINARY_DIR}/debian/postinst
    ${CMAKE_BINARY_DIR}/debian/prerm ${CMAKE_BINARY_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
