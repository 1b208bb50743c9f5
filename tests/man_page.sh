#!/usr/bin/env bash
# man_page.sh PAGE NAME: PAGE formats without a single groff warning
# (groff -ww, every kind of warning, as the Tcl pages' check), man renders
# it without one either, and the page opens with the name line of NAME.
set -euo pipefail
page=$1 name=$2
[ -f "$page" ] || { echo "man_page: no $page" >&2; exit 1; }
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
groff -man -ww -z "$page" 2>"$err" || echo "groff failed" >>"$err"
MANWIDTH=80 man --warnings -l "$page" >"$out" 2>>"$err" || echo "man failed" >>"$err"
if [ -s "$err" ]; then
  echo "man_page: $page:" >&2
  cat "$err" >&2
  exit 1
fi
grep -q "^ *$name - " "$out" || { echo "man_page: $page has no NAME line for $name" >&2; exit 1; }
