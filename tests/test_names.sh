#!/usr/bin/env bash
# test_names.sh BUILD: the names CTest lists for BUILD carry no value that
# gtest prints after a parameterised case ("  # GetParam() = ..."), whose
# bytes change from build to build and defeat -R filters and comparisons.
set -euo pipefail
names=$(ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || { echo "test_names: ctest lists no test in $1" >&2; exit 1; }
if bad=$(grep -E '#|GetParam|byte object' <<<"$names"); then
  echo "test_names: names with a printed value:" >&2
  echo "$bad" >&2
  exit 1
fi
