#!/usr/bin/env bash
# The visualizer in one command.
#
# It installs only the packages this needs (scripts/install-deps.sh groups
# build and vortaz; the sound server and Xvfb only for the headless run) and
# builds vortaz and the demo's tools in build/demo-build.
#
# On a desktop with a display and a sound server, it runs vortaz live on
# them: answer its set-up dialogs on this console.
#
# Anywhere else (a fresh machine without sound card or display) it builds
# vortaz, starts a private sound server (PulseAudio, or PipeWire with
# --server pipewire) and, when there is no display,
# an Xvfb; plays a generated tune into the daemon's sink "tune"; runs vortaz
# through its dialogs (output to the sink "playback", recording from the
# monitor of "tune"); takes pictures of the window while the tune plays;
# presses the window's close button and the key that stops the channel; and
# stops everything it started by pid. The pictures and the console text,
# meter lines included, are left in build/demo/.
#
#   scripts/demo.sh              live where possible, headless otherwise
#   scripts/demo.sh --headless   always the headless run
#   scripts/demo.sh --server pipewire
#                                headless, on a private PipeWire (its
#                                PulseAudio service) instead of PulseAudio
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

headless=0
server=pulseaudio
while [ $# -gt 0 ]; do
  case $1 in
    --headless) headless=1 ;;
    --server)
      [ $# -ge 2 ] || { echo "usage: $0 [--headless] [--server pulseaudio|pipewire]" >&2; exit 2; }
      server=$2
      headless=1
      shift
      ;;
    *) echo "usage: $0 [--headless] [--server pulseaudio|pipewire]" >&2; exit 2 ;;
  esac
  shift
done
case $server in pulseaudio | pipewire) ;; *) echo "demo: no server $server" >&2; exit 2 ;; esac

# Live on a display and a running sound server: pactl asks it, or without
# pactl its socket says that it is there.
server_running() {
  if command -v pactl >/dev/null; then
    pactl info >/dev/null 2>&1
  else
    local socket=${PULSE_SERVER:-${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/pulse/native}
    [ -S "${socket#unix:}" ]
  fi
}
if [ $headless = 0 ] && { [ -z "${DISPLAY:-}" ] || ! server_running; }; then
  headless=1
fi

# Only what building and running vortaz needs; a private sound server, and
# an Xvfb without a display, only for the headless run.
groups=(build vortaz)
if [ $headless = 1 ]; then
  groups+=("$server")
  [ -n "${DISPLAY:-}" ] || groups+=(xvfb)
fi
bash scripts/install-deps.sh "${groups[@]}"
# A build of its own (no tests, benchmarks or panelhub): build/normal stays
# the test command's.
build=$top/build/demo-build
cmake -S . -B "$build" -C cmake/demo.cmake >/dev/null
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
  --target vortaz vortaz_window_tool vortaz_tune
vortaz=$build/vortaz/vortaz
tools=$build/tests/vortaz/tools

if [ $headless = 0 ]; then
  echo "demo: running vortaz live on display $DISPLAY and the desktop sound server"
  echo "demo: pick an output, and a monitor source to see what the desktop plays"
  exec "$vortaz"
fi

out=$top/build/demo
rm -rf "$out"
mkdir -p "$out"
xvfb_pid='' vortaz_pid='' player_pid=''
finish() {
  exec 3>&- 2>/dev/null || true
  for pid in $player_pid $vortaz_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  bash scripts/private-pulse.sh stop "$out/pulse" || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap finish EXIT

# The server and Xvfb end with this script, even when it is killed outright.
bash scripts/private-pulse.sh --server "$server" start "$out/pulse" $$
# shellcheck disable=SC1091
source "$out/pulse/env"
echo "demo: private $server server in $out/pulse ($(pactl info | sed -n 's/^Server Name: //p'))"

if [ -z "${DISPLAY:-}" ]; then
  setpriv --pdeathsig TERM -- Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$out/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$out/display" ] && break
    sleep 0.1
  done
  [ -s "$out/display" ] || { echo "demo: Xvfb did not start" >&2; exit 1; }
  DISPLAY=:$(head -n1 "$out/display")
  export DISPLAY
  export GALLIUM_DRIVER=llvmpipe
  echo "demo: Xvfb on display $DISPLAY"
fi

# wait_for TEXT: until the console shows TEXT (at most 15 s).
wait_for() {
  for _ in $(seq 1 150); do
    grep -qF -- "$1" "$out/console.txt" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "demo: vortaz never showed \"$1\"; see $out/console.txt" >&2
  exit 1
}
# The key of the output driver named $1: its place in the unnumbered list.
output_key() {
  awk -v want="$1" '/ Driver list$/ {f = 1; next}
    f && /^-----/ {if (++r == 2) exit; next}
    f {n++; if ($0 == want) {print n; exit}}' "$out/console.txt"
}

mkfifo "$out/keys"
"$vortaz" <"$out/keys" >"$out/console.txt" 2>"$out/stderr.txt" &
vortaz_pid=$!
exec 3>"$out/keys"
menu="Press a corresponding number or ESC to quit"
wait_for "$menu"
printf 1 >&3                                   # Direct Sound: the sound server
wait_for " Driver list"
sleep 0.3
printf '%s' "$(output_key Playback)" >&3       # play back into "playback"
wait_for "Recording device driver list"
sleep 0.3
key=$(grep -m1 -- " - Monitor of Tune$" "$out/console.txt" | cut -d' ' -f1)
printf '%s' "$key" >&3                         # record what "tune" plays
wait_for "Press d to get another input device"
printf x >&3                                   # one channel
sleep 2

"$tools/vortaz_tune" 12 0.35 >"$out/tune.raw"
"$tools/vortaz_window_tool" shot "$out/vortaz_0_silence.png"
pacat --playback --device=tune --format=s16le --rate=44100 --channels=1 --raw "$out/tune.raw" &
player_pid=$!
for n in 1 2 3 4; do
  sleep 1.5
  "$tools/vortaz_window_tool" shot "$out/vortaz_${n}_music.png"
done
"$tools/vortaz_window_tool" small "$out/vortaz_small.png"
wait "$player_pid" || true
player_pid=''

"$tools/vortaz_window_tool" close              # the window's close button
sleep 0.5
printf k >&3                                   # the key its channel waits for
status=0
wait "$vortaz_pid" || status=$?
vortaz_pid=''
exec 3>&-

tr '\r' '\n' <"$out/console.txt" | grep -a "VU:" >"$out/meter.txt" || true
echo "demo: vortaz ended with status $status"
echo "demo: console text in $out/console.txt, $(wc -l <"$out/meter.txt") meter lines in $out/meter.txt, e.g.:"
awk 'NR % 40 == 0' "$out/meter.txt" | head -n 8 | sed 's/^/    /'
echo "demo: pictures:"
ls -1 "$out"/*.png | sed 's/^/    /'
echo "demo: results in $out"
exit "$status"
