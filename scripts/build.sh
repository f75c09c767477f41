#!/usr/bin/env bash
# Configures and builds Tevrano into build/ (programs and interpreter kit in build/bin).
# BUILD_JOBS sets the number of parallel compile jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build build -j"${BUILD_JOBS:-$(nproc)}"
