# Install rules, the Debian package and the source tarball.
#
# `make install` (cmake/InstallTree.cmake) installs under PREFIX and honours
# DESTDIR; `make package` (`cpack -G DEB` in the build folder) makes the
# package, which installs under /usr; `make dist` makes the source tarball.
#
# The install rules fall into three components:
#   telvix   the programs, the manual pages, the README and the example mailer
#            folder: installed by `make install` and carried by the package;
#   upstream LICENSE and CHANGELOG.md: installed by `make install` only;
#   debian   what a Debian package carries in their place (copyright,
#            changelog.gz, written only then) and, for static executables,
#            the lintian override: the package only.

include(${CMAKE_CURRENT_LIST_DIR}/DebianFiles.cmake)

set(TELVIX_MAINTAINER "TELVIX developers <dev@telvix.invalid>"
    CACHE STRING "The Maintainer field of the Debian package, \"Name <address>\"")

set(TELVIX_DOC_DIR share/doc/telvix)
set(TELVIX_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${TELVIX_GENERATED_DIR}/gzip)

# Manual pages and the Debian changelog are installed compressed, with no
# name or time stamp in the gzip header, so that the same input always gives
# the same bytes.
find_program(TELVIX_GZIP gzip REQUIRED)
set(TELVIX_GZIPPED "")
function(telvix_gzip source output)
  get_filename_component(name ${output} NAME_WLE)
  set(copy ${TELVIX_GENERATED_DIR}/gzip/${name})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${TELVIX_GZIP} -9nf ${copy}
    COMMAND ${CMAKE_COMMAND} -E rename ${copy}.gz ${output}
    DEPENDS ${source}
    VERBATIM)
  set(TELVIX_GZIPPED ${TELVIX_GZIPPED} ${output} PARENT_SCOPE)
endfunction()

foreach(page telvix.1 telvix-dump.1)
  telvix_gzip(${PROJECT_BINARY_DIR}/${page} ${TELVIX_GENERATED_DIR}/${page}.gz)
endforeach()

# The configure step checks CHANGELOG.md's newest version; the Debian files
# themselves are written when the package is made.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
telvix_check_changelog_version(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_VERSION})

add_custom_target(telvix-docs ALL DEPENDS ${TELVIX_GZIPPED})

install(TARGETS telvix telvix-dump RUNTIME DESTINATION bin COMPONENT telvix)
install(FILES ${TELVIX_GENERATED_DIR}/telvix.1.gz ${TELVIX_GENERATED_DIR}/telvix-dump.1.gz
        DESTINATION share/man/man1 COMPONENT telvix)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${TELVIX_DOC_DIR} COMPONENT telvix)
# The example mailer folder, to copy and try a call on.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/mailer
        DESTINATION ${TELVIX_DOC_DIR}/examples COMPONENT telvix)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${TELVIX_DOC_DIR} COMPONENT upstream)

# The debian component is installed only by cpack, which first runs this
# code: copyright and changelog.gz are written from LICENSE and CHANGELOG.md
# as they stand then.
install(CODE "
  include(\"${CMAKE_CURRENT_LIST_DIR}/DebianFiles.cmake\")
  telvix_debian_files(\"${PROJECT_SOURCE_DIR}\" \"${TELVIX_GENERATED_DIR}\"
                      \"${PROJECT_VERSION}\" \"${TELVIX_MAINTAINER}\" \"${TELVIX_GZIP}\")"
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${TELVIX_GENERATED_DIR}/copyright ${TELVIX_GENERATED_DIR}/changelog.gz
        DESTINATION ${TELVIX_DOC_DIR} COMPONENT debian EXCLUDE_FROM_ALL)
if(TELVIX_LINKED_STATICALLY)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
          DESTINATION share/lintian/overrides RENAME telvix COMPONENT debian EXCLUDE_FROM_ALL)
endif()

# The Debian package: one package of the telvix and debian components.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME telvix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TELVIX_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "records QWK mail packet calls in the FD mailer's statistics")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL telvix debian)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TELVIX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary above is the Description's first line; this text follows it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "For sysops who run a DOS mail system (the FD mailer with a separate
file-transfer program, often under a DOS emulator on Linux) and exchange
QWK mail packets with mail networks. Run telvix after each call that fetched
a network's .QWK packet or sent its .REP packet: it finds the transfers in
the DSZLOG transfer log and records the call where the mailer shows it, in
the LASTCALL record, the OUTBOUND.HIS history and the mailer log, so the
mailer's statistics count QWK calls too. It changes only those three files,
writes back every byte of their records that it does not know, and stops at
the first problem with a one-line report that telvix(1) explains.
.
telvix-dump shows the last-call record and the outbound history in columns
or as CSV, to check what a call recorded.")
# Executables linked statically need no shared library; linked dynamically
# (TELVIX_STATIC off, or a sanitizer build), the package depends on the
# packages of the libraries they load, as dpkg-shlibdeps finds them.
if(NOT TELVIX_LINKED_STATICALLY)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

# The source tarball is `make dist`'s, made of the files git tracks; CPack's
# own source package (make package_source) would pack build folders too, so
# it stops and says so.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackProject.cmake)

include(CPack)

add_custom_target(dist
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DNAME=telvix-${PROJECT_VERSION} -DOUTPUT=${PROJECT_BINARY_DIR}/telvix-${PROJECT_VERSION}.tar.gz
          -P ${PROJECT_SOURCE_DIR}/cmake/Dist.cmake
  VERBATIM)
