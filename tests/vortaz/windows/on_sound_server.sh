#!/usr/bin/env bash
# on_sound_server.sh PRIVATE_PULSE_SCRIPT COMMAND...: runs COMMAND as a client
# of a private sound server (scripts/private-pulse.sh), which gives Wine's
# audio its devices, and tells it one is there (VORTAZ_SOUND_SERVER_UP=1).
set -euo pipefail
script=$1
shift
dir=$(mktemp -d /tmp/vortaz-pulse-XXXXXX)
trap 'bash "$script" stop "$dir"; rm -rf "$dir"' EXIT
bash "$script" start "$dir" $$
# shellcheck disable=SC1091
source "$dir/env"
VORTAZ_SOUND_SERVER_UP=1 "$@"
