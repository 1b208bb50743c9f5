#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent: installs only what is missing, and runs apt-get update once
# when it has to install anything.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential g++ cmake pkg-config git
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # manual pages, the Debian package and the desktop entry: their checks
  man-db groff-base dpkg-dev desktop-file-utils
  # vortaz: window, OpenGL, FFT, sound server, headless display
  freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri mesa-utils
  libkissfft-dev libpulse-dev pulseaudio pulseaudio-utils
  pipewire pipewire-pulse wireplumber dbus dbus-daemon
  xvfb xauth x11-utils libx11-dev libpng-dev
  # panelhub and its example extension
  tcl8.6-dev tk8.6-dev libtogl-dev
  # vortaz for Windows: cross compiler, Wine to test it, zip to pack it
  # (its freeglut, KissFFT and GoogleTest: scripts/windows-deps.sh)
  g++-mingw-w64-x86-64-posix wine wine64 zip
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
