#!/usr/bin/env bash
# changelog.sh CHANGELOG.md SOURCE VERSION MAINTAINER DATE
# The Debian changelog (debian/changelog's format, for changelog.gz) of the
# project's CHANGELOG.md: one entry per version, newest first, each item of
# the Markdown list an item of the entry, re-wrapped to 80 columns without
# its Markdown marks. The Unreleased part, when it lists anything, is the
# entry of VERSION in the distribution UNRELEASED, dated DATE (YYYY-MM-DD);
# a released version is dated by its heading, "## 0.1.0 (2027-01-02)".
set -euo pipefail
changelog=$1 source=$2 version=$3 maintainer=$4 today=$5

# Sections as lines of "@ VERSION DISTRIBUTION DATE", then one line per item.
awk -v version="$version" -v today="$today" '
  function flush() { if (item != "") { gsub(/\*\*|`/, "", item); print item; item = "" } }
  /^## / {
    flush(); in_section = 1
    if ($2 == "Unreleased") { pending = 1; next }
    date = $3; gsub(/[()]/, "", date)
    print "@ " $2 " unstable " date; pending = 0; next
  }
  !in_section { next }
  /^- / {
    flush()
    if (pending) { print "@ " version " UNRELEASED " today; pending = 0 }
    item = substr($0, 3); next
  }
  /^  [^ ]/ && item != "" { sub(/^ +/, " "); item = item $0; next }
  /^$/ { flush(); next }
  {
    # A paragraph of a released version (its summary) is an item too.
    flush()
    if (pending) next
    item = $0
  }
  END { flush() }
' "$changelog" | {
  first=1
  while IFS= read -r line; do
    if [ "${line:0:2}" = "@ " ]; then
      read -r _ v dist date <<<"$line"
      [ $first = 1 ] || printf '\n -- %s  %s\n\n' "$maintainer" "$stamp"
      first=0
      stamp=$(LC_ALL=C date -u -R -d "$date")
      printf '%s (%s) %s; urgency=medium\n\n' "$source" "$v" "$dist"
    else
      printf '%s\n' "$line" | fold -s -w 74 | sed -e 's/ *$//' -e '1s/^/  * /' -e '2,$s/^/    /'
    fi
  done
  [ $first = 1 ] || printf '\n -- %s  %s\n' "$maintainer" "$stamp"
}
