#!/usr/bin/env bash
# Makes the project's Debian packages for the Debian release it runs on:
#   scripts/debian-packages.sh [BUILD_DIR]      (default build/debian)
# The .deb files land in BUILD_DIR/packages/. A release build of its own in
# BUILD_DIR, with the flags dpkg-buildflags gives a Debian package (every
# hardening feature: bind-now, fortify, stack protector, relro, PIE),
# installed under /usr with the Debian layout (QUARTET_DEBIAN_PACKAGES), then
# packed by `cpack -G DEB`. Needs the groups build, vortaz and panelhub of
# scripts/install-deps.sh, and dpkg-dev and file of the group tests.
# CC and CXX choose the compilers; CMAKE_BUILD_PARALLEL_LEVEL the build's jobs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/debian}
mkdir -p "$build"
build=$(cd "$build" && pwd)

# As debhelper's cmake build does: the preprocessor flags join the
# compilers' (CMake reads CFLAGS, CXXFLAGS and LDFLAGS, not CPPFLAGS).
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS" LDFLAGS
# Flags are read at the first configure only: a tree of another build starts over.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qx "QUARTET_DEBIAN_PACKAGES:BOOL=ON" "$build/CMakeCache.txt"; then
  echo "debian-packages: $build is not a packaging build" >&2
  exit 2
fi
rm -f "$build/CMakeCache.txt"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUARTET_DEBIAN_PACKAGES=ON -DBUILD_TESTING=OFF -DQUARTET_BENCH=OFF >"$build/configure.log" ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB -B "$build/cpack" >"$build/cpack.log") ||
  { cat "$build/cpack.log" >&2; exit 1; }
mkdir -p "$build/packages"
mv "$build"/cpack/*.deb "$build/packages/"
ls "$build"/packages/*.deb
