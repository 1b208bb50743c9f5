#!/usr/bin/env bash
# install_test.sh BUILD SOURCE WORK PRELOAD SANITIZE_FLAGS VERSION
# Checks what an installed copy gives its users, on real widgets under a
# private Xvfb:
#   1. Installed with --prefix /usr into a staging root (DESTDIR), Shapes
#      lands where tclsh8.6 looks by default: a tclsh started with no
#      environment of its own finds it once its default auto_path is read
#      inside the staging root (the staging root standing in for /; nothing
#      else is added), and does not find it otherwise; installed with
#      --prefix /usr/local, it is found the same way. Headers, archives
#      and CMake packages land consistently; the installed CMake files name
#      no path of this machine; the archives and the Tcl libraries (Shapes
#      and the panelhub package) export only their entry points.
#   2. Installed into a prefix that is then moved elsewhere, a stand-alone
#      CMake project (the example) finds panelhub and wedgefill 0.1 there
#      and builds; its Shapes and the moved installed one both fill.
#   3. In the staging root of 1, pkg-config finds wedgefill and panelhub
#      there (pkgconfig beside the archives, flags into the staging root,
#      the project's VERSION); a program built with nothing but their flags
#      fills and prints the header's version, and a Tcl extension built so
#      (with the documented version script) exports only its init function,
#      loads, makes its widget's object and answers its command.
#   4. A C extension (cbridge.c) built from the installed package with a C
#      compiler and linker, once with the pkg-config flags of 3 and once as
#      a C-only CMake project against the moved prefix of 2, links with no
#      symbol left undefined, loads and answers from C; the pkg-config one
#      and the installed Shapes share one interpreter in either load order,
#      each answering its own widgets.
set -euo pipefail
build=$1 source=$2 work=$3 preload=$4 flags=$5 version=$6
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
fail() { echo "install_test: $*" >&2; exit 1; }

check=$here/shapes_check.tcl

# tclsh8.6 with no environment but the display and the sanitizer runtime.
bare_tclsh() {
  bash "$here/run_xvfb.sh" 60 "$preload" sh -c 'exec env -i DISPLAY="$DISPLAY" \
    ${LD_PRELOAD:+LD_PRELOAD="$LD_PRELOAD"} ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} \
    ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
    ${GALLIUM_DRIVER:+GALLIUM_DRIVER="$GALLIUM_DRIVER"} tclsh8.6 "$@"' tclsh "$@"
}

# --- 1. --prefix /usr into a staging root --------------------------------------
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install-usr.log"
usr=$stage/usr
shapes=$usr/lib/tcltk/Shapes1.0
panelhub=$usr/lib/tcltk/panelhub$version
for f in include/panelhub/panelhub.h include/panelhub/togl_v1_bridge.h \
         include/wedgefill/wedgefill.h lib/tcltk/Shapes1.0/pkgIndex.tcl \
         lib/tcltk/Shapes1.0/libshapes.so "lib/tcltk/panelhub$version/pkgIndex.tcl" \
         "lib/tcltk/panelhub$version/libpanelhub.so" share/doc/quartet/README.md \
         share/doc/quartet/LICENSE share/doc/quartet/CHANGELOG.md \
         share/doc/quartet/docs/panelhub.md share/doc/quartet/docs/vortaz.md \
         share/man/man1/vortaz.1.gz share/man/man1/optdemo.1.gz share/applications/vortaz.desktop \
         share/man/man3/panelhub.3tcl.gz share/man/man3/shapes.3tcl.gz \
         share/man/man3/togl_v1_bridge.3.gz; do
  [ -f "$usr/$f" ] || fail "$f not installed"
done
libdir=$(dirname "$(find "$usr" -name libpanelhubstub.a)")
for f in libpanelhubstub.a libwedgefill.a cmake/panelhub/panelhubConfig.cmake \
         cmake/panelhub/panelhubConfigVersion.cmake cmake/wedgefill/wedgefillConfig.cmake \
         cmake/wedgefill/wedgefillConfigVersion.cmake; do
  [ -f "$libdir/$f" ] || fail "$f not installed beside libpanelhubstub.a"
done
if grep -rlE "libTogl|/include/tcl|stub8|$build|$source" "$libdir/cmake"; then
  fail "installed CMake files name paths of this machine"
fi
sh "$here/../wedgefill/check_exports.sh" nm readelf c++filt "$libdir/libwedgefill.a"
for lib in "$shapes/libshapes.so Shapes_Init" "$panelhub/libpanelhub.so Panelhub_Init"; do
  set -- $lib
  exports=$(nm -D --defined-only "$1" | awk '{ print $3 }')
  [ "$exports" = "$2" ] || fail "$(basename "$1") exports: $exports"
