#!/usr/bin/env bash
# A private PulseAudio daemon for tests and demos, owned by whoever starts it.
#
#   scripts/private-pulse.sh start DIR [OWNER_PID]
#                                        start it, wait until it answers,
#                                        write DIR/env and DIR/pid; with
#                                        OWNER_PID, it also ends when that
#                                        process ends (a test killed by its
#                                        timeout leaves no daemon behind)
#   scripts/private-pulse.sh stop DIR    stop it by DIR/pid and wait
#
# Everything lives under DIR: its own XDG_RUNTIME_DIR and HOME, so it never
# meets a desktop server or another test's daemon. Two null sinks, "tune"
# (default sink; its monitor is the default source) and "playback". Clients
# reach it with `source DIR/env`, which exports PULSE_SERVER,
# PULSE_CLIENTCONFIG, XDG_RUNTIME_DIR, HOME and PULSE_RUNTIME_PATH.
set -euo pipefail

usage() { echo "usage: $0 start|stop DIR" >&2; exit 2; }
[ $# -eq 2 ] || [ $# -eq 3 ] || usage
cmd=$1
dir=$2
owner=${3:-}

start() {
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  local run=$dir/run home=$dir/home
  mkdir -p "$run" "$home"
  chmod 700 "$run" "$home"
  local socket=$run/pulse/native
  mkdir -p "$run/pulse"
  chmod 700 "$run/pulse"

  cat >"$dir/default.pa" <<PA
load-module module-null-sink sink_name=tune sink_properties=device.description=Tune
load-module module-null-sink sink_name=playback sink_properties=device.description=Playback
load-module module-native-protocol-unix auth-anonymous=1 socket=$socket
set-default-sink tune
set-default-source tune.monitor
PA

  # Clients must never spawn a daemon of their own when this one is gone.
  printf 'autospawn = no\n' >"$dir/client.conf"

  cat >"$dir/env" <<ENV
export PULSE_SERVER=unix:$socket
export PULSE_CLIENTCONFIG=$dir/client.conf
export XDG_RUNTIME_DIR=$run
export HOME=$home
export PULSE_RUNTIME_PATH=$run/pulse
ENV

  # No D-Bus session, no realtime requests and no shared memory: nothing here
  # may depend on the desktop the tests happen to run under. As root the
  # daemon warns but runs in this per-user mode.
  (
    # shellcheck disable=SC1091
    source "$dir/env"
    unset DBUS_SESSION_BUS_ADDRESS DISPLAY
    exec pulseaudio -n -F "$dir/default.pa" --daemonize=no --exit-idle-time=-1 \
      --use-pid-file=no --high-priority=no --realtime=no --disable-shm=yes \
      --log-target=file:"$dir/pulse.log" </dev/null >/dev/null 2>&1
  ) &
  local pid=$!
  echo "$pid" >"$dir/pid"

  # Bounded wait: about 10 s.
  local i
  for i in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "private-pulse: daemon exited at start; see $dir/pulse.log" >&2
      rm -f "$dir/pid"
      return 1
    fi
    if (source "$dir/env"; pactl info >/dev/null 2>&1); then
      if [ -n "$owner" ]; then
        # Detached from every pipe, so that nobody waits for the watcher.
        ( while kill -0 "$owner" 2>/dev/null && kill -0 "$pid" 2>/dev/null; do
            sleep 1
          done
          kill "$pid" 2>/dev/null || true ) </dev/null >/dev/null 2>&1 &
      fi
      return 0
    fi
    sleep 0.1
  done
  echo "private-pulse: daemon does not answer; see $dir/pulse.log" >&2
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -f "$dir/pid"
  return 1
}

stop() {
  [ -f "$dir/pid" ] || return 0
  local pid
  pid=$(cat "$dir/pid")
  if kill "$pid" 2>/dev/null; then
    # Not our child in this shell: wait by polling, bounded to about 5 s,
    # then make sure.
    local i
    for i in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$dir/pid"
}

case $cmd in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
