#!/usr/bin/env bash
# Runs the whole suite under Wine on a private virtual display and leaves no Wine or Xvfb process behind.
set -uo pipefail
build=${1:-build}
if [ ! -f "$build/veltdup_tests.exe" ]; then
    echo "test: no test program in $build: GoogleTest's sources (/usr/src/googletest, Debian package" \
        "googletest) were missing when the build was configured; install them and run make test again" >&2
    exit 1
fi
source "$(dirname "$0")/wine-env.sh"
trap wine_down EXIT
wine_up "$build" test own-display || exit 1
# A test program's wine process has been seen to end at once, with no output and before the program ran
# (reported as failed in 0.00 s), about once in a thousand starts: a test that fails runs once more, and the
# suite fails when it fails again.
cd "$build" && ctest --output-on-failure --no-tests=error -j1 --repeat until-pass:2 </dev/null
