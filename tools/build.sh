#!/usr/bin/env bash
# Configures and builds into the directory given (default: build/ in the checkout): everything, or only
# the targets named after it.
#   build.sh [BUILD_DIR [TARGET...]]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
shift $(($# > 0 ? 1 : 0))
werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZQ_WERROR=$werror >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
