#!/usr/bin/env bash
# Builds the program and starts it in a scratch directory laid out with a copy of the example scripts,
# a small demo folder and the "drives" the examples copy to, so the checkout is never rewritten.
# Running it again refreshes the scripts and keeps what the demo folder and the drives hold.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/deps.sh"
build=${ZQ_BUILD_DIR:-$top/build}
bash "$top/tools/build.sh" "$build"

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
