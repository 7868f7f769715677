#!/usr/bin/env bash
# Photographs the window idle and busy on a private virtual display: BUILD/screenshot-idle.png and
# BUILD/screenshot-busy.png, each cropped to the window. The busy state is entered from outside with the
# window's first private message (WMMY_PRE_EXEC, 1028) and left with the second (WMMY_POST_EXEC, 1029).
set -uo pipefail
build=${1:-build}
source "$(dirname "$0")/wine-env.sh"
trap wine_down EXIT
wine_up "$build" run own-display || exit 1

class=velt-b004.20051024
tool() { wine "$build/winetool.exe" "$@" </dev/null 2>/dev/null | tr -d '\r'; }
shoot() {
    local rect
    rect=$(tool rect "$class")
    [ -n "$rect" ] || { echo "screenshots: no window" >&2; return 1; }
    import -window root -crop "$rect" +repage "$1" && echo "screenshots: $1"
}

wine "$build/veltdup.exe" </dev/null >/dev/null 2>&1 &
app=$!
for _ in $(seq 1 40); do
    sleep 0.25
    [ -n "$(tool rect "$class")" ] && break
done
sleep 1
shoot "$build/screenshot-idle.png"
tool send "$class" 1028 >/dev/null
tool bars "$class" 350 700 # the upper bar: the whole run; the lower one: the current file
sleep 0.5
shoot "$build/screenshot-busy.png"
tool send "$class" 1029 >/dev/null
tool close "$class" 20000 >/dev/null
wait "$app"
