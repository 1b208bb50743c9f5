#!/usr/bin/env bash
# all_installed.sh BUILD WORK PRELOAD TCLSH TESTPACKAGES
# Installs BUILD into the prefix WORK/prefix and runs all.tcl under a private
# Xvfb against that installed panelhub and Shapes, with the test packages
# from the build tree's folder TESTPACKAGES.
set -euo pipefail
build=$1 work=$2 preload=$3 tclsh=$4 testpackages=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
TCLLIBPATH="$work/prefix/lib/tcltk $testpackages" \
  exec bash "$here/run_xvfb.sh" 600 "$preload" "$tclsh" "$here/all.tcl" -installed "$work/prefix"
