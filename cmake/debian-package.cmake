# `cpack -G DEB` in a build tree: one Debian package, quartet, of everything
# the project installs, under /usr. Its run-time dependencies come from
# dpkg-shlibdeps on the programs and the Shapes library; Tk is listed
# because Shapes loads it through its stubs, which dpkg-shlibdeps cannot
# see. The packages that building against the headers and archives needs
# are recommended.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quartet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the quartet developers")
set(CPACK_PACKAGE_CONTACT "the quartet developers <devel@quartet.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "live music visualizer, Togl widget classes, scan conversion, getopt demo")
set(CPACK_PACKAGE_DESCRIPTION
  "vortaz plays what the recording devices hear back through the sound output and
draws its spectrum live; panelhub puts one object of a class behind each Togl
widget of a Tcl/Tk extension, with the Shapes example extension; wedgefill fills
triangles and quadrilaterals through a plot callback; optdemo demonstrates
getopt.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tk8.6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, tcl8.6")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libtogl-dev, tcl8.6-dev, tk8.6-dev, libgl-dev, libx11-dev, pkg-config")
include(CPack)
