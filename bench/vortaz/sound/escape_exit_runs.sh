#!/usr/bin/env bash
# Ends the visualizer RUNS times (default 300) with ESC in the recording-
# device menu, the sound system started, and counts the runs that did not
# end cleanly (a status other than 0, or a sanitizer report). Meant for an
# AddressSanitizer build; each run gets its own Xvfb display, and with
# "pulse" its own private sound server for all the runs.
#
#   bench/vortaz/sound/escape_exit_runs.sh BUILD_DIR [RUNS] [nosound|pulse]
set -euo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
build=$1
runs=${2:-300}
server=${3:-nosound}
program=$build/vortaz/vortaz
[ -x "$program" ] || { echo "no $program" >&2; exit 2; }

work=$(mktemp -d /tmp/vortaz-exit-runs-XXXXXX)
trap '[ "$server" = pulse ] && "$top/scripts/private-pulse.sh" stop "$work/pulse"; rm -rf "$work"' EXIT
if [ "$server" = pulse ]; then
  "$top/scripts/private-pulse.sh" start "$work/pulse" $$
  . "$work/pulse/env"
  keys='11\033'   # Direct Sound, the first sink, ESC at the recording devices
else
  keys='31\033'   # NoSound, its one driver, ESC at the recording devices
fi

failed=0
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=0}
for i in $(seq 1 "$runs"); do
  status=0
  printf "$keys" | xvfb-run -a "$program" >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" -ne 0 ] || grep -q "Sanitizer" "$work/err"; then
    failed=$((failed + 1))
    echo "run $i: status $status" >&2
    grep -m3 "ERROR\|SUMMARY" "$work/err" >&2 || true
  fi
done
echo "$server: $failed of $runs runs failed"
[ "$failed" -eq 0 ]
