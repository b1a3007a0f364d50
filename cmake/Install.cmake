# Installs the program like any Linux desktop application and packages it as a
# Debian package:
#   bin/quillet                                       the program (the command line; it
#                                                     starts the window program)
#   lib/quillet/quillet                               the window program
#   share/quillet/startup.htm                         the start page
#   share/applications/com.norvex.Quillet.desktop     the launcher entry
#   share/metainfo/com.norvex.Quillet.metainfo.xml    the software-centre entry
#   share/icons/hicolor/<N>x<N>/apps/com.norvex.Quillet.png, scalable/…svg
#   share/doc/quillet/copyright                       the licence (LICENSE), where
#                                                     Debian policy looks for it
#
# The PNG icons are rendered from resources/icons/quillet.svg and checked in, so
# the build needs no SVG renderer. After changing the SVG, render them again:
#   for n in 32 48 128 256; do
#     rsvg-convert -w $n -h $n resources/icons/quillet.svg \
#       -o resources/icons/hicolor/${n}x$n/apps/com.norvex.Quillet.png
#   done
#   cp resources/icons/hicolor/32x32/apps/com.norvex.Quillet.png resources/icons/quillet32.png
include(GNUInstallDirs)

# The application id names the launcher, the metainfo and the icon alike.
set(QUILLET_APP_ID com.norvex.Quillet)
set(QUILLET_ICON_SIZES 32 48 128 256)

install(TARGETS quillet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# lib/quillet, not the multiarch library directory: `quillet` looks for it there.
install(TARGETS quillet_window RUNTIME DESTINATION lib/quillet)
install(FILES ${PROJECT_SOURCE_DIR}/resources/startup.htm
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quillet)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${QUILLET_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${QUILLET_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS QUILLET_ICON_SIZES)
  set(dir icons/hicolor/${size}x${size}/apps)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/${dir}/${QUILLET_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/${dir})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/quillet.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${QUILLET_APP_ID}.svg)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillet
        RENAME copyright)

# ---------------------------------------------------------------------------
# Debian package: `cpack -G DEB` in the build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Norvex")
set(CPACK_PACKAGE_CONTACT "Zazozur Quillet developers <quillet@norvex.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "floating mini-gallery script builder for auction sellers")
# The extended description, one control-file line per line here.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Zazozur Quillet builds a block of HTML and JavaScript that an auction seller"
  "pastes at the end of an item description. In the buyer's browser it shows a"
  "small gallery gliding along the window's edge, with links to a featured item,"
  "four related items, the seller's store and a bid-now link. The tool shows a"
  "live preview, fetches the featured item's title and picture from its item"
  "page and copies the finished script to the clipboard.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debug information stays in the build tree; the version note survives stripping.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.norvex.com/")
# Library dependencies come from dpkg-shlibdeps; xdg-open is run, not linked,
# and every web link of the program goes through it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Without dpkg-shlibdeps CPack quietly writes a package that depends on nothing
# but xdg-utils; stop instead.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackChecks.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} [[
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(QUILLET_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT QUILLET_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps (Debian package dpkg-dev) is needed to "
                        "find the package's library dependencies")
  endif()
endif()
]])

include(CPack)
