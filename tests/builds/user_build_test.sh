#!/usr/bin/env bash
# A user's build without GoogleTest and Google Benchmark: with
# -DBUILD_TESTING=OFF it configures, says that the benchmarks are left out,
# and builds every deliverable; with the tests on, configuring fails and
# says what is missing.
#   user_build_test.sh SOURCE_DIR WORK_DIR C_COMPILER CXX_COMPILER
set -euo pipefail
src=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
without=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
         -DCMAKE_C_COMPILER="$3" -DCMAKE_CXX_COMPILER="$4" --no-warn-unused-cli)
fail() { echo "$*" >&2; exit 1; }

cmake -S "$src" -B "$work/user" -DBUILD_TESTING=OFF "${without[@]}" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "the build without the tests did not configure"; }
grep -q "Benchmarks not built" "$work/configure.log" || fail "no message that the benchmarks are left out"
cmake --build "$work/user" -j 2 >"$work/build.log" 2>&1 ||
  { tail -n 30 "$work/build.log" >&2; fail "the build without the tests failed"; }
# The programs, the libraries and the Tcl packages, wherever the build puts them.
for f in vortaz optdemo libwedgefill.a libpanelhubstub.a libpanelhub.so libshapes.so; do
  [ -n "$(find "$work/user" -type f -name "$f" -print -quit)" ] || fail "the deliverable $f was not built"
done
[ ! -e "$work/user/bench" ] && [ ! -e "$work/user/tests/vortaz/scene" ] ||
  fail "benchmarks or tests were configured without their frameworks"

if cmake -S "$src" -B "$work/tests" "${without[@]}" >"$work/tests.log" 2>&1; then
  fail "the tests configured without GoogleTest"
fi
grep -q "BUILD_TESTING=OFF" "$work/tests.log" || { cat "$work/tests.log" >&2; fail "the error does not say how to build without the tests"; }
echo "built every deliverable without GoogleTest and Google Benchmark"
