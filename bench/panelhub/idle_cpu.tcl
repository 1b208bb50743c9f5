# CPU time this process takes in 3 s with 10 idle ShapeView widgets:
#   TCLLIBPATH=build/normal/examples GALLIUM_DRIVER=softpipe \
#     xvfb-run -a tclsh8.6 bench/panelhub/idle_cpu.tcl ?time?
# With a time in milliseconds, "option add *Togl.time" sets it first;
# without, Togl's default -time applies.
package require Tk
set time [lindex $argv 0]
if {$time ne ""} { option add *Togl.time $time }
package require Shapes

# User and system time of this process, in milliseconds (/proc ticks of 10 ms).
proc cpu {} {
    set f [open /proc/[pid]/stat]
    set stat [read $f]
    close $f
    set fields [string range $stat [string last ")" $stat]+2 end]
    expr {([lindex $fields 11] + [lindex $fields 12]) * 10}
}

for {set i 0} {$i < 10} {incr i} {
    togl .v$i -ident ShapeView -width 32 -height 32 -rgba true -double true
    pack .v$i -side left
}
update
after 500 {set ::settled 1}
vwait ::settled
set before [cpu]
set start [clock milliseconds]
after 3000 {set ::done 1}
vwait ::done
puts "-time [.v0 cget -time] ms: [expr {[cpu] - $before}] ms CPU in\
    [expr {[clock milliseconds] - $start}] ms"
exit
