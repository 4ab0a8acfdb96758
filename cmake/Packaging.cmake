# Install rules and the Debian package.
#
# `cmake --install <build> --prefix <prefix>` installs under the prefix and
# honours DESTDIR; `cpack -G DEB` in the build folder makes the package, which
# installs under /usr.

install(TARGETS telvix telvix-dump RUNTIME DESTINATION bin)
install(FILES ${PROJECT_BINARY_DIR}/telvix.1 ${PROJECT_BINARY_DIR}/telvix-dump.1
        DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/telvix)
# The example mailer folder, to copy and try a call on.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/mailer
        DESTINATION share/doc/telvix/examples)

set(TELVIX_MAINTAINER "TELVIX developers <telvix@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME telvix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TELVIX_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "records QWK packet calls in an FD mailer's statistics")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TELVIX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary above is the Description's first line; this text follows it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "TELVIX is run after each call in which a DOS mail system fetched a QWK mail
packet from a network or sent it a reply packet. It finds the newest
transfers of the network's packets in the transfer log and records the call
in the FD mailer's own files: the last-call record, the outbound history and
the mailer log. telvix-dump shows those files in readable form.")
# Both executables are linked statically and need no shared library; a
# sanitizer build links dynamically, and then the dependencies are computed.
if(TELVIX_SANITIZE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
