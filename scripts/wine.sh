#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own:
#   scripts/wine.sh PREFIX PROGRAM.exe [ARGS...]
#   scripts/wine.sh PREFIX --serve     keeps that prefix's wineserver up
#                                      until --stop: otherwise it ends 3 s
#                                      after its last program, and a program
#                                      that starts just then loses it
#                                      ("recvmsg: Connection reset by peer")
#   scripts/wine.sh PREFIX --stop      stops that prefix's wineserver only
# The prefix is made on first use (wineboot -i, about 30 s), under a lock,
# so that tests started in parallel share one. No Mono or Gecko installer,
# no debug channels.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 PREFIX PROGRAM.exe [ARGS...] | PREFIX --serve | PREFIX --stop" >&2; exit 2; }
prefix=$1; shift
mkdir -p "$prefix"
WINEPREFIX=$(cd "$prefix" && pwd)
export WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

if [ "$1" = --stop ]; then
  # Gone when this returns: a program started while the server is still
  # going down can wait for it for ever.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  exit 0
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      env -u DISPLAY wineboot -i >/dev/null 2>&1
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi
if [ "$1" = --serve ]; then
  wineserver -p
  # The first program of a fresh server starts Wine's services: done here,
  # bounded, rather than inside the first test's time.
  timeout 120 wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  exit 0
fi
exec wine "$@"
