#!/usr/bin/env bash
# A private sound server for tests and demos, owned by whoever starts it:
# PulseAudio, or PipeWire with its PulseAudio service; clients speak the
# PulseAudio protocol to either.
#
#   scripts/private-pulse.sh [--server pulseaudio|pipewire] start DIR [OWNER_PID]
#                                        start it, wait until it answers,
#                                        write DIR/env, DIR/pid, DIR/pids
#                                        and DIR/server; with OWNER_PID, it also
#                                        ends when that process ends (a test
#                                        killed by its timeout leaves no
#                                        server behind)
#   scripts/private-pulse.sh stop DIR    stop it by its pids and wait
#
# The server is pulseaudio unless --server or VORTAZ_SOUND_SERVER says
# otherwise. Everything lives under DIR: its own XDG_RUNTIME_DIR and HOME,
# so it never meets a desktop server or another test's server. Two null
# sinks, "tune" (default sink; its monitor is the default source) and
# "playback". Clients reach it with `source DIR/env`, which exports
# PULSE_SERVER, PULSE_CLIENTCONFIG, XDG_RUNTIME_DIR, HOME and
# PULSE_RUNTIME_PATH.
#
# PipeWire runs as pipewire, wireplumber (its session manager, which links
# streams to sinks) and pipewire-pulse, under a D-Bus session of their own
# (dbus-run-session); DIR/pid is that of dbus-run-session, which is gone
# only once all of them are. DIR/pids lists the processes that serve
# clients (the daemon, or the three PipeWire servers): stopping them all
# (SIGSTOP) stalls the server.
#
# The server runs in a session of its own (setsid: in this script's
# background subshell, never a group leader, it keeps its pid). Tests stop
# it with SIGSTOP; in the caller's process group a stopped server would
# have the kernel send SIGHUP and SIGCONT to the whole group, tests and
# server, when the shell that started them exits.
#
# PipeWire's data threads ask for realtime priority (SCHED_FIFO, granted
# to root or to a user through rtkit); without it they lose capture
# frames on busy cores (bench/README.md). VORTAZ_SOUND_PRIORITY=none starts PipeWire as a
# user without rtkit would run it (no CAP_SYS_NICE: neither realtime nor
# a raised nice level), to measure that case. DIR/realtime says what the
# serving threads got.
set -euo pipefail

