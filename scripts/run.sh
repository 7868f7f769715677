#!/usr/bin/env bash
# Starts veltdup under Wine. Arguments naming Unix paths are passed as Windows paths.
# Without a display the program runs on a virtual one: a screenshot is saved and the program is closed.
set -uo pipefail
build=$1
shift
source "$(dirname "$0")/wine-env.sh"
headless=""
[ -z "${DISPLAY:-}" ] && headless=1
trap wine_down EXIT
wine_up "$build" run || exit 1

args=()
for a in "$@"; do
    if [[ "$a" == /* || -e "$a" ]]; then
        args+=("$(winepath -w "$(realpath -m "$a")" 2>/dev/null </dev/null)")
    else
        args+=("$a")
    fi
done

if [ -z "$headless" ]; then
    wine "$build/veltdup.exe" "${args[@]}" </dev/null
    exit $?
fi

wine "$build/veltdup.exe" "${args[@]}" </dev/null &
app=$!
shot="$build/screenshot.png"
# Give it time to start and to work through its arguments, then photograph the screen.
for _ in $(seq 1 40); do
    sleep 0.25
    xwininfo -root -tree 2>/dev/null | grep -q 'veltdup.exe' && break
done
sleep "${VELT_SHOT_DELAY:-3}"
import -window root "$shot" 2>/dev/null && echo "run: no display; screenshot of the window saved to $shot"
wine "$build/winetool.exe" close velt-b004.20051024 20000 </dev/null >/dev/null 2>&1
wait "$app"
code=$?
echo "run: veltdup exited with code $code"
exit $code
