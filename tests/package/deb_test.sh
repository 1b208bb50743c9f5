#!/usr/bin/env bash
# deb_test.sh BUILD SOURCE WORK VERSION
# The Debian package as a user gets it: `cpack -G DEB` from the build tree,
# unpacked with dpkg-deb -x into a temporary root (nothing is installed on
# the machine), and run from there: vortaz --version with no display, the
# Shapes package with Tk under a private Xvfb, the manual pages through man
# with groff's warnings on, the desktop entry, pkg-config, the documents.
set -euo pipefail
build=$1 source=$2 work=$3 version=$4
fail() { echo "deb_test: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"

(cd "$build" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(find "$work/cpack" -maxdepth 1 -name '*.deb')
[ "$(echo "$deb" | wc -l)" = 1 ] && [ -f "$deb" ] || fail "cpack made no single .deb: $deb"
[ "$(dpkg-deb -f "$deb" Package)" = quartet ] || fail "package name $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libglut libpulse0 libtogl tk8.6 libstdc++6; do
  case $depends in *"$needed"*) ;; *) fail "Depends lacks $needed: $depends";; esac
done

root=$work/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr

got=$(env -u DISPLAY "$usr/bin/vortaz" --version)
[ "$got" = "vortaz (quartet) $version" ] || fail "vortaz --version: $got"
# The whole output: a reader that stops early would end optdemo by SIGPIPE.
got=$("$usr/bin/optdemo" -v)
[ "${got%%$'\n'*}" = "Setting Verbose Mode" ] || fail "optdemo -v: $got"

# tclsh's own auto_path, read inside the unpacked root, finds Shapes there.
env -u TCLLIBPATH GALLIUM_DRIVER=softpipe bash "$source/tests/panelhub/run_xvfb.sh" 60 "" \
  tclsh8.6 "$source/tests/panelhub/shapes_check.tcl" "$root" reroot || fail "Shapes from the package"

for page in man1/vortaz.1 man1/optdemo.1 mann/panelhub.n mann/shapes.n; do
  name=$(basename "$page")
  bash "$source/tests/man_page.sh" "$usr/share/man/$page" "${name%.*}"
done
desktop-file-validate "$usr/share/applications/vortaz.desktop"
grep -qx Terminal=true "$usr/share/applications/vortaz.desktop" || fail "the desktop entry needs no terminal"

pcdir=$(dirname "$(find "$usr" -name panelhub.pc)")
for name in panelhub wedgefill; do
  got=$(PKG_CONFIG_PATH=$pcdir pkg-config --modversion "$name")
  [ "$got" = "$version" ] || fail "pkg-config $name: $got"
done

doc=$usr/share/doc/quartet
for f in README.md LICENSE CHANGELOG.md docs/vortaz.md docs/panelhub.md docs/wedgefill.md; do
  [ -f "$doc/$f" ] || fail "share/doc/quartet/$f missing"
done
grep -q "^## $version " "$doc/CHANGELOG.md" || fail "CHANGELOG.md has no entry for $version"
grep -q "^MIT License" "$doc/LICENSE" || fail "LICENSE is not the MIT licence"
echo "ok: $deb"
