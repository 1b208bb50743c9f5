#!/usr/bin/env bash
# fresh_root_test.sh SOURCE WORK PACKAGES CACHE VERSION
# The Debian packages (the .deb files in PACKAGES) as a user gets them: a
# fresh minimal root of this machine's own Debian release (debootstrap
# --variant=minbase from the mirror the machine's apt uses; made once and
# kept in CACHE with the .deb files apt fetched), `apt-get install` of every
# package there, with a compiler, pkg-config, CMake, Xvfb and man, nothing
# else.
# Then, as a normal user of that root:
#   vortaz --version and man -w vortaz (and panelhub's page in 3tcl);
#   package require panelhub, and the Shapes demo's screenshot under Xvfb
#   (tests/panelhub/demo_screenshot.sh on the installed demo);
#   a wedgefill program and a panelhub extension built with nothing but
#   pkg-config's flags (tests/panelhub/pkgconfig_builds.sh), and the Shapes
#   example's sources as panelhub-examples holds them built with CMake
#   (find_package) and loaded: what the development packages' Depends bring
#   is all they get.
# Exits 77, which CTest counts as skipped, when this machine cannot make a
# fresh root (not root, no debootstrap, no release name, debootstrap or the
# mirror failing), and says why.
set -euo pipefail
source=$1 work=$2 packages=$3 cache=$4 version=$5
skip() { echo "fresh_root: SKIPPED, no fresh root: $*" >&2; exit 77; }
fail() { echo "fresh_root: $*" >&2; exit 1; }
start=$(date +%s)
took() { echo "fresh_root: $1 after $(($(date +%s) - start)) s"; }

[ "$(id -u)" -eq 0 ] || skip "not root (debootstrap and chroot need it)"
command -v debootstrap >/dev/null || skip "no debootstrap (Debian: debootstrap)"
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$suite" ] || skip "/etc/os-release names no release"
mirror=$(bash "$source/scripts/debian-mirror.sh")
ls "$packages"/*.deb >/dev/null 2>&1 || fail "no packages in $packages"

root=$work/root
# Nothing below the root is removed while anything is mounted there.
mounts_below() { awk -v r="$root/" 'index($2, r) == 1 { print $2 }' /proc/mounts | sort -r; }
unmount() {
  local m
  for m in $(mounts_below); do umount -l "$m" 2>/dev/null || true; done
  [ -z "$(mounts_below)" ] || fail "still mounted below $root: $(mounts_below)"
}
unmount
rm -rf "$work"
mkdir -p "$work" "$cache"

base=$cache/$suite
(
  flock 9
  if [ ! -x "$base/bin/bash" ]; then
    rm -rf "$base.new"
    debootstrap --variant=minbase "$suite" "$base.new" "$mirror" >"$cache/$suite-debootstrap.log" 2>&1 ||
      { rm -rf "$base.new"; exit 1; }
    mv "$base.new" "$base"
  fi
) 9>"$cache/$suite.lock" ||
  skip "debootstrap --variant=minbase $suite $mirror failed (see $cache/$suite-debootstrap.log)"
took "a minimal $suite root in $base"

trap unmount EXIT
cp -a "$base" "$root"
# The machine's own apt sources (its updates and security suites too) when
# it has them in deb822 form, as the CI's root does.
if ls /etc/apt/sources.list.d/*.sources >/dev/null 2>&1; then
  cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/"
  rm -f "$root/etc/apt/sources.list"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mkdir -p "$cache/$suite-archives/partial" "$root/tmp/packages" "$root/tmp/check/examples"
cp "$packages"/*.deb "$root/tmp/packages/"
cp "$source"/tests/panelhub/{run_xvfb.sh,demo_screenshot.sh,pkgconfig_builds.sh,pkgconfig_fill.cpp,pkgconfig_widget.cpp,shapes_check.tcl} \
  "$root/tmp/check/"
# demo_screenshot.sh runs SOURCE/examples/demo.tcl: here, the installed demo.
ln -s /usr/lib/tcltk/Shapes1.0/demo.tcl "$root/tmp/check/examples/demo.tcl"
chmod -R a+rX "$root/tmp/check" "$root/tmp/packages"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --bind "$cache/$suite-archives" "$root/var/cache/apt/archives"

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb DEBIAN_FRONTEND=noninteractive \
    PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"
}
in_root apt-get update --error-on=any >"$work/apt-update.log" 2>&1 ||
  { cat "$work/apt-update.log" >&2; skip "apt-get update from the mirror failed"; }
# What a user of each package adds: a compiler, pkg-config and CMake for
# the development packages, Xvfb for a display, man for the pages.
debs=()
for deb in "$root"/tmp/packages/*.deb; do debs+=("/tmp/packages/${deb##*/}"); done
if ! in_root apt-get install -y "${debs[@]}" g++ pkg-config cmake xvfb man-db \
     >"$work/apt-install.log" 2>&1; then
  tail -n 40 "$work/apt-install.log" >&2
  fail "apt-get install of the packages failed"
fi
took "$(grep -c '^Setting up ' "$work/apt-install.log") packages installed"

in_root useradd --create-home --shell /bin/bash listener
as_user() {
  chroot --userspec=listener:listener "$root" /usr/bin/env -i HOME=/home/listener USER=listener \
    LOGNAME=listener TERM=dumb PATH=/usr/bin:/bin "$@"
}

got=$(as_user vortaz --version)
[ "$got" = "vortaz (quartet) $version" ] || fail "vortaz --version: $got"
got=$(as_user man -w vortaz)
[ "$got" = /usr/share/man/man1/vortaz.1.gz ] || fail "man -w vortaz: $got"
got=$(as_user man -w 3tcl panelhub)
[ "$got" = /usr/share/man/man3/panelhub.3tcl.gz ] || fail "man -w 3tcl panelhub: $got"

printf 'package require Tk\nputs [package require panelhub]\nexit 0\n' >"$root/tmp/check/require.tcl"
got=$(as_user bash /tmp/check/run_xvfb.sh 60 "" tclsh8.6 /tmp/check/require.tcl)
[ "$got" = "$version" ] || fail "package require panelhub: $got"
as_user bash /tmp/check/demo_screenshot.sh /tmp/check /home/listener/screenshot "" wish8.6 tclsh8.6 ||
  fail "the Shapes demo's screenshot"
as_user bash /tmp/check/pkgconfig_builds.sh /home/listener/builds "$version" "" "" ||
  fail "the builds against the development packages"
example=/usr/share/doc/panelhub-examples/examples
shapes=/home/listener/shapes
as_user cmake -S "$example" -B "$shapes" >"$work/shapes.log" 2>&1 &&
  as_user cmake --build "$shapes" >>"$work/shapes.log" 2>&1 ||
  { cat "$work/shapes.log" >&2; fail "the Shapes example's sources did not build with CMake"; }
# Its own Shapes, ahead of the installed one on the auto_path.
as_user env TCLLIBPATH="$shapes" bash /tmp/check/run_xvfb.sh 60 "" tclsh8.6 \
  /tmp/check/shapes_check.tcl "$shapes" || fail "the Shapes example built from its sources"
took "checked as a normal user"

unmount
trap - EXIT
rm -rf "$root"
echo "ok: installed with apt in a fresh $suite root and used as a normal user"
