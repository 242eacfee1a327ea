#!/usr/bin/env bash
# Takes the README's screenshot: the program under Xvfb in a scratch copy of the examples, after a
# drive letter has been saved. Writes docs/screenshot.png.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/deps.sh"
build=${ZQ_BUILD_DIR:-$top/build}
bash "$top/tools/build.sh" "$build" zqbackup >/dev/null

work=$(mktemp -d /tmp/zqbackup-shot.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/scratch/E:" "$work/config" "$work/home"
cp -R "$top/examples/posix/." "$work/scratch/"
cp -R "$top/examples/demo" "$work/scratch/demo"
# Settings and the run's log stay in the scratch area, never in the real home.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/sysconfig XDG_DATA_HOME=$work/home/data
unset QT_QPA_PLATFORM

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 640x640x24 -nolisten tcp >/dev/null 2>&1 &
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

(cd "$work/scratch" && exec "$build/zqbackup") &
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Zelquin-Backup Utility$' | head -n1)
xdotool mousemove --window "$window" 50 522 click 1 # Backup
for _ in $(seq 100); do [ -e "$work/scratch/E:/backup/notes.txt" ] && break; sleep 0.1; done
sleep 0.5
xdotool mousemove --window "$window" 185 473 click 1
xdotool type E
xdotool mousemove 0 0
sleep 0.3
import -window "$window" "$top/docs/screenshot.png"
echo "wrote docs/screenshot.png"
