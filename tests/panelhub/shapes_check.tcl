# Loads Shapes and fills a triangle: shapes_check.tcl ROOT [REROOT].
# Shapes must come from below ROOT; with REROOT, tclsh's own auto_path is
# read inside ROOT first (ROOT standing in for /).
lassign $argv root reroot
if {$reroot ne ""} {
    set auto_path [concat [lmap dir $auto_path {
        file join $root [string trimleft $dir /]
    }] $auto_path]
}
package require Tk
set version [package require Shapes]
set loader [package ifneeded Shapes $version]
if {![string match "*$root/*" $loader]} {
    puts stderr "Shapes came from elsewhere: $loader"
    exit 1
}
togl .v -ident ShapeView -width 64 -height 48 -rgba true -double true
pack .v
update
set n [.v triangle 8 8 40 8 8 40]
if {$n != 528} { puts stderr "triangle covered $n pixels, not 528"; exit 1 }
puts "ok: $loader"
exit 0
