# The Debian packages (QUARTET_DEBIAN_PACKAGES, made by
# scripts/debian-packages.sh with `cpack -G DEB`): one per kind of user, each
# the files of one install component (install(... COMPONENT name)).
# docs/debian-packages.md gives the mapping and the reasons.
#
#   component      package             what
#   vortaz         vortaz              the visualizer, its page, desktop entry, icon
#   optdemo        optdemo             the getopt demo and its page
#   panelhub       tk-panelhub         the panelhub Tcl package (runtime)
#   panelhub-dev   libpanelhub-dev     headers, stub library, CMake, pkg-config, panelhub(3tcl)
#   wedgefill-dev  libwedgefill-dev    header, archive, CMake, pkg-config
#   shapes         panelhub-examples   the Shapes example extension, shapes(3tcl)
#
# Depends come from dpkg-shlibdeps, plus what no tool sees in the files:
# Tk, which the Tcl packages reach through its stubs, and what the
# development files name (the pkg-config Requires, the CMake package's
# find_package calls). Every package gets the DEP-5 copyright and the
# changelog.gz made from CHANGELOG.md in share/doc/<package>.
set(quartet_deb_maintainer "the quartet developers <maintainers@users.noreply.c-seed-2fd6ed18.example>")

# The Debian version: the project's, or, while CHANGELOG.md lists changes
# under Unreleased, the project's with +unreleased (newer than the release,
# older than the next), whose changelog entry is those changes.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md quartet_changelog_lines)
set(quartet_deb_version ${PROJECT_VERSION})
set(in_unreleased OFF)
foreach(line IN LISTS quartet_changelog_lines)
  if(line MATCHES "^## ")
    set(in_unreleased OFF)
    if(line MATCHES "^## Unreleased")
      set(in_unreleased ON)
    endif()
  elseif(in_unreleased AND line MATCHES "^- ")
    set(quartet_deb_version ${PROJECT_VERSION}+unreleased)
    break()
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/packaging/debian/changelog.sh)

# changelog.gz, as dh_installchangelogs would make it of a debian/changelog.
# The Unreleased entry is dated by SOURCE_DATE_EPOCH when set, else today.
string(TIMESTAMP quartet_deb_today "%Y-%m-%d" UTC)
set(quartet_deb_changelog ${PROJECT_BINARY_DIR}/debian/changelog)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/debian)
execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/debian/changelog.sh
    ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_NAME} ${quartet_deb_version}
    ${quartet_deb_maintainer} ${quartet_deb_today}
  OUTPUT_FILE ${quartet_deb_changelog} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "packaging/debian/changelog.sh failed on CHANGELOG.md")
endif()
execute_process(COMMAND gzip -9nf ${quartet_deb_changelog} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip of the Debian changelog failed")
endif()

# quartet_deb_package(COMPONENT PACKAGE SECTION SUMMARY DESCRIPTION): the
# package of an install component, its documents' folder with the copyright
# and the changelog, and a lintian overrides file when
# packaging/debian/PACKAGE.lintian-overrides exists.
set(quartet_deb_components "")
function(quartet_deb_package component package section summary description)
  string(TOUPPER ${component} c)
  set(CPACK_DEBIAN_${c}_PACKAGE_NAME ${package} PARENT_SCOPE)
  set(CPACK_DEBIAN_${c}_PACKAGE_SECTION ${section} PARENT_SCOPE)
  set(CPACK_DEBIAN_${c}_DESCRIPTION "${summary}\n${description}" PARENT_SCOPE)
  set(CPACK_COMPONENT_${c}_DESCRIPTION "${summary}\n${description}" PARENT_SCOPE)
  set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${quartet_deb_changelog}.gz
    DESTINATION ${doc} COMPONENT ${component})
  set(overrides ${PROJECT_SOURCE_DIR}/packaging/debian/${package}.lintian-overrides)
  if(EXISTS ${overrides})
    install(FILES ${overrides} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
      RENAME ${package} COMPONENT ${component})
  endif()
  # After the subdirectories' rules, which install every program and library.
  install(SCRIPT ${PROJECT_SOURCE_DIR}/packaging/debian/strip.cmake COMPONENT ${component})
  set(quartet_deb_components ${quartet_deb_components} ${component} PARENT_SCOPE)
endfunction()