usage() {
  echo "usage: $0 [--server pulseaudio|pipewire] start DIR [OWNER_PID] | stop DIR" >&2
  exit 2
}
server=${VORTAZ_SOUND_SERVER:-pulseaudio}
priority=${VORTAZ_SOUND_PRIORITY:-desktop}
if [ "${1:-}" = --server ]; then
  [ $# -ge 2 ] || usage
  server=$2
  shift 2
fi
case $server in pulseaudio | pipewire) ;; *) usage ;; esac
[ $# -eq 2 ] || [ $# -eq 3 ] || usage
cmd=$1
dir=$2
owner=${3:-}

# Polls a command about every 0.1 s, at most TRIES times.
wait_for() {
  local tries=$1 _
  shift
  for _ in $(seq 1 "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

alive() { kill -0 "$1" 2>/dev/null; }

client() { (source "$dir/env" && "$@"); }

answers() { client pactl info >/dev/null 2>&1; }

# PulseAudio in per-user mode with everything from default.pa: no D-Bus
# session, no realtime requests and no shared memory, so that nothing
# depends on the desktop the tests happen to run under. As root the daemon
# warns but runs in this mode. Nor does it raise its priority, which did
# not make underruns rarer (bench/README.md, "underruns under load").
start_pulseaudio() {
  local socket=$1
  cat >"$dir/default.pa" <<PA
load-module module-null-sink sink_name=tune sink_properties=device.description=Tune
load-module module-null-sink sink_name=playback sink_properties=device.description=Playback
load-module module-native-protocol-unix auth-anonymous=1 socket=$socket
set-default-sink tune
set-default-source tune.monitor
PA
  (
    # shellcheck disable=SC1091
    source "$dir/env"
    unset DBUS_SESSION_BUS_ADDRESS DISPLAY
    exec setsid pulseaudio -n -F "$dir/default.pa" --daemonize=no --exit-idle-time=-1 \
      --use-pid-file=no --high-priority=no --realtime=no --disable-shm=yes \
      --log-target=file:"$dir/pulse.log" </dev/null >/dev/null 2>&1
  ) &
  echo $! >"$dir/pid"
  echo $! >"$dir/stop-pid"
  echo $! >"$dir/pids"
}

# PipeWire as a desktop starts it, less the hardware: WirePlumber looks for
# no ALSA, Bluetooth or camera devices. The runner is what stop signals; it
# ends the three servers, and dbus-run-session then ends its bus.
start_pipewire() {
  local config=$dir/home/.config/wireplumber as=""
  if [ "$priority" = none ] && [ "$(id -u)" = 0 ]; then
    as="setpriv --inh-caps=-sys_nice --bounding-set=-sys_nice "
  fi
  mkdir -p "$config/main.lua.d" "$config/bluetooth.lua.d"
  cat >"$config/main.lua.d/51-private-no-devices.lua" <<'LUA'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
LUA
  echo 'bluez_monitor.enabled = false' >"$config/bluetooth.lua.d/51-private-no-devices.lua"
  cat >"$dir/pipewire-run.sh" <<RUN
#!/usr/bin/env bash
echo \$\$ >"$dir/stop-pid"
pids=()
trap 'kill "\${pids[@]}" 2>/dev/null; wait; exit 0' TERM INT HUP
${as}pipewire >"$dir/pipewire.log" 2>&1 &
pids+=(\$!)
# WirePlumber and the PulseAudio service need the core's socket.
for i in \$(seq 1 100); do [ -S "$dir/run/pipewire-0" ] && break; sleep 0.1; done
${as}wireplumber >"$dir/wireplumber.log" 2>&1 &
pids+=(\$!)
${as}pipewire-pulse >"$dir/pipewire-pulse.log" 2>&1 &
pids+=(\$!)
echo "\${pids[*]}" >"$dir/pids"
wait
RUN
  (
    # shellcheck disable=SC1091
    source "$dir/env"
    unset DBUS_SESSION_BUS_ADDRESS DISPLAY PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR
    exec setsid dbus-run-session -- bash "$dir/pipewire-run.sh" </dev/null >/dev/null 2>"$dir/dbus.log"
  ) &
  echo $! >"$dir/pid"
}

# What start_pipewire leaves to the PulseAudio service: the sinks and the
# defaults, set once it answers.
make_sinks() {
  client pactl load-module module-null-sink sink_name=tune \
    sink_properties=device.description=Tune >/dev/null &&
    client pactl load-module module-null-sink sink_name=playback \
      sink_properties=device.description=Playback >/dev/null &&
    client pactl set-default-sink tune &&
    client pactl set-default-source tune.monitor &&
    wait_for 50 defaults_are_set
}

defaults_are_set() {
  [ "$(client pactl get-default-sink 2>/dev/null)" = tune ] &&
    [ "$(client pactl get-default-source 2>/dev/null)" = tune.monitor ]
}

# DIR/realtime: how many threads of the serving processes run with a
# realtime policy, and their lowest nice level, for benchmarks to report.
note_realtime() {
  local p threads=0 rt=0 cls prio ni nice=19 policy=""
  for p in $(cat "$dir/pids" 2>/dev/null); do
    while read -r cls prio ni; do
      threads=$((threads + 1))
      case $cls in FF | RR) rt=$((rt + 1)) policy=" ($cls $prio)" ;; esac
      if [ "$ni" != - ] && [ "$ni" -lt "$nice" ]; then nice=$ni; fi
    done < <(ps -L -o cls=,rtprio=,ni= -p "$p" 2>/dev/null)
  done
  echo "$rt of $threads threads realtime$policy, nice $nice" >"$dir/realtime"
}

start() {
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  local run=$dir/run home=$dir/home
  mkdir -p "$run" "$home"
  chmod 700 "$run" "$home"
  local socket=$run/pulse/native
  mkdir -p "$run/pulse"
  chmod 700 "$run/pulse"

  # Clients must never spawn a server of their own when this one is gone.
  printf 'autospawn = no\n' >"$dir/client.conf"

  cat >"$dir/env" <<ENV
export PULSE_SERVER=unix:$socket
export PULSE_CLIENTCONFIG=$dir/client.conf
export XDG_RUNTIME_DIR=$run
export HOME=$home
export PULSE_RUNTIME_PATH=$run/pulse
ENV
  echo "$server" >"$dir/server"

  "start_$server" "$socket"
  local pid
  pid=$(cat "$dir/pid")
  # What stop signals must be known before anything can fail.
  wait_for 100 test -s "$dir/stop-pid" || true

  # Bounded wait: about 10 s.
  if ! wait_for 100 eval 'answers || ! alive "$pid"' || ! alive "$pid"; then
    echo "private-pulse: $server does not answer or exited at start; see $dir/*.log" >&2
    stop
    return 1
  fi
  if [ "$server" = pipewire ] && ! make_sinks; then
    echo "private-pulse: $server did not take the null sinks; see $dir/*.log" >&2
    stop
    return 1
  fi
  note_realtime
  if [ -n "$owner" ]; then
    # Detached from every pipe, so that nobody waits for the watcher.
    (while alive "$owner" && alive "$pid"; do
      sleep 1
    done
      stop) </dev/null >/dev/null 2>&1 &
  fi
  return 0
}

stop() {
  [ -f "$dir/pid" ] || return 0
  local pid stop_pid=""
  pid=$(cat "$dir/pid")
  [ -f "$dir/stop-pid" ] && stop_pid=$(cat "$dir/stop-pid")
  if alive "$pid"; then
    [ -n "$stop_pid" ] && kill "$stop_pid" 2>/dev/null || true
    # Not our child in this shell: wait by polling, bounded to about 5 s,
    # then make sure.
    if ! wait_for 50 eval '! alive "$pid"'; then
      local left
      for left in $stop_pid $(cat "$dir/pids" 2>/dev/null) $pid; do
        kill -9 "$left" 2>/dev/null || true
      done
    fi
  fi
  rm -f "$dir/pid" "$dir/stop-pid" "$dir/pids"
}

case $cmd in
  start) start ;;
  stop)
    dir=$(cd "$dir" 2>/dev/null && pwd) || exit 0
    stop
    ;;
  *) usage ;;
esac
