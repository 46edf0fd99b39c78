#!/usr/bin/env bash
# Sets up, builds and runs every test of VALMO (widget tests run headless).
# Usage: scripts/test.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-build}"
shift || true
case "$dir" in /*) ;; *) dir="$here/$dir" ;; esac
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$dir" "$@"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
cd "$dir"
ctest --output-on-failure -j "$(nproc)"
