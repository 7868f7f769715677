#!/usr/bin/env bash
# Starts veltdup under Wine on a virtual display, drops the given files on its window with a real X11 drag
# and drop (XDND, as a file manager does), then closes it. The program's log shows what happened.
#   bash scripts/drop.sh BUILD_DIR FILE...
set -uo pipefail
build=$1
shift
here=$(dirname "$0")
source "$here/wine-env.sh"
trap wine_down EXIT
wine_up "$build" run own-display || exit 1

wine "$build/veltdup.exe" </dev/null &
app=$!
window=""
for _ in $(seq 1 40); do
    window=$(xdotool search --onlyvisible --name 'velt' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.25
done
[ -n "$window" ] || { echo "drop: the window did not appear" >&2; exit 1; }
sleep 0.5
/usr/bin/python3 "$here/xdnd_drop.py" "$window" "$@"
dropped=$?
sleep "${VELT_DROP_WAIT:-2}" # the drop is handled from the program's message loop
wine "$build/winetool.exe" close velt-b004.20051024 20000 </dev/null >/dev/null 2>&1
wait "$app"
echo "drop: veltdup exited with code $?"
exit $dropped
