#!/usr/bin/env bash
# demo_screenshot.sh SOURCE WORK PRELOAD WISH TCLSH
# The Shapes demo's screenshot under a private Xvfb, with the Mesa driver
# that GALLIUM_DRIVER names: `demo.tcl -screenshot` exits 0 and its PNG holds
# the picture (the background and each shape's colour where the demo puts
# them), not a blank read-back.
set -euo pipefail
source=$1 work=$2 preload=$3 wish=$4 tclsh=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
shot=$work/shot.png
bash "$here/run_xvfb.sh" 60 "$preload" "$wish" "$source/examples/demo.tcl" -screenshot "$shot"
[ -s "$shot" ] || { echo "demo_screenshot: no $shot" >&2; exit 1; }
cat >"$work/check.tcl" <<'TCL'
package require Tk
image create photo shot -file [lindex $argv 0]
if {[image width shot] != 320 || [image height shot] != 240} {
    puts stderr "size [image width shot] x [image height shot]"
    exit 1
}
# x y and the colour there (0..1 of the demo times 255).
set points {
    316 236 {20 23 36}   background
    123 150 {242 140 25} triangle
    237 157 {51 166 255} quad
    80 58   {102 230 102} quad
    230 50  {230 51 127} triangle
}
set bad 0
foreach {x y want what} $points {
    set got [shot get $x $y]
    foreach g $got w $want {
        if {abs($g - $w) > 2} {
            puts stderr "$what at $x,$y is $got, not $want"
            set bad 1
            break
        }
    }
}
exit $bad
TCL
bash "$here/run_xvfb.sh" 60 "$preload" "$tclsh" "$work/check.tcl" "$shot"
