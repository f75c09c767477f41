#!/usr/bin/env bash
# Installs what is needed, builds, and converts the bundled sample presentation with the
# command-line converter. The movie and its page land in out/sample/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
mkdir -p out/sample
build/bin/tevrano-convert samples/SampleShow.ppt out/sample
