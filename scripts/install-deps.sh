#!/usr/bin/env bash
# Installs the Debian packages the project needs, by group:
#   scripts/install-deps.sh                 every group (the test command)
#   scripts/install-deps.sh GROUP...        only those groups (the demo)
#   scripts/install-deps.sh --list GROUP... prints their packages, installs nothing
# Groups:
#   build       compiler, CMake, pkg-config
#   vortaz      what building and running vortaz needs, and the demo's
#               window and tune tools (libpng, libX11)
#   xvfb        a virtual X server, for a run without a display
#   pulseaudio  a private PulseAudio daemon and its client tools
#   pipewire    a private PipeWire with its PulseAudio service
#   panelhub    Tcl/Tk 8.6 and Togl 2.0, for panelhub and the Shapes example
#               (tcl-dev and tk-dev for tcl.pc, which tk8.6.pc requires)
#   windows     vortaz for Windows: cross compiler, Wine to test it, zip to
#               pack it (its freeglut, KissFFT and GoogleTest:
#               scripts/windows-deps.sh)
#   tests       test frameworks, Ninja, benchmarks, fuzzing, X tools, and what the
#               checks of the manual pages, the Debian package, the desktop
#               entry and the shell scripts run
# Names without a version are the release's default (clang, its runtime), so
# one list serves Debian 12 and 13; Tcl/Tk stay 8.6, the version Togl is
# built for on both.
# Idempotent: installs only what is missing, and runs apt-get update once
# when it has to install anything.
set -euo pipefail

declare -A group=(
  [build]="build-essential g++ cmake pkg-config"
  [vortaz]="libglut-dev libglu1-mesa-dev libgl1-mesa-dri libkissfft-dev libpulse-dev libpng-dev libx11-dev"
  [xvfb]="xvfb"
  [pulseaudio]="pulseaudio pulseaudio-utils"
  [pipewire]="pipewire pipewire-pulse wireplumber dbus dbus-daemon pulseaudio-utils"
  [panelhub]="tcl8.6-dev tk8.6-dev tcl-dev tk-dev libtogl-dev"
  [windows]="g++-mingw-w64-x86-64-posix wine wine64 zip"
  [tests]="git ninja-build clang libclang-rt-dev libgtest-dev libgmock-dev libbenchmark-dev
           mesa-utils xauth x11-utils man-db groff-base dpkg-dev file desktop-file-utils shellcheck"
)
all_groups=(build vortaz xvfb pulseaudio pipewire panelhub windows tests)

list=0
if [ "${1:-}" = --list ]; then
  list=1
  shift
fi
[ $# -gt 0 ] || set -- "${all_groups[@]}"

packages=()
for g in "$@"; do
  [ -n "${group[$g]+set}" ] || { echo "install-deps: no group $g (groups: ${all_groups[*]})" >&2; exit 2; }
  for p in ${group[$g]}; do
    case " ${packages[*]} " in *" $p "*) ;; *) packages+=("$p") ;; esac
  done
done

if [ $list = 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present ($*)"
  exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
