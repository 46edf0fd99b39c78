#!/usr/bin/env bash
# Refreshes the README's screenshot, docs/screenshot.png: builds the program
# if needed and runs it under Xvfb on the demo camera with the peaks shown.
# Usage: scripts/screenshot.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-build}"
case "$dir" in /*) ;; *) dir="$here/$dir" ;; esac
"$here/scripts/setup.sh"
cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target valmo
python3 "$here/scripts/screenshot.py" --valmo "$dir/src/cli/valmo" --out "$here/docs/screenshot.png"
