# Time of one redraw of a ShapeView with a 51,000-character label and with
# a 3-character one:
#   TCLLIBPATH=build/normal/examples GALLIUM_DRIVER=softpipe \
#     xvfb-run -a tclsh8.6 bench/panelhub/label_redraw.tcl
package require Tk
package require Shapes
togl .v -ident ShapeView -width 320 -height 240 -rgba true -double true
pack .v
update
foreach text [list [string repeat "Ab\u00e9" 17000] Abc] {
    .v label $text
    .v render
    puts "[string length $text] characters, 320 px wide: [lindex [time {.v render} 20] 0] us per redraw"
}
exit
