#!/usr/bin/env bash
# Cross-builds the static vortaz.exe for 64-bit Windows with MinGW-w64 and
# packs it with its README into vortaz-windows-x86_64.zip.
#
#   scripts/windows.sh [BUILD_DIR]     (default build/windows)
#
# The Windows dependencies are built first by scripts/windows-deps.sh
# (into build/windows-deps). The program must need no DLL beyond those
# Windows ships; the script fails if it does. Extra CMake arguments can be
# given in QUARTET_WINDOWS_CMAKE_ARGS (the test command turns the tests on).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/windows}
mkdir -p "$build"
build=$(cd "$build" && pwd)
deps=$top/build/windows-deps
jobs=${QUARTET_JOBS:-$(nproc)}

bash "$top/scripts/windows-deps.sh" "$deps"

# shellcheck disable=SC2086
cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
  -DQUARTET_WINDOWS_DEPS="$deps/prefix" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF ${QUARTET_WINDOWS_CMAKE_ARGS:-} >/dev/null
# The tests' discovery runs them under Wine during the build.
wine_prefix=$build/wine-prefix
trap 'bash "$top/scripts/wine.sh" "$wine_prefix" --stop' EXIT
bash "$top/scripts/wine.sh" "$wine_prefix" --serve
cmake --build "$build" -j "$jobs"
bash "$top/scripts/wine.sh" "$wine_prefix" --stop
trap - EXIT

exe=$build/vortaz/vortaz.exe
# DLLs every 64-bit Windows has in its system directory.
system_dlls='^(kernel32|user32|gdi32|advapi32|msvcrt|opengl32|glu32|winmm|dsound|ole32|oleaut32|shell32)\.dll$'
bad=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' |
  tr 'A-Z' 'a-z' | grep -Ev "$system_dlls" || true)
if [ -n "$bad" ]; then
  echo "windows.sh: vortaz.exe needs DLLs Windows does not ship: $bad" >&2
  exit 1
fi

zipfile=$build/vortaz-windows-x86_64.zip
stage=$build/package
rm -rf "$stage" "$zipfile"
mkdir -p "$stage"
cp "$exe" "$stage/vortaz.exe"
x86_64-w64-mingw32-strip "$stage/vortaz.exe"
cp "$top/vortaz/windows/README.txt" "$stage/README.txt"
(cd "$stage" && zip -q -X "$zipfile" vortaz.exe && zip -q -X -l "$zipfile" README.txt)
echo "windows.sh: $zipfile"
