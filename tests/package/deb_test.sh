#!/usr/bin/env bash
# deb_test.sh SOURCE WORK VERSION
# The Debian packages as scripts/debian-packages.sh makes them, in a build of
# their own below WORK (the build's compilers from CC and CXX): the six
# packages and what each depends on, lintian --pedantic on every one without
# an error or a warning, and their files unpacked together with dpkg-deb -x
# into a temporary root (nothing is installed on the machine) and used from
# there: vortaz --version with no display, the Shapes package with Tk under a
# private Xvfb, the manual pages through man with groff's warnings on, the
# desktop entry and its icon, pkg-config, the changelog. The packages stay
# in WORK/build/packages for package.fresh_root.
set -euo pipefail
source=$1 work=$2 version=$3
fail() { echo "deb_test: $*" >&2; exit 1; }
command -v lintian >/dev/null || fail "no lintian (Debian: lintian, in the group tests of scripts/install-deps.sh)"
rm -rf "$work"
mkdir -p "$work"

CMAKE_BUILD_PARALLEL_LEVEL=2 bash "$source/scripts/debian-packages.sh" "$work/build" \
  >"$work/packages.log" 2>&1 || { tail -n 30 "$work/packages.log" >&2; fail "scripts/debian-packages.sh failed"; }
packages=$work/build/packages

# package | what Depends must name | what it must not (a regex)
table="vortaz            | libglut libpulse0 libstdc++6            | tk8.6|tcl8.6|-dev
optdemo           | libstdc++6                              | tk8.6|tcl8.6|-dev|libpulse
tk-panelhub       | tk8.6 libtogl2 libx11-6                 | -dev|libpulse|libglut
libpanelhub-dev   | tk-panelhub tcl8.6-dev tk8.6-dev tcl-dev tk-dev libtogl-dev libgl-dev libopengl-dev libx11-dev | libpulse|libglut
libwedgefill-dev  |                                         | tk|tcl|libgl
panelhub-examples | tk-panelhub tk8.6 libtogl2              | -dev|libpulse"
names=$(cd "$packages" && ls ./*.deb | sed 's|^\./||; s|_.*||' | sort | tr '\n' ' ')
want=$(echo "$table" | awk '{ print $1 }' | sort | tr '\n' ' ')
[ "$names" = "$want" ] || fail "packages made: $names; want: $want"
debversion=$(dpkg-deb -f "$packages/vortaz_"*.deb Version)
case $debversion in "$version" | "$version+unreleased") ;; *) fail "package version $debversion" ;; esac
while IFS='|' read -r name needs shunned; do
  name=$(echo "$name" | xargs) shunned=$(echo "$shunned" | xargs)
  deb=$packages/${name}_${debversion}_$(dpkg --print-architecture).deb
  [ -f "$deb" ] || fail "no $deb"
  depends=$(dpkg-deb -f "$deb" Depends)
  for needed in $needs; do
    case ", $depends" in *", $needed"*) ;; *) fail "$name: Depends lacks $needed: $depends" ;; esac
  done
  if [ -n "$shunned" ] && echo "$depends" | tr ',' '\n' | grep -Eq -- "$shunned"; then
    fail "$name: Depends names one of $shunned: $depends"
  fi
  # Only the development packages hold headers, archives, CMake and pkg-config files.
  case $name in *-dev) ;; *)
    if dpkg-deb -c "$deb" | grep -E '/usr/include/|\.a$|/cmake/|/pkgconfig/'; then
      fail "$name holds development files"
    fi ;;
  esac
done <<<"$table"
case $(dpkg-deb -f "$packages/vortaz_$debversion"_*.deb Recommends) in
  *pulseaudio*pipewire-pulse*) ;; *) fail "vortaz recommends no sound server" ;;
esac
dpkg-deb -f "$packages/libpanelhub-dev_$debversion"_*.deb Depends |
  grep -q "tk-panelhub (= $debversion)" || fail "libpanelhub-dev does not need its own tk-panelhub"

# Lintian as Debian runs it on an upload, every tag shown; an error or a
# warning fails.
lintian --pedantic --display-info --tag-display-limit 0 --fail-on error,warning \
  "$packages"/*.deb >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian"; }
sed -n '/^[EWIPX]: /p' "$work/lintian.log"

root=$work/root
for deb in "$packages"/*.deb; do dpkg-deb -x "$deb" "$root"; done
usr=$root/usr

got=$(env -u DISPLAY "$usr/bin/vortaz" --version)
[ "$got" = "vortaz (quartet) $version" ] || fail "vortaz --version: $got"
# The whole output: a reader that stops early would end optdemo by SIGPIPE.
got=$("$usr/bin/optdemo" -v)
[ "${got%%$'\n'*}" = "Setting Verbose Mode" ] || fail "optdemo -v: $got"

# tclsh's own auto_path, read inside the unpacked root, finds Shapes there.
env -u TCLLIBPATH GALLIUM_DRIVER=softpipe bash "$source/tests/panelhub/run_xvfb.sh" 60 "" \
  tclsh8.6 "$source/tests/panelhub/shapes_check.tcl" "$root" reroot || fail "Shapes from the package"

man=$usr/share/man
for page in man1/vortaz.1 man1/optdemo.1 man3/panelhub.3tcl man3/shapes.3tcl; do
  [ -f "$man/$page.gz" ] || fail "no $page.gz"
  name=$(basename "$page")
  mkdir -p "$work/man"
  gzip -dc "$man/$page.gz" >"$work/man/$name"
  bash "$source/tests/man_page.sh" "$work/man/$name" "${name%%.*}"
done
desktop=$usr/share/applications/vortaz.desktop
desktop-file-validate "$desktop"
grep -qx Terminal=true "$desktop" || fail "the desktop entry needs a terminal"
icon=$(sed -n 's/^Icon=//p' "$desktop")
case $(file -b "$usr/share/icons/hicolor/48x48/apps/$icon.png") in
  "PNG image data, 48 x 48,"*) ;; *) fail "no 48 x 48 PNG icon $icon" ;;
esac
grep -q "<svg" "$usr/share/icons/hicolor/scalable/apps/$icon.svg" || fail "no SVG icon $icon"

# The pkg-config files are where a cross build's pkg-config looks: the
# architecture's own folder.
pcdir=$usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/pkgconfig
for name in panelhub wedgefill; do
  got=$(PKG_CONFIG_PATH=$pcdir pkg-config --modversion "$name")
  [ "$got" = "$version" ] || fail "pkg-config $name in $pcdir: $got"
done

for name in $want; do
  doc=$usr/share/doc/$name
  [ -f "$doc/copyright" ] || fail "$name has no copyright"
  gzip -dc "$doc/changelog.gz" >"$work/changelog"
  got=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
  [ "$got" = "$debversion" ] || fail "$name: changelog.gz is of $got, not $debversion"
done
for f in vortaz/README.md vortaz/docs/vortaz.md libpanelhub-dev/panelhub.md libwedgefill-dev/wedgefill.md; do
  [ -f "$usr/share/doc/$f" ] || fail "share/doc/$f missing"
done
echo "ok: $(cd "$packages" && echo ./*.deb)"
