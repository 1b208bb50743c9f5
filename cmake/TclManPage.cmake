# tcl_man_page(SOURCE DESTINATION): a manual page written in the manner of
# Tcl's own (.so man.macros, @VARIABLES@ of the calling scope) becomes the
# installed page, the macros (cmake/man.macros, one copy for every page)
# inlined as Tcl's installer does, so that man needs no file beside it.
# Returns nothing; installs into DESTINATION.
set(quartet_man_macros ${CMAKE_CURRENT_LIST_DIR}/man.macros)
# One spelling of each path: Ninja refuses two rules for one file named
# two ways (a/../b and b).
get_filename_component(quartet_man_macros ${quartet_man_macros} ABSOLUTE)
function(tcl_man_page source destination)
  get_filename_component(source ${source} ABSOLUTE)
  get_filename_component(name ${source} NAME)
  set(macros_file ${quartet_man_macros})
  file(READ ${macros_file} macros)
  file(READ ${source} page)
  string(REPLACE ".so man.macros\n" "${macros}" page "${page}")
  string(CONFIGURE "${page}" page @ONLY)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name})
  file(WRITE ${out}.tmp "${page}")
  configure_file(${out}.tmp ${out} COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source} ${macros_file})
  install(FILES ${out} DESTINATION ${destination})
endfunction()
