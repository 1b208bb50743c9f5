#!/usr/bin/env bash
# capture_race.sh PREFIX PROBE.exe COUNT: fsound_capture_race_probe under Wine
# in PREFIX, on a private sound server whose default sink is kept playing
# (zeros), so that its monitor delivers at once. Pin it with taskset and
# load the cores as the figure needs.
set -euo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
prefix=$1 probe=$2 count=$3
dir=$(mktemp -d /tmp/vortaz-race-XXXXXX)
feed=
trap '[ -z "$feed" ] || kill "$feed"; bash "$top/scripts/wine.sh" "$prefix" --stop
      bash "$top/scripts/private-pulse.sh" stop "$dir"; rm -rf "$dir"' EXIT
bash "$top/scripts/private-pulse.sh" start "$dir" $$
# shellcheck disable=SC1091
source "$dir/env"
pacat --playback --raw --format=s16le --rate=44100 --channels=2 /dev/zero &
feed=$!
bash "$top/scripts/wine.sh" "$prefix" --serve
bash "$top/scripts/wine.sh" "$prefix" "$probe" "$count"
