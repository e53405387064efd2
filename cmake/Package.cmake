# The Debian package, built by CPack from the install rules (scripts/package):
# keylume_<version>_amd64.deb with dependencies read from the binaries,
# stripped programs, the udev rule under /usr/lib/udev/rules.d and maintainer
# scripts that have udev apply it at once.
#
# keylume is its own upstream and its packaging lives in this tree, so the
# package is native (no Debian revision): its changelog is changelog.gz, as
# Debian's policy wants for native packages.
set(keylume_debian ${PROJECT_SOURCE_DIR}/data/debian)

add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
  COMMAND gzip -9nc ${keylume_debian}/changelog > ${CMAKE_BINARY_DIR}/debian/changelog.gz
  DEPENDS ${keylume_debian}/changelog
  VERBATIM)
add_custom_target(keylume_debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
# Only the package takes these; a plain `cmake --install` leaves them out.
install(FILES ${keylume_debian}/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keylume)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The keylume developers")
set(CPACK_PACKAGE_CONTACT "The keylume developers <maintainers@keylume.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure the lighting, keys and macros of a USB gaming keyboard")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# Everything the install rules hold except the LICENSE file, which the
# copyright file replaces, in one package.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL keylume debian)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://keylume.org/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plugins at run time, out of sight of shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
# The Chinese translation needs a font with its characters.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
# The extended description, under the summary above; an empty line separates
# paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "keylume configures the USB gaming keyboard 1a2c:1512: per-key RGB lighting,
lighting modes and their speed, brightness, direction and colours, on-board
profiles, key re-assignment and on-board macros. It reads the keyboard's
whole configuration over its HID interface and sends every change at once.

The package holds the keylume window, the keylumectl command for scripts, and
a udev rule that gives the person logged in at the seat access to the
keyboard, so neither needs root. A built-in virtual keyboard
(keylume --simulate) lets anyone try it without the hardware.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${keylume_debian}/postinst ${keylume_debian}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
