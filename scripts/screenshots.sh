#!/usr/bin/env bash
# Photographs the window idle and busy on a private virtual display: BUILD/screenshot-idle.png and
# BUILD/screenshot-busy.png, each cropped to the window. The busy state is entered from outside with the
# window's first private message (WMMY_PRE_EXEC, 1028) and left with the second (WMMY_POST_EXEC, 1029).
#   screenshots.sh [BUILD] [cp1252]
# With cp1252 the program runs under the ANSI code page 1252 of a Western Windows (LANG and LC_ALL C.UTF-8),
# and the pictures are BUILD/screenshot-cp1252-idle.png and BUILD/screenshot-cp1252-busy.png.
set -uo pipefail
build=${1:-build}
variant=${2:-}
case "$variant" in
'') name=screenshot ;;
cp1252) name=screenshot-cp1252 ;;
*)
    echo "screenshots: unknown variant $variant (only cp1252)" >&2
    exit 2
    ;;
esac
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

if [ "$variant" = cp1252 ]; then
    LANG=C.UTF-8 LC_ALL=C.UTF-8 wine "$build/veltdup.exe" </dev/null >/dev/null 2>&1 &
else
    wine "$build/veltdup.exe" </dev/null >/dev/null 2>&1 &
fi
app=$!
for _ in $(seq 1 40); do
    sleep 0.25
    [ -n "$(tool rect "$class")" ] && break
done
sleep 1
shoot "$build/$name-idle.png"
tool send "$class" 1028 >/dev/null
tool bars "$class" 350 700 # the upper bar: the whole run; the lower one: the current file
sleep 0.5
shoot "$build/$name-busy.png"
tool send "$class" 1029 >/dev/null
tool close "$class" 20000 >/dev/null
wait "$app"
