#!/usr/bin/env bash
# Runs every benchmark under Wine, one after the other (BENCH=name runs one, BENCH_ARGS are passed to it).
# Figures go to standard output. The duplicate check is timed against the peer programs in VELT_PEERS (a
# Unix folder; ../shared/peers beside the project by default): see its README.
set -uo pipefail
build=$1
here=$(dirname "$0")
source "$here/wine-env.sh"
trap wine_down EXIT
wine_up "$build" bench own-display || exit 1
peers=${VELT_PEERS:-$here/../../shared/peers}
if [ -d "$peers" ]; then
    VELT_PEERS=$(winepath -w "$(realpath "$peers")" 2>/dev/null </dev/null)
    export VELT_PEERS
else
    echo "bench: no peer programs in $peers (set VELT_PEERS); their ratios are left out"
    unset VELT_PEERS
fi
for exe in "$build"/bench_*.exe; do
    name=$(basename "$exe" .exe)
    [ -n "${BENCH:-}" ] && [ "$name" != "$BENCH" ] && continue
    echo "== $name"
    wine "$exe" ${BENCH_ARGS:-} </dev/null
done
