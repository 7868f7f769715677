#!/usr/bin/env bash
# Runs the whole suite under Wine on a private virtual display and leaves no Wine or Xvfb process behind.
set -uo pipefail
build=${1:-build}
source "$(dirname "$0")/wine-env.sh"
trap wine_down EXIT
wine_up "$build" own-display || exit 1
cd "$build" && ctest --output-on-failure --no-tests=error -j1 </dev/null
