#!/usr/bin/env bash
# Configures and builds into the directory given (default: build/ in the checkout).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZQ_WERROR=$werror >/dev/null
cmake --build "$build" -j"$(nproc)"
