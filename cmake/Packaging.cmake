# Debian packages (scripts/package): arm-server, the data service with its systemd unit, and
# arm-participant, the pupil's desktop program.
set(ARM_DEBIAN ${CMAKE_SOURCE_DIR}/deploy/debian)
set(ARM_STATE /var/lib/arm-server)

# Debian's hardening (dpkg-buildflags with hardening=+all: stack protector, fortified libc calls,
# full RELRO, bind now) on the packaged programs and on this project's libraries they link;
# optimisation and debug information stay the build type's. Not with the sanitizers, whose
# checks these flags would get in the way of.
function(arm_harden target)
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  get_target_property(done ${target} ARM_HARDENED)
  if(imported OR done OR type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  set_target_properties(${target} PROPERTIES ARM_HARDENED ON)
  target_compile_options(${target} PRIVATE ${ARM_HARDENING_COMPILE})
  target_compile_definitions(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE ${ARM_HARDENING_LINK})
  endif()
  get_target_property(links ${target} LINK_LIBRARIES)
  foreach(link IN LISTS links)
    if(TARGET ${link})
      arm_harden(${link})
    endif()
  endforeach()
endfunction()
find_program(ARM_DPKG_BUILDFLAGS dpkg-buildflags)
if(ARM_DPKG_BUILDFLAGS AND NOT ARM_SANITIZE AND NOT ARM_FUZZ)
  set(ARM_HARDENING_COMPILE "")
  set(ARM_HARDENING_LINK "")
  foreach(kind CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${ARM_DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag IN LISTS flags)
      if(kind STREQUAL "LDFLAGS")
        list(APPEND ARM_HARDENING_LINK ${flag})
      elseif(flag MATCHES "^-f(stack-protector|stack-clash|cf-protection)|^-Werror=format")
        list(APPEND ARM_HARDENING_COMPILE ${flag})
      endif()
    endforeach()
  endforeach()
  arm_harden(arm-server)
  arm_harden(arm-participant)
endif()

# The settings file of the package: every setting with its description, the package's own
# folders set, the rest commented at their defaults, the secrets left for the admin.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/deploy/arm-server.conf
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/deploy
  COMMAND ${CMAKE_COMMAND} -E env ARM_DOC_ROOT=${ARM_STATE}/docroot ARM_APPEALS_DIR=${ARM_STATE}/appeals
          ARM_MIGRATIONS_DIR=/usr/share/arm-server/migrations
          sh -c "'$<TARGET_FILE:arm-server>' --print-config | grep -v '^# (' > '${CMAKE_BINARY_DIR}/deploy/arm-server.conf'"
  DEPENDS arm-server
  VERBATIM)
# Debian wants the changelog and the manual pages compressed reproducibly.
set(ARM_PACKAGE_FILES ${CMAKE_BINARY_DIR}/deploy/arm-server.conf)
foreach(file changelog arm-server.8 arm-participant.1)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/deploy/${file}.gz
    COMMAND sh -c "gzip -9n < '${ARM_DEBIAN}/${file}' > '${CMAKE_BINARY_DIR}/deploy/${file}.gz'"
    DEPENDS ${ARM_DEBIAN}/${file}
    VERBATIM)
  list(APPEND ARM_PACKAGE_FILES ${CMAKE_BINARY_DIR}/deploy/${file}.gz)
endforeach()
add_custom_target(package_files ALL DEPENDS ${ARM_PACKAGE_FILES})
# The unit of the one process a machine usually runs: the template's instance "arm-server".
file(READ ${ARM_DEBIAN}/arm-server@.service ARM_UNIT)
string(REPLACE " --config /etc/arm-server/%i.conf" "" ARM_UNIT "${ARM_UNIT}")
string(REPLACE "%i" "arm-server" ARM_UNIT "${ARM_UNIT}")
file(WRITE ${CMAKE_BINARY_DIR}/deploy/arm-server.service "${ARM_UNIT}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARM_DEBIAN}/arm-server@.service)

install(TARGETS arm-server RUNTIME DESTINATION bin COMPONENT server)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/db/migrations/ DESTINATION share/arm-server/migrations
        COMPONENT server FILES_MATCHING PATTERN "*.sql")
