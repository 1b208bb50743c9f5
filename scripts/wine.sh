#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own:
#   scripts/wine.sh PREFIX PROGRAM.exe [ARGS...]
#   scripts/wine.sh PREFIX --serve     keeps that prefix's wineserver up
#                                      until --stop: otherwise it ends 3 s
#                                      after its last program, and a program
#                                      that starts just then loses it
#                                      ("recvmsg: Connection reset by peer")
#   scripts/wine.sh PREFIX --desktop   as --serve, and brings up the prefix's
#                                      desktop before any program: a program
#                                      that finds none starts it and waits for
#                                      it only 10 s, and if it comes later (a
#                                      loaded machine) that program has no
#                                      display driver ("Failed to create a
#                                      window")
#   scripts/wine.sh PREFIX --stop      stops that prefix's wineserver only
# The prefix is made on first use (wineboot -i, about 30 s), under a lock,
# so that tests started in parallel share one. No Mono or Gecko installer,
# no debug channels.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 PREFIX PROGRAM.exe [ARGS...] | PREFIX --serve | PREFIX --desktop | PREFIX --stop" >&2; exit 2; }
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
if [ "$1" = --serve ] || [ "$1" = --desktop ]; then
  # A server that is up already (wineserver -p then fails) stays as it is.
  wineserver -p 2>/dev/null || true
  # The first program of a fresh server starts Wine's services: done here,
  # bounded, rather than inside the first test's time.
  timeout 120 wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  [ "$1" = --desktop ] || exit 0
  # The desktop is ready once it has registered its display driver, under a
  # key that lives only as long as the server.
  wine explorer.exe /desktop </dev/null >/dev/null 2>&1 &
  video='HKLM\System\CurrentControlSet\Control\Video'
  deadline=$((SECONDS + 120))
  until wine reg query "$video" /s 2>/dev/null | grep -q GraphicsDriver; do
    if [ $SECONDS -ge $deadline ]; then
      echo "wine.sh: the desktop of $WINEPREFIX did not come up within 120 s" >&2
      exit 1
    fi
    sleep 0.2
  done
  exit 0
fi
exec wine "$@"
