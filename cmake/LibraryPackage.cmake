# What the libraries (wedgefill/, panelhub/) share: each installs as a
# relocatable CMake package with a version file and a pkg-config file, and
# its header includes a generated version header.
include(CMakePackageConfigHelpers)

# Installs <name>Config.cmake (from <name>Config.cmake.in), a version file
# and any further files into lib/cmake/<name>, and <name>.pc (from
# <name>.pc.in) into lib/pkgconfig. Both find the prefix from where they
# are, so an installed tree can move.
function(install_package_config name)
  set(dir ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  set(config ${CMAKE_CURRENT_BINARY_DIR}/${name}Config.cmake)
  set(version ${CMAKE_CURRENT_BINARY_DIR}/${name}ConfigVersion.cmake)
  install(EXPORT ${name}Targets NAMESPACE ${name}:: DESTINATION ${dir})
  configure_package_config_file(${name}Config.cmake.in ${config} INSTALL_DESTINATION ${dir})
  write_basic_package_version_file(${version} VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
  install(FILES ${config} ${version} ${ARGN} DESTINATION ${dir})

  set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH pc_prefix_from_pcfiledir /prefix/${pc_dir} /prefix)
  string(REGEX REPLACE "/$" "" pc_prefix_from_pcfiledir ${pc_prefix_from_pcfiledir})
  configure_file(${name}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc DESTINATION ${pc_dir})
endfunction()

# <name>_version.h with <NAME>_VERSION and its parts, from the project's
# version, into the generated include folder; the header includes it.
set(quartet_generated_include ${PROJECT_BINARY_DIR}/include)
function(generate_version_header lib)
  string(TOUPPER ${lib} LIB)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.h.in
    ${quartet_generated_include}/${lib}_version.h @ONLY)
endfunction()
