# tcl_man_page(SOURCE DESTINATION): a manual page written in the manner of
# Tcl's own (.so man.macros, @VARIABLES@ of the calling scope) becomes the
# installed page, the macros inlined as Tcl's installer does, so that man
# needs no file beside it. Returns nothing; installs into DESTINATION.
function(tcl_man_page source destination)
  get_filename_component(name ${source} NAME)
  get_filename_component(dir ${source} DIRECTORY)
  file(READ ${dir}/man.macros macros)
  file(READ ${source} page)
  string(REPLACE ".so man.macros\n" "${macros}" page "${page}")
  string(CONFIGURE "${page}" page @ONLY)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name})
  file(WRITE ${out}.tmp "${page}")
  configure_file(${out}.tmp ${out} COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source} ${dir}/man.macros)
  install(FILES ${out} DESTINATION ${destination})
endfunction()
