# Runs every Tcl test file of this folder, each in a tclsh of its own, and
# exits with 1 when a test failed or a file ended with an error:
#
#   tclsh8.6 all.tcl ?-installed PREFIX? ?tcltest options...?
#
# The packages come from TCLLIBPATH (the build tree's folders, as CTest sets
# them). With -installed, the panelhub and Shapes packages must be the ones
# installed under PREFIX: TCLLIBPATH then names PREFIX/lib/tcltk and the
# test packages' folder of the build tree.
package require tcltest 2
namespace import ::tcltest::*

set installed ""
if {[lindex $argv 0] eq "-installed"} {
    set installed [file normalize [lindex $argv 1]]
    set argv [lrange $argv 2 end]
}
# The files run in a folder of this run's own, which is where their
# temporary files go (the files set their own options, so a -tmpdir would
# not reach them): this run may go on beside the files' own CTest entries.
set scratch [file join [pwd] all-[pid]]
file mkdir $scratch
cd $scratch
configure -testdir [file dirname [file normalize [info script]]] {*}$argv

if {$installed ne ""} {
    # Reads every package index on auto_path, loading nothing.
    catch {package require panelhub-index-scan}
    foreach package {panelhub Shapes} {
        set version [lindex [lsort -command {package vcompare} [package versions $package]] end]
        set loader [package ifneeded $package $version]
        if {![string match "*$installed/*" $loader]} {
            puts stderr "all.tcl: $package $version is not the one installed in $installed: $loader"
            exit 1
        }
        puts "$package $version: $loader"
    }
}

set failed [runAllTests]
cd ..
file delete -force $scratch
exit $failed
