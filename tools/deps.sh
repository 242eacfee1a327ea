#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12, only where it is missing.
#   deps.sh [windows|bench]
# "windows" adds what the Windows checks of tools/windows.sh need: the MinGW-w64 cross compiler and
# Wine (about 670 MB); "bench" adds xterm, which the benchmark runs beside the program.
set -euo pipefail

# qt6-base-private-dev: a test switches accessibility on as a screen reader does. at-spi2-core,
# dbus-daemon and python3-pyatspi: the end-to-end test reads the window over the accessibility bus.
# cron and systemd: the schedule tests use crontab and systemd-analyze.
packages=(cmake g++ make qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-qpa-plugins libgl-dev
    fonts-dejavu-core xvfb xauth xdotool openbox wmctrl x11-utils imagemagick
    at-spi2-core dbus-daemon python3-pyatspi cron systemd)
if [ "${1:-}" = windows ]; then
    packages+=(g++-mingw-w64-x86-64 wine wine64)
elif [ "${1:-}" = bench ]; then
    packages+=(xterm)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
