#!/usr/bin/env bash
# CPU use and frames a second of the program at a frame cap, headless:
# a private sound server and Xvfb, llvmpipe, one channel recording the
# monitor of "tune"; the process's CPU time from /proc/PID/stat and its
# idle steps (meter lines) over 10 s, 3 s after the start.
#   bench/vortaz/program/frame_cap.sh PROGRAM [OPTIONS...]   e.g. --fps 30
# Pin it to cores with taskset; it stops what it started by pid.
set -euo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
program=$1; shift
dir=$(mktemp -d /tmp/vortaz-frame-cap-XXXXXX)
xvfb_pid=
vortaz_pid=
cleanup() {
  if [ -n "$vortaz_pid" ]; then kill "$vortaz_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  bash "$top/scripts/private-pulse.sh" stop "$dir" >/dev/null 2>&1 || true
  exec 3>&- || true
  rm -rf "$dir"
}
trap cleanup EXIT
bash "$top/scripts/private-pulse.sh" start "$dir" >/dev/null
display=:$((200 + $$ % 500))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
mkfifo "$dir/keys"
(
  # shellcheck source=/dev/null
  . "$dir/env"
  export DISPLAY=$display GALLIUM_DRIVER=llvmpipe
  exec "$program" "$@" <"$dir/keys" >"$dir/out" 2>/dev/null
) &
vortaz_pid=$!
exec 3>"$dir/keys"
# Direct Sound, the first sink, the first source (Monitor of Tune), one channel.
printf '111x' >&3
sleep 3
ticks() { awk '{print $14 + $15}' "/proc/$vortaz_pid/stat"; }
steps() { tr -cd '\r' <"$dir/out" | wc -c; }
t0=$(ticks); s0=$(steps)
sleep 10
t1=$(ticks); s1=$(steps)
hz=$(getconf CLK_TCK)
threads=$(find "/proc/$vortaz_pid/task" -mindepth 1 -maxdepth 1 | wc -l)
awk -v t=$((t1 - t0)) -v hz="$hz" -v s=$((s1 - s0)) -v n="$threads" \
  'BEGIN { printf "cpu %.1f %% of one core, %.1f frames/s, %d threads\n", 100 * t / hz / 10, s / 10, n }'
