#!/usr/bin/env bash
# install_test.sh BUILD SOURCE WORK PRELOAD SANITIZE_FLAGS
# Installs BUILD into a fresh prefix under WORK, then checks that an
# extension author gets what the package promises: the installed Shapes
# package loads with package require, and the example builds on its own
# with find_package(panelhub) and loads too. Both fill a triangle on a real
# widget under a private Xvfb.
set -euo pipefail
build=$1 source=$2 work=$3 preload=$4 flags=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
for f in include/panelhub/panelhub.h include/panelhub/togl_v1_bridge.h \
         lib/libpanelhub.a lib/cmake/panelhub/panelhubConfig.cmake \
         lib/tcltk/Shapes1.0/pkgIndex.tcl lib/tcltk/Shapes1.0/libshapes.so; do
  [ -f "$prefix/$f" ] || { echo "install_test: $f not installed" >&2; exit 1; }
done

cmake -S "$source/examples" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags" >"$work/configure.log"
cmake --build "$work/consumer" -j2 >"$work/build.log"

cat >"$work/check.tcl" <<'TCL'
package require Tk
set version [package require Shapes]
set loader [package ifneeded Shapes $version]
if {![string match "*[lindex $argv 0]*" $loader]} {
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
TCL
status=0
for dir in "$prefix/lib/tcltk" "$work/consumer"; do
  TCLLIBPATH=$dir bash "$here/run_xvfb.sh" 60 "$preload" tclsh8.6 "$work/check.tcl" "$dir" || status=1
done
exit $status
