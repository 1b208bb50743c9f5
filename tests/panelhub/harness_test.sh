#!/usr/bin/env bash
# harness_test.sh PRELOAD TCLSH
# The Tcl test files report through their exit status only, so this checks
# that status: a passing file exits 0, and a failed assertion, an error
# outside any test, a background error and a crash of the interpreter each
# give a status that CTest counts as a failure.
set -u
preload=$1 tclsh=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name, expected status ("0", "1", or "crash": any other failure than the
# watchdog's; under ASan a crash ends with ASan's status, not the signal's),
# body after common.tcl
cases=(
  pass    0      'test h-1 {} -body {expr 1} -result 1'
  assert  1      'test h-1 {} -body {expr 1} -result 2'
  error   1      'error "outside any test"'
  bgerror 1      'test h-1 {} -body {after 0 {error late}; update; expr 1} -result 1'
  crash   crash  'test h-1 {} -body {exec kill -SEGV [pid]} -result {}'
)
status=0
for ((i = 0; i < ${#cases[@]}; i += 3)); do
  name=${cases[i]} expected=${cases[i+1]} body=${cases[i+2]}
  printf 'source %s\n%s\nfinish\n' "$here/common.tcl" "$body" >"$work/$name.test"
  bash "$here/run_xvfb.sh" 30 "$preload" "$tclsh" "$work/$name.test" >"$work/$name.log" 2>&1
  got=$?
  case $expected in
    crash) ok=$((got != 0 && got != 124)) ;;
    *) ok=$((got == expected)) ;;
  esac
  if [ "$ok" -eq 1 ]; then
    echo "harness: $name exited $got as expected"
  else
    echo "harness: $name exited $got, expected $expected" >&2
    cat "$work/$name.log" >&2
    status=1
  fi
done
exit $status
