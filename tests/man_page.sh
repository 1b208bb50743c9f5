#!/usr/bin/env bash
# man_page.sh PAGE NAME: man renders PAGE without a warning from groff, and
# the page opens with the name line of NAME.
set -euo pipefail
page=$1 name=$2
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
MANWIDTH=80 man --warnings -l "$page" >"$out" 2>"$err"
if [ -s "$err" ]; then
  echo "man_page: $page:" >&2
  cat "$err" >&2
  exit 1
fi
grep -q "^ *$name - " "$out" || { echo "man_page: $page has no NAME line for $name" >&2; exit 1; }
