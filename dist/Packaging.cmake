# The Debian package, made by CPack (scripts/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Quorvel developers <developers@quorvel.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn pictures and text files into a game's DOCUMENT.DAT")
# CPack indents the long description and turns its empty line into " .".
set(CPACK_PACKAGE_DESCRIPTION "Quorvel collects pictures (WMF, EMF, ICO, BMP, PNG, JPEG, ANI, GIF, TIFF,
WebP), PDF files, existing documents and plain-text files in a list and turns
every entry into numbered PNG pages 480 pixels wide; its packer makes the
DOCUMENT.DAT of a game from them.

The package holds the window (quorvel), the command line (quorvel-cli)
and the packer.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quorvel.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Shared libraries come from dpkg-shlibdeps; the fonts the text pages use are
# found at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, fonts-dejavu-core")
# Glyphs for Japanese, Korean and Chinese text, found through font fallback.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
