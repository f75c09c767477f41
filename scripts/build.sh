#!/usr/bin/env bash
# Configures and builds Tevrano into build/ (programs and interpreter kit in build/bin).
# BUILD_JOBS sets the number of parallel compile jobs (default: one per core), BUILD_TYPE the
# CMake build type (default RelWithDebInfo), BUILD_DIR another build folder; arguments are
# handed to CMake's configuration (for example -DTEVRANO_SANITIZE=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${BUILD_DIR:-build}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$dir" -j"${BUILD_JOBS:-$(nproc)}"
