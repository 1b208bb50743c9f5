# install_man_page(PAGE [COMPONENT component]): PAGE, a manual page made in
# the build tree (name.1, name.3tcl, ...), compressed at build time as
# Debian ships its pages (gzip -9n: the most compression, no time stamp)
# and installed as name.section.gz into the man folder of its section's
# digit (man1, man3). man reads it as it is.
function(install_man_page page)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMPONENT" "")
  get_filename_component(name ${page} NAME)
  if(NOT name MATCHES "\\.([1-9])[a-z]*$")
    message(FATAL_ERROR "install_man_page: ${name} has no section")
  endif()
  set(section ${CMAKE_MATCH_1})
  add_custom_command(OUTPUT ${page}.gz COMMAND gzip -9nkf ${page} DEPENDS ${page} VERBATIM)
  string(MAKE_C_IDENTIFIER "man_page_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${page}.gz)
  set(component "")
  if(arg_COMPONENT)
    set(component COMPONENT ${arg_COMPONENT})
  endif()
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} ${component})
endfunction()
