# SPDX-License-Identifier: GPL-3.0-or-later
# The facts the desktop files and the Debian package share, and the package itself (CPack's DEB
# generator; scripts/package.sh builds it into dist/). The version is the project's.

set(KONNARIT_APP_ID org.konnarit.konnarit)
set(KONNARIT_HOMEPAGE https://konnarit.org/)
set(KONNARIT_MAKER Orlanvo)
set(KONNARIT_MAINTAINER "Konnarit maintainers <maintainers@konnarit.org>")
# The day this version was released, for the changelog, the metainfo and the manual page.
set(KONNARIT_RELEASE_DATE 2026-12-21)

# The resource library is the program's alone: it goes to a private folder under the multiarch
# one (so no ldconfig run is needed for it) and the program finds it through its RPATH.
if(CMAKE_LIBRARY_ARCHITECTURE)
    set(KONNARIT_PRIVATE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/konnarit)
else()
    set(KONNARIT_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/konnarit)
endif()
set(CMAKE_INSTALL_RPATH "$ORIGIN/../${KONNARIT_PRIVATE_LIBDIR}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME konnarit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${KONNARIT_MAKER})
set(CPACK_PACKAGE_CONTACT ${KONNARIT_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "time dial-up connections and keep a running total")
set(CPACK_PACKAGE_DESCRIPTION [=[
Konnarit times the connections made over a point-to-point link, such as a
modem run by pppd or a mobile broadband modem, and keeps a running total of
the time on line. It lives in a one-line tool window and in an icon of the
notification area, which turns while a connection is timed. Every finished
connection is written to a plain text history, which it shows by month and
day and prints as a report.

It needs no service and no administrator rights: it listens to the kernel's
messages about the network links.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KONNARIT_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries come from the binaries, the print module's Qt PrintSupport too; the resource
# library is the package's own. Qt draws no text without a font, and prints through CUPS.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${KONNARIT_PRIVATE_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation | fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups")

include(CPack)