done

if bare_tclsh "$check" "$stage" >"$work/unrooted.log" 2>&1 ||
   ! grep -q "can't find package Shapes" "$work/unrooted.log"; then
  fail "without the staging root: $(cat "$work/unrooted.log")"
fi
bare_tclsh "$check" "$stage" reroot
# CMake's default prefix, /usr/local, is on the default auto_path too.
DESTDIR=$work/stage-local cmake --install "$build" --prefix /usr/local >"$work/install-local.log"
bare_tclsh "$check" "$work/stage-local" reroot

# --- 2. a moved prefix and a stand-alone project -------------------------------
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
mv "$work/prefix" "$work/moved"
cmake -S "$source/examples" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/moved" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags" >"$work/configure.log"
cmake --build "$work/consumer" -j2 >"$work/build.log"
status=0
# The consumer's Shapes loads the moved prefix's panelhub package.
for dir in "$work/moved/lib/tcltk" "$work/consumer"; do
  TCLLIBPATH="$dir $work/moved/lib/tcltk" bash "$here/run_xvfb.sh" 60 "$preload" tclsh8.6 "$check" "$dir" || status=1
done
[ $status -eq 0 ] || exit $status

# --- 3. pkg-config in the staging root -----------------------------------------
pcdir=$libdir/pkgconfig
for name in wedgefill panelhub; do
  [ -f "$pcdir/$name.pc" ] || fail "$name.pc not installed in $pcdir"
  got=$(PKG_CONFIG_PATH=$pcdir pkg-config --modversion "$name")
  [ "$got" = "$version" ] || fail "pkg-config gives $name $got, not $version"
done
pc_flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs wedgefill panelhub)
for f in "-I$stage" "-L$stage"; do
  case " $pc_flags" in *" $f"*) ;; *) fail "pkg-config flags have no $f...: $pc_flags";; esac
done
# The extension loads the staging root's panelhub package.
PKG_CONFIG_PATH=$pcdir TCLLIBPATH=$usr/lib/tcltk bash "$here/pkgconfig_builds.sh" "$work/pkgconfig" \
  "$version" "$preload" "$flags"
echo "ok: pkg-config $pc_flags"

# --- 4. C extensions -------------------------------------------------------------
cat >"$work/c_ext.tcl" <<'TCL'
package require Tk
load [lindex $argv 0] Cbridge
togl .v -width 32 -height 32 -rgba true -double true
pack .v
update
puts [.v hello x]
exit 0
TCL
# shellcheck disable=SC2046,SC2086
cc $flags -shared -fPIC -Wl,--no-undefined -o "$work/libcbridge_pc.so" "$here/cbridge.c" \
  $(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs panelhub)
cmake -S "$here/c_consumer" -B "$work/c_consumer" -DCMAKE_PREFIX_PATH="$work/moved" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags" >"$work/c_configure.log"
cmake --build "$work/c_consumer" >"$work/c_build.log"
for ext in "$work/libcbridge_pc.so $usr/lib/tcltk" "$work/c_consumer/libcbridge.so $work/moved/lib/tcltk"; do
  set -- $ext
  got=$(TCLLIBPATH=$2 bash "$here/run_xvfb.sh" 60 "$preload" tclsh8.6 "$work/c_ext.tcl" "$1")
  [ "$got" = "hello x from C after 1 created" ] || fail "the C extension $1 gave: $got"
done
cat >"$work/c_and_shapes.tcl" <<'TCL'
# c_and_shapes.tcl C-LIBRARY ORDER: the C extension and Shapes, in ORDER.
lassign $argv library order
package require Tk
foreach package $order {
    if {$package eq "C"} { load $library Cbridge } else { package require Shapes }
}
togl .s -ident ShapeView -width 64 -height 48 -rgba true -double true
togl .c -width 16 -height 16 -rgba true -double true
pack .s .c
update
puts "[.s triangle 8 8 40 8 8 40] [.c hello x]"
exit 0
TCL
for order in "C Shapes" "Shapes C"; do
  got=$(TCLLIBPATH=$usr/lib/tcltk bash "$here/run_xvfb.sh" 60 "$preload" tclsh8.6 \
    "$work/c_and_shapes.tcl" "$work/libcbridge_pc.so" "$order")
  [ "$got" = "528 hello x from C after 1 created" ] ||
    fail "the C extension and Shapes, loaded $order, gave: $got"
done
echo "ok: C extensions by pkg-config and by CMake, beside Shapes in either order"
