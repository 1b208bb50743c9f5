# Togl and the Tcl and Tk stubs as imported targets, found where the package
# is used (the installed panelhub::panelhub names these, not paths). Uses
# the variables FindTclStub sets; a target that cannot be made is left out.
if(NOT TARGET panelhub::Togl)
  find_path(TOGL_INCLUDE_DIR togl.h)
  find_library(TOGL_LIBRARY NAMES Togl)
  if(TOGL_INCLUDE_DIR AND TOGL_LIBRARY)
    add_library(panelhub::Togl UNKNOWN IMPORTED)
    set_target_properties(panelhub::Togl PROPERTIES
      IMPORTED_LOCATION "${TOGL_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${TOGL_INCLUDE_DIR}")
  endif()
endif()
if(NOT TARGET panelhub::TclTkStubs AND TK_INCLUDE_PATH AND TCL_STUB_LIBRARY AND TK_STUB_LIBRARY)
  add_library(panelhub::TclTkStubs INTERFACE IMPORTED)
  set_target_properties(panelhub::TclTkStubs PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${TCL_INCLUDE_PATH};${TK_INCLUDE_PATH}"
    INTERFACE_LINK_LIBRARIES "${TK_STUB_LIBRARY};${TCL_STUB_LIBRARY}")
endif()
