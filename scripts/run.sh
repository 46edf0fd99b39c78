#!/usr/bin/env bash
# Sets up, builds and starts VALMO. Without a camera it starts on the demo camera.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" build
args=("$@")
if ! ls /dev/video* >/dev/null 2>&1; then
  args=(--demo "${args[@]}")
fi
exec "$here/build/src/cli/valmo" "${args[@]}"
