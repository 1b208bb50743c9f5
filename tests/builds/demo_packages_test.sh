#!/usr/bin/env bash
# The demo installs only the groups build and vortaz of install-deps.sh (and
# a sound server and Xvfb to run headless). Builds what the demo builds, as
# the demo configures it, without GoogleTest and Google Benchmark, and checks
# that every file the build read (headers, libraries, compiler and tools)
# belongs to one of those packages or to a package they depend on.
#   demo_packages_test.sh SOURCE_DIR WORK_DIR C_COMPILER CXX_COMPILER
set -euo pipefail
src=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
build=$work/build
cmake --no-warn-unused-cli -G "Unix Makefiles" -S "$src" -B "$build" -C "$src/cmake/demo.cmake" \
  -DCMAKE_C_COMPILER="$3" -DCMAKE_CXX_COMPILER="$4" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/configure.log"
cmake --build "$build" -j 2 --target vortaz vortaz_window_tool vortaz_tune >"$work/build.log"

# Every file outside the source and build trees that the compiler read or
# the linker was given, and the programs that ran.
{
  find "$build" -name '*.o.d' -exec cat {} + | tr ' \\' '\n\n' | grep '^/' || true
  find "$build" -name link.txt -exec cat {} + | tr ' ' '\n' | grep -E '^/.*\.(so|a)$' || true
  for lib in $(find "$build" -name link.txt -exec cat {} + | tr ' ' '\n' | sed -n 's/^-l//p' | sort -u); do
    "$4" -print-file-name="lib$lib.so"
  done
  sed -n 's/^\(CMAKE_COMMAND\|CMAKE_MAKE_PROGRAM\|CMAKE_C_COMPILER\|CMAKE_CXX_COMPILER\|CMAKE_AR\|CMAKE_LINKER\|PKG_CONFIG_EXECUTABLE\):[A-Z]*=//p' "$build/CMakeCache.txt"
} | grep -v -e "^$src/" -e "^$build/" | while read -r f; do realpath -m -s "$f"; done | sort -u >"$work/files"
[ -s "$work/files" ] || { echo "no files read by the build were found" >&2; exit 1; }

# The package of a file, as dpkg knows it: its path, or the path its
# symlinks resolve to, on either side of the merged /usr.
owner() {
  local p
  for p in "$1" "$(realpath -m "$1")"; do
    for q in "$p" "${p#/usr}" "/usr$p"; do
      dpkg-query -S "$q" 2>/dev/null | sed -n '1s/: .*//p' | tr ',' '\n' | sed 's/^ *//; s/:.*//' && return 0
    done
  done
  return 1
}

mapfile -t packages < <(bash "$src/scripts/install-deps.sh" --list build vortaz)
# Those packages and everything they depend on, as installed here.
apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
  --no-breaks --no-replaces --no-enhances "${packages[@]}" 2>/dev/null |
  grep -v '^ ' | sed 's/^<\(.*\)>$/\1/; s/:.*//' | sort -u >"$work/closure"

# One query for all, then the rest one by one.
declare -A owner_of
while IFS= read -r line; do
  owner_of[${line#*: }]=$(echo "${line%%: *}" | sed 's/,.*//; s/:.*//')
done < <(xargs dpkg-query -S <"$work/files" 2>/dev/null || true)

status=0
while read -r f; do
  pkg=${owner_of[$f]:-}
  if [ -z "$pkg" ] && ! pkg=$(owner "$f") || [ -z "$pkg" ]; then
    echo "no package owns $f" >&2
    status=1
    continue
  fi
  if ! grep -qxF "$pkg" "$work/closure"; then
    echo "$f is in $pkg, which the demo does not install (scripts/install-deps.sh, groups build and vortaz)" >&2
    status=1
  fi
done <"$work/files"
if [ $status = 0 ]; then
  echo "$(wc -l <"$work/files") files read by the demo's build, all in the groups build and vortaz or their dependencies"
fi
exit $status