install(FILES ${CMAKE_BINARY_DIR}/deploy/arm-server.service ${ARM_DEBIAN}/arm-server@.service
        DESTINATION /lib/systemd/system COMPONENT server)
# Every setting at its default, for reference: under /usr/share, where no administrator edits it
# and an upgrade replaces it without asking. The settings in force are in /etc/arm-server, made
# by the postinst and never touched by a package (no conffile: no question at an upgrade).
install(FILES ${CMAKE_BINARY_DIR}/deploy/arm-server.conf DESTINATION share/arm-server COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/docs/deploy.md ${CMAKE_SOURCE_DIR}/docs/operations.md ${CMAKE_SOURCE_DIR}/docs/wire.md
              ${ARM_DEBIAN}/copyright ${CMAKE_BINARY_DIR}/deploy/changelog.gz
        DESTINATION share/doc/arm-server COMPONENT server)
install(FILES ${CMAKE_BINARY_DIR}/deploy/arm-server.8.gz DESTINATION share/man/man8 COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/deploy/nginx-arm-server.conf ${CMAKE_SOURCE_DIR}/deploy/reference-sample.csv
        DESTINATION share/doc/arm-server/examples COMPONENT server)

install(TARGETS arm-participant RUNTIME DESTINATION bin COMPONENT client)
install(FILES ${ARM_DEBIAN}/arm-participant.desktop DESTINATION share/applications COMPONENT client)
install(FILES ${CMAKE_BINARY_DIR}/deploy/arm-participant.1.gz DESTINATION share/man/man1
        COMPONENT client)
install(FILES ${ARM_DEBIAN}/arm-participant.svg
        DESTINATION share/icons/hicolor/scalable/apps COMPONENT client)
install(FILES ${ARM_DEBIAN}/copyright ${CMAKE_BINARY_DIR}/deploy/changelog.gz
        DESTINATION share/doc/arm-participant COMPONENT client)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL server client)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tevmir olympiad system team <arm@tevmir.ru>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tevmir.ru/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME arm-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
# mariadb-client: mariadb-dump and mariadb, which --backup and --restore run (also the dump
# taken before an upgrade, docs/deploy.md).
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser, mariadb-client")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "mariadb-server, nginx")
# The preinst knows this release and its last schema change (a downgrade past it is refused).
file(GLOB ARM_MIGRATION_FILES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/db/migrations ${CMAKE_SOURCE_DIR}/db/migrations/*.sql)
list(SORT ARM_MIGRATION_FILES)
list(GET ARM_MIGRATION_FILES -1 ARM_LAST_MIGRATION)
set(ARM_VERSION ${PROJECT_VERSION})
configure_file(${ARM_DEBIAN}/arm-server/preinst.in ${CMAKE_BINARY_DIR}/deploy/preinst @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/deploy/preinst
    ${ARM_DEBIAN}/arm-server/postinst ${ARM_DEBIAN}/arm-server/prerm ${ARM_DEBIAN}/arm-server/postrm)
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "data service and document server of the olympiad participant workstation
The regional olympiad information system's server for the pupils' desktop
program: accounts and sessions, applications, on-line tests, results,
ratings, diplomas' data and appeals over JSON on HTTP, and the document
server for templates, works and uploaded appeals, on a MariaDB database.")

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME arm-participant)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION education)
# Fonts of the diplomas (Tahoma, Times New Roman's metric twin), the X11 platform plugin, the
# SVG icons and Qt's own dialogs in Russian are loaded at run time, unseen by shlibdeps.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS
    "fonts-wine, fonts-liberation, qt6-qpa-plugins, libqt6svg6, qt6-translations-l10n")
set(CPACK_COMPONENT_CLIENT_DESCRIPTION
    "olympiad participant workstation (АРМ участника)
The pupil's desktop program of the regional olympiad information system:
registration and login, personal data, applications for olympiads and
mentors, timed on-line tests, checked works and the experts' conclusions,
the regional rating, diplomas drawn on templates, and appeals.")

include(CPack)
