# Shared set-up of the panelhub Tcl tests: tcltest, Tk, the extension under
# test (::testPackage, Panelhubtest unless the test file names another), and
# an exit status that tells CTest whether every test passed.
package require tcltest 2
namespace import ::tcltest::*
configure -verbose {body error start}
package require Tk
if {![info exists ::testPackage]} { set ::testPackage Panelhubtest }

# An error in an event handler would otherwise open Tk's error dialog and
# hang until the watchdog; it fails the file instead.
set ::backgroundErrors 0
interp bgerror {} [list apply {{message options} {
    puts stderr "background error: [dict get $options -errorinfo]"
    incr ::backgroundErrors
}}]
package require $::testPackage

# A Togl widget of the given ident, mapped so that it gets its callbacks.
proc widget {path ident args} {
    togl $path -ident $ident -width 40 -height 30 -rgba true -double true {*}$args
    pack $path
    update
    return $path
}

proc clearLog {} { set ::phtest::log {} }

# Tk's list of choices: "a, b, or c".
proc mustBe {names} {
    return "[join [lrange $names 0 end-1] {, }], or [lindex $names end]"
}
# Togl 2.0's own sub-commands, in the order its "bad option" message gives.
set ::toglNames {cget configure extensions postredisplay render swapbuffers makecurrent
    takephoto loadbitmapfont unloadbitmapfont write uselayer showoverlay hideoverlay
    postredisplayoverlay renderoverlay existsoverlay ismappedoverlay
    getoverlaytransparentvalue drawbuffer clear frustum ortho numeyes contexttag}
# Togl's answer to a name it does not know, and a panelhub widget's, whose
# object's names (sorted) follow Togl's.
proc badOption {name {objectNames {}}} {
    return "bad option \"$name\": must be [mustBe [concat $::toglNames [lsort $objectNames]]]"
}
# The names of an object of the test package's classes, once it is made.
set ::viewerNames {advance allok append args counts ctx decline first font foreign initctx
    late lateerror selfdestroy throw timers}

# Runs the event loop until the expression holds, for at most `ms`
# milliseconds; returns whether it came to hold. The bound only catches
# what never happens: pass ten times what a slow machine takes or more.
proc waitFor {condition {ms 20000}} {
    set end [expr {[clock milliseconds] + $ms}]
    while {![uplevel 1 [list expr $condition]]} {
        if {[clock milliseconds] > $end} { return 0 }
        after 10 {set ::waitForTick 1}
        vwait ::waitForTick
    }
    return 1
}

# The log without the callbacks Tk triggers on its own schedule.
proc events {} {
    lsearch -all -inline -not -regexp $::phtest::log {^(reshape|display)$}
}

proc finish {} {
    set failed $::tcltest::numTests(Failed)
    set total $::tcltest::numTests(Total)
    # cleanupTests calls a bare [exit] when Tk is loaded, which would lose
    # the failure count.
    rename ::exit ::tcltestExit
    proc ::exit args {}
    cleanupTests
    if {$total == 0} { puts stderr "no tests ran"; ::tcltestExit 1 }
    ::tcltestExit [expr {$failed > 0 || $::backgroundErrors > 0}]
}
