#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Starts Xvfb when no display is set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-packages.sh"
"$root/scripts/build.sh"
build=${GLIMMERPEN_BUILD_DIR:-$root/build}

. "$root/scripts/display.sh"
start_display

cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 1800 "$@"
