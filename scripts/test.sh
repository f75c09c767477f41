#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (unit, integration, window and
# browser tests) through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd build
ctest --output-on-failure -j"${TEST_JOBS:-$(nproc)}" "$@"
