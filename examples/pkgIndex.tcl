# Tcl package index of the Shapes example; the same file serves the build
# tree and the installed package.
package ifneeded Shapes 1.0 [list load [file join $dir libshapes.so] Shapes]
