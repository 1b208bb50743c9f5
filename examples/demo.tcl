# The Shapes demo: a ShapeView widget with filled triangles and
# quadrilaterals, a bitmap-font label and a spinning marker.
#   wish8.6 demo.tcl                      show it
#   wish8.6 demo.tcl -screenshot out.png  draw once, save a PNG, quit
package require Tk
package require Shapes

wm title . "Shapes"
togl .view -ident ShapeView -width 320 -height 240 -rgba true -double true -time 20
pack .view -fill both -expand true

.view background 0.08 0.09 0.14
.view color 0.95 0.55 0.10
.view triangle 20 220 150 30 200 200
.view color 0.20 0.65 1.00
.view quad 235 90 175 150 300 160 240 225
.view color 0.40 0.90 0.40
.view quad 40 40 110 30 120 70 50 90
.view color 0.90 0.20 0.50
.view triangle 230 20 260 60 200 70
.view label "wedgefill through panelhub"

# The picture is read from the buffer it is drawn in (snapshot), not from
# the window's front buffer, which not every OpenGL driver reads back. A
# picture without the background where nothing is drawn was not read back:
# an error, not a screenshot.
if {[lindex $argv 0] eq "-screenshot" && [llength $argv] == 2} {
    update
    image create photo shot
    .view snapshot shot
    set corner [shot get 316 236]
    set expected {20 23 36}
    foreach got $corner want $expected {
        if {abs($got - $want) > 2} {
            puts stderr "demo.tcl: the picture read back from the widget is wrong\
                (background $corner, not $expected): not written"
            exit 1
        }
    }
    shot write [lindex $argv 1] -format png
    exit 0
}
.view spin 3
