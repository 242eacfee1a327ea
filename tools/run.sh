#!/usr/bin/env bash
# Builds the program and starts it in a scratch directory laid out with a copy of the example scripts,
# a small demo folder and the "drives" the examples copy to, so the checkout is never rewritten.
# Running it again refreshes the scripts and keeps what the demo folder and the drives hold.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

bash "$top/tools/deps.sh"

# A window needs a graphical session; say so before spending minutes on a build.
case "$(uname -s)" in
    Linux | *BSD)
        if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
            echo "zqbackup is a desktop program and needs a graphical session, but neither DISPLAY nor" >&2
            echo "WAYLAND_DISPLAY is set. Run this from a terminal of your desktop, or, on a machine" >&2
            echo "without one, under a virtual display:  xvfb-run -a bash tools/run.sh" >&2
            exit 1
        fi
        ;;
esac

build=${ZQ_BUILD_DIR:-$top/build}
bash "$top/tools/build.sh" "$build" zqbackup

if [ -n "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xdpyinfo >/dev/null &&
    ! xdpyinfo >/dev/null 2>&1; then
    echo "The display $DISPLAY cannot be reached. Start the program from your desktop session, or" >&2
    echo "under a virtual display:  xvfb-run -a bash tools/run.sh" >&2
    exit 1
fi

case "$(uname -s)" in
    MINGW*|MSYS*|CYGWIN*) flavour=windows ;;
    *) flavour=posix ;;
esac
scratch=${ZQ_SCRATCH:-$top/scratch}
mkdir -p "$scratch/demo" "$scratch/E:" "$scratch/network/fileserver/backups"
cp -R "$top/examples/$flavour/." "$scratch/"
cp -R -n "$top/examples/demo/." "$scratch/demo/"
echo "Running in $scratch"
cd "$scratch"
exec "$build/zqbackup" "$@"
