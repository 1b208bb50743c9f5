#!/usr/bin/env bash
# Cross-builds the Windows dependencies of vortaz into a prefix of the build
# tree, static, with MinGW-w64:
#   freeglut and KissFFT from Debian's source packages (apt-get source, with
#   apt pointed at a private list of deb-src entries and private state and
#   cache directories: the machine's apt sources stay as they are), and
#   GoogleTest from Debian's /usr/src/googletest.
#
#   scripts/windows-deps.sh [DIR]     (default build/windows-deps)
#
# Leaves DIR/prefix with include/, lib/ and lib/pkgconfig/. Idempotent: a
# dependency already in the prefix is not built again.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build/windows-deps}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
prefix=$dir/prefix
toolchain=$top/cmake/mingw-w64-x86_64.cmake
jobs=${QUARTET_JOBS:-$(nproc)}

# Same addresses, suites and components as the machine's deb entries.
apt_sources() {
  local f=/etc/apt/sources.list.d/debian.sources
  if [ -f "$f" ]; then
    awk '/^Types:/ {t=$0} /^URIs:/ {u=$2} /^Suites:/ {$1=""; s=$0}
         /^Components:/ {$1=""; c=$0}
         /^Signed-By:/ {k=$2}
         /^$/ {if (t ~ /deb/ && u != "") print u "|" s "|" c "|" k; u=""}
         END {if (t ~ /deb/ && u != "") print u "|" s "|" c "|" k}' "$f" |
      while IFS='|' read -r uri suites comps key; do
        for suite in $suites; do
          echo "deb-src [signed-by=${key:-/usr/share/keyrings/debian-archive-keyring.gpg}] $uri $suite$comps"
        done
      done
  fi
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list
  fi
}

apt_opts=()
fetch_sources() {
  local apt=$dir/apt
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts"
  apt_sources | sort -u >"$apt/sources.list"
  [ -s "$apt/sources.list" ] || { echo "windows-deps: no Debian deb entries to mirror" >&2; exit 1; }
  apt_opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache")
  [ "$(id -u)" -ne 0 ] || apt_opts+=(-o APT::Sandbox::User=root)
  apt-get "${apt_opts[@]}" -qq update
}

# source_dir PACKAGE: the unpacked source of PACKAGE under DIR/src.
source_dir() {
  find "$dir/src" -maxdepth 1 -type d -name "$1-[0-9]*" 2>/dev/null | head -n 1
}

fetch() {
  local pkg=$1
  [ -n "$(source_dir "$pkg")" ] && return 0
  [ ${#apt_opts[@]} -gt 0 ] || fetch_sources
  mkdir -p "$dir/src"
  (cd "$dir/src" && apt-get "${apt_opts[@]}" -qq source "$pkg" >/dev/null)
  [ -n "$(source_dir "$pkg")" ] || { echo "windows-deps: no source of $pkg" >&2; exit 1; }
}

# cross NAME SOURCE CMAKE-ARGS...: configure, build and install into prefix.
cross() {
  local name=$1 src=$2; shift 2
  local log=$dir/build/$name.log
  mkdir -p "$dir/build"
  echo "windows-deps: building $name"
  cmake -S "$src" -B "$dir/build/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_INCLUDEDIR=include \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$log" 2>&1 &&
    cmake --build "$dir/build/$name" -j "$jobs" >>"$log" 2>&1 &&
    cmake --install "$dir/build/$name" >>"$log" 2>&1 ||
    { tail -n 30 "$log" >&2; echo "windows-deps: $name failed; see $log" >&2; exit 1; }
}

if [ ! -f "$prefix/lib/libfreeglut_static.a" ]; then
  fetch freeglut
  cross freeglut "$(source_dir freeglut)" -DFREEGLUT_BUILD_SHARED_LIBS=OFF \
    -DFREEGLUT_BUILD_STATIC_LIBS=ON -DFREEGLUT_BUILD_DEMOS=OFF -DFREEGLUT_REPLACE_GLUT=OFF
fi

if [ ! -f "$prefix/lib/pkgconfig/kissfft-float.pc" ]; then
  fetch kissfft
  cross kissfft "$(source_dir kissfft)" -DKISSFFT_STATIC=ON -DKISSFFT_DATATYPE=float \
    -DKISSFFT_TEST=OFF -DKISSFFT_TOOLS=OFF -DKISSFFT_PKGCONFIG=ON -DKISSFFT_OPENMP=OFF
fi

if [ ! -f "$prefix/lib/libgtest.a" ]; then
  cross googletest /usr/src/googletest -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
fi

echo "windows-deps: ready in $prefix"