quartet_deb_package(vortaz vortaz sound
  "live music visualizer: play-through, VU meters, spectrum rings"
  "vortaz records one or more audio inputs of the desktop's sound server
(PulseAudio, or PipeWire's PulseAudio service), plays them back 20 to 40 ms
later, meters each on the console and draws the spectrum of the first as
three tumbling rings of lit spheres in an OpenGL window.

It is set up from the console, one key per question: the output, the
output device and a recording device per channel.")
set(CPACK_DEBIAN_VORTAZ_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vortaz COMPONENT vortaz)
install(FILES docs/vortaz.md docs/sound-layer.md docs/vortaz-demo.png
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vortaz/docs COMPONENT vortaz)

quartet_deb_package(optdemo optdemo utils
  "getopt demonstration program"
  "optdemo announces each command-line option the moment getopt meets it,
then reports the modes it set: a small example of option parsing with
the C library's getopt.")

quartet_deb_package(panelhub tk-panelhub libs
  "Tcl/Tk package behind panelhub's Togl widget classes"
  "panelhub puts one object of a C++ class behind each Togl OpenGL widget
of a Tcl/Tk extension; Togl's callbacks and the widget's Tcl sub-commands
go to that object.

This package holds the Tcl package panelhub, which the extensions built
with panelhub load: its registry of classes and Togl 1.6's calls on
Togl 2.0. Users of such an extension need it; its authors need
libpanelhub-dev.")
# Loaded by Tcl, it reaches Tk through Tk's stubs: no library names it.
set(CPACK_DEBIAN_PANELHUB_PACKAGE_DEPENDS "tk8.6")

quartet_deb_package(panelhub-dev libpanelhub-dev libdevel
  "panelhub: classes behind Togl widgets (development files)"
  "panelhub puts one object of a C++ class behind each Togl OpenGL widget
of a Tcl/Tk extension; Togl's callbacks and the widget's Tcl sub-commands
go to that object.

This package holds what an extension's author builds with: the headers,
the stub library, the CMake package (find_package(panelhub)), the
pkg-config file and the manual page panelhub(3tcl).")
# What panelhub.pc requires (tcl8.6, tk8.6, gl, glx, x11) and
# panelhubConfig.cmake finds (Togl, the Tcl and Tk stubs, OpenGL, X11).
# tk8.6.pc in turn requires tcl.pc, which is in tcl-dev; and the stub
# libraries panelhub.pc links by name are the ones this build found,
# libtclstub and libtkstub of tcl-dev and tk-dev (Tcl/Tk 8.6 on Debian 12
# and 13), which tcl8.6-dev and tk8.6-dev do not bring. CMake's
# OpenGL::GLX needs libOpenGL.so, of libopengl-dev.
set(CPACK_DEBIAN_PANELHUB-DEV_PACKAGE_DEPENDS
  "tcl8.6-dev, tk8.6-dev, tcl-dev (>= 8.6), tk-dev (>= 8.6), libtogl-dev, libgl-dev, libglx-dev, libopengl-dev, libx11-dev")
set(CPACK_COMPONENT_PANELHUB-DEV_DEPENDS panelhub)
install(FILES docs/panelhub.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libpanelhub-dev
  COMPONENT panelhub-dev)

quartet_deb_package(wedgefill-dev libwedgefill-dev libdevel
  "wedgefill: scan conversion of triangles and quadrilaterals"
  "wedgefill fills triangles and quadrilaterals of integer coordinates
through a callback called once per pixel, row by row.

This package holds the header, the static library, the CMake package
(find_package(wedgefill)) and the pkg-config file.")
install(FILES docs/wedgefill.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libwedgefill-dev
  COMPONENT wedgefill-dev)

quartet_deb_package(shapes panelhub-examples graphics
  "Shapes, the example Tcl/Tk extension of panelhub"
  "Shapes puts panelhub widget classes behind Togl widgets and draws
triangles and quadrilaterals filled by wedgefill; its demo script draws a
few of them in a window (wish8.6 demo.tcl, next to the package).

This package holds the Tcl package Shapes, its demo, the manual page
shapes(3tcl), and its sources as an example to build with libpanelhub-dev.")
set(CPACK_DEBIAN_SHAPES_PACKAGE_DEPENDS "tk8.6")
set(CPACK_COMPONENT_SHAPES_DEPENDS panelhub)
install(FILES examples/shapes-demo.png
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/panelhub-examples COMPONENT shapes)
# Its sources, where Debian keeps examples: a CMake project of their own
# that builds against libpanelhub-dev and libwedgefill-dev.
install(FILES examples/CMakeLists.txt examples/shapes.cpp examples/shapes.map
  examples/pkgIndex.tcl.in examples/demo.tcl
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/panelhub-examples/examples COMPONENT shapes)

# Every install rule names its package's component: a file installed
# without one would be in no package.
get_cmake_property(quartet_install_components COMPONENTS)
list(REMOVE_ITEM quartet_install_components ${quartet_deb_components})
if(quartet_install_components)
  message(FATAL_ERROR "Install components in no Debian package: ${quartet_install_components}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${quartet_deb_components})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_VERSION ${quartet_deb_version})
set(CPACK_DEBIAN_PACKAGE_SOURCE ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "the quartet developers")
set(CPACK_PACKAGE_CONTACT ${quartet_deb_maintainer})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
