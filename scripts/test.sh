#!/usr/bin/env bash
# The test command: installs the dependencies, then builds the project and
# runs every test, in a normal build and in sanitizer builds.
#   normal   all tests
#   address  AddressSanitizer + UndefinedBehaviorSanitizer, all tests not
#            labelled no-sanitize
#   thread   ThreadSanitizer, the tests labelled threads
#   fuzz     clang with libFuzzer, the tests labelled fuzz (bounded runs)
#   wine     vortaz.exe cross-built with MinGW-w64 (scripts/windows.sh): its
#            unit tests under Wine, and the tests labelled wine of the
#            normal build (vortaz.exe end to end under Wine)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/install-deps.sh

jobs=$(nproc)
# stage NAME "TARGETS" CMAKE-ARGS...: configure build/NAME and build TARGETS
# (all when empty).
stage() {
  local name=$1 targets=$2; shift 2
  echo "=== test.sh: $name build"
  cmake -S . -B "build/$name" "$@" >/dev/null
  cmake --build "build/$name" -j "$jobs" ${targets:+--target $targets}
}

# Targets whose tests carry the labels threads and fuzz.
thread_targets="fsound_pulse_test fsound_fault_test fsound_nosound_test fsound_exit_test fsound_stall_test capture_real_layer_test"
fuzz_targets="wedgefill_fuzz"

# Built first, so that the normal build knows the program its Wine tests
# run; those run in the wine stage.
echo "=== test.sh: windows build"
QUARTET_JOBS=$jobs QUARTET_WINDOWS_CMAKE_ARGS=-DBUILD_TESTING=ON bash scripts/windows.sh build/windows
windows_program=$top/build/windows/vortaz/vortaz.exe

stage normal "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORTAZ_WINDOWS_PROGRAM="$windows_program"
ctest --test-dir build/normal --output-on-failure -j "$jobs" -LE wine

# Many users build with Ninja, which is stricter about the build graph than
# Make: configure with it and build what has generated files.
stage ninja "panelhub_package shapes" -G Ninja -DBUILD_TESTING=OFF -DQUARTET_BENCH=OFF

stage address "" -DQUARTET_SANITIZE=address -DQUARTET_BENCH=OFF
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/address --output-on-failure -j "$jobs" -LE no-sanitize

if [ -n "$thread_targets" ]; then
  stage thread "$thread_targets" -DQUARTET_SANITIZE=thread -DQUARTET_BENCH=OFF
  TSAN_OPTIONS=halt_on_error=1 \
    ctest --test-dir build/thread --output-on-failure -j "$jobs" -L threads
fi

if [ -n "$fuzz_targets" ]; then
  stage fuzz "$fuzz_targets" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQUARTET_FUZZ=ON -DQUARTET_BENCH=OFF
  ctest --test-dir build/fuzz --output-on-failure -j "$jobs" -L fuzz
fi

echo "=== test.sh: wine stage"
# Each build's tests run in a Wine prefix of that build tree; whatever Wine
# still runs there afterwards is stopped, that prefix's and no other.
stop_wine() {
  bash scripts/wine.sh build/windows/wine-prefix --stop
  bash scripts/wine.sh build/normal/tests/vortaz/end_to_end/wine-prefix --stop
}
trap stop_wine EXIT
bash scripts/wine.sh build/windows/wine-prefix --serve
ctest --test-dir build/windows --output-on-failure -j "$jobs" -L wine
ctest --test-dir build/normal --output-on-failure -L wine
stop_wine
trap - EXIT

echo "=== test.sh: all stages passed"
