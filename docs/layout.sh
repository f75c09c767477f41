#!/usr/bin/env bash
# Draws the layout of the source (docs/layout.svg and docs/layout.png) with Graphviz from the
# level table and the includes of the sources (scripts/layout.py dot). Run it again whenever a
# folder or an arrow between folders changes.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 scripts/layout.py dot > docs/layout.dot.tmp
dot -Tsvg docs/layout.dot.tmp > docs/layout.svg
dot -Tpng -Gdpi=96 docs/layout.dot.tmp > docs/layout.png
rm docs/layout.dot.tmp
