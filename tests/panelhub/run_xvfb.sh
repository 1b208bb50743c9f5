#!/usr/bin/env bash
# run_xvfb.sh SECONDS PRELOAD COMMAND...
# Runs COMMAND on a private Xvfb display, killed after SECONDS; PRELOAD (may
# be empty) is put in LD_PRELOAD of COMMAND only, not of Xvfb. Exits with
# COMMAND's status.
set -u
limit=$1 preload=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Xvfb ends with this script even when the script is killed outright.
setpriv --pdeathsig TERM -- Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3>"$tmp/display" \
  >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
if ! [ -s "$tmp/display" ]; then
  echo "run_xvfb: Xvfb did not start" >&2
  cat "$tmp/xvfb.log" >&2
  kill "$xvfb" 2>/dev/null
  exit 2
fi
DISPLAY=:$(head -n1 "$tmp/display")
export DISPLAY
if [ -n "$preload" ]; then
  timeout -k 5 "$limit" env LD_PRELOAD="$preload" "$@"
else
  timeout -k 5 "$limit" "$@"
fi
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
[ "$status" -eq 124 ] && echo "run_xvfb: timed out after $limit s" >&2
exit "$status"
