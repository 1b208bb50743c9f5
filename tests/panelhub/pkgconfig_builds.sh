#!/usr/bin/env bash
# pkgconfig_builds.sh WORK VERSION PRELOAD FLAGS
# Builds with nothing but pkg-config's flags (PKG_CONFIG_PATH as the caller
# sets it) what a user of the installed libraries builds: a program that
# fills through wedgefill and prints the header's version, and a Tcl
# extension (with the version script docs/panelhub.md gives) that exports
# only its init function, loads the installed panelhub package (TCLLIBPATH
# as the caller sets it) under a private Xvfb, makes its widget's object
# and answers its command. FLAGS (may be empty) go to every compile and
# link, PRELOAD (may be empty) into the Tcl shell.
set -euo pipefail
work=$1 version=$2 preload=$3 flags=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "pkgconfig_builds: $*" >&2; exit 1; }
mkdir -p "$work"

# shellcheck disable=SC2046,SC2086
c++ -std=c++17 $flags -o "$work/pc_fill" "$here/pkgconfig_fill.cpp" $(pkg-config --cflags --libs wedgefill)
got=$("$work/pc_fill")
[ "$got" = "$version 528" ] || fail "the pkg-config build of a fill printed: $got"

printf '{ global: Pcwidget_Init; local: *; };\n' >"$work/pcwidget.map"
# shellcheck disable=SC2046,SC2086
c++ -std=c++17 $flags -shared -fPIC -fvisibility=hidden -Wl,--version-script="$work/pcwidget.map" \
  -Wl,--no-undefined -o "$work/libpcwidget.so" \
  "$here/pkgconfig_widget.cpp" $(pkg-config --cflags --libs panelhub)
exports=$(nm -D --defined-only "$work/libpcwidget.so" | awk '{ print $3 }')
[ "$exports" = Pcwidget_Init ] || fail "the pkg-config build of an extension exports: $exports"
cat >"$work/pc_widget.tcl" <<'TCL'
package require Tk
load [lindex $argv 0] Pcwidget
togl .v -ident PcView -width 32 -height 32 -rgba true
pack .v
update
puts "[package present Pcwidget] [.v hello]"
exit 0
TCL
got=$(bash "$here/run_xvfb.sh" 60 "$preload" tclsh8.6 "$work/pc_widget.tcl" "$work/libpcwidget.so")
[ "$got" = "$version hello from PcView" ] || fail "the pkg-config build of an extension gave: $got"
