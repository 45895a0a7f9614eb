#!/usr/bin/env bash
# Installs what is needed, builds, and runs the program against its demo setup.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
"$BUILD_DIR"/bin/tavrix_bench --benchmark_min_time=0.1
