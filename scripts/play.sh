#!/usr/bin/env bash
# Sets up and builds Varrow, writes the demo recordings (once) and opens the
# player on them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
BUILD_DIR="${VARROW_BUILD_DIR:-build}"
DEMO_DIR="${VARROW_DEMO_DIR:-$HOME/VarrowDemo}"
if [ ! -f "$DEMO_DIR/.complete" ]; then
  "$BUILD_DIR/varrow-tool" demo "$DEMO_DIR" >/dev/null && touch "$DEMO_DIR/.complete" || true
fi
first=$(find "$DEMO_DIR" -type f \( -iname '*.kvr' -o -iname '*.avi' -o -iname '*.flv' \) 2>/dev/null | sort | head -n 1 || true)
exec "$BUILD_DIR/varrow" ${first:+"$first"}
