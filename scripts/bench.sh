#!/usr/bin/env bash
# Runs every benchmark under Wine, one after the other (BENCH=name runs one). Figures go to standard output.
set -uo pipefail
build=$1
source "$(dirname "$0")/wine-env.sh"
trap wine_down EXIT
wine_up "$build" bench own-display || exit 1
for exe in "$build"/bench_*.exe; do
    name=$(basename "$exe" .exe)
    [ -n "${BENCH:-}" ] && [ "$name" != "$BENCH" ] && continue
    echo "== $name"
    wine "$exe" </dev/null
done
