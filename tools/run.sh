#!/usr/bin/env bash
# Builds the program and starts it in a scratch directory that holds a copy of the example scripts,
# so the scripts in the checkout are never rewritten.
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
mkdir -p "$scratch"
cp -R "$top/examples/$flavour/." "$scratch/"
echo "Running in $scratch"
cd "$scratch"
exec "$build/zqbackup" "$@"
