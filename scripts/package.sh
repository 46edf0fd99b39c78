#!/usr/bin/env bash
# Sets up and builds VALMO, then makes its Debian package in the build folder
# (build/valmo_<version>_<arch>.deb). Usage: scripts/package.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-build}"
case "$dir" in /*) ;; *) dir="$here/$dir" ;; esac
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$dir"
cd "$dir"
cpack -G DEB
