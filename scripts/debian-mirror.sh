#!/usr/bin/env bash
# Prints the Debian mirror this machine's apt uses (its deb822 sources
# first, then sources.list; deb.debian.org when it names none), so that a
# fresh root made here sees the same archive.
set -euo pipefail
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1 || true)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
echo "${mirror:-http://deb.debian.org/debian}"
