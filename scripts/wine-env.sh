# Sourced by the run and test scripts: a Wine prefix of the build's own, a display, and a clean end.
#   wine_up BUILD_DIR [own-display]   prepare and start; wine_down   stop everything that was started

export LANG=ja_JP.UTF-8
export LC_ALL=ja_JP.UTF-8 # Wine takes the ANSI code page (932) from here; LC_ALL wins over the caller's
export WINEDEBUG=-all     # also silences "wine32 is missing" on every start
export WINEDLLOVERRIDES="mscoree,mshtml="

_velt_xvfb_pid=""
_velt_keeper_pid=""

_velt_start_xvfb() {
    local fifo display
    fifo=$(mktemp -u) && mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    _velt_xvfb_pid=$!
    read -r -t 20 display <"$fifo" || true
    rm -f "$fifo"
    [ -n "$display" ] || { echo "wine-env: Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$display"
}

wine_up() {
    local build=$1 own_display=${2:-}
    export WINEPREFIX="$(cd "$build" && pwd)/wineprefix"
    if [ -n "$own_display" ] || [ -z "${DISPLAY:-}" ]; then
        _velt_start_xvfb || return 1
    fi
    mkdir -p "$WINEPREFIX"
    wineserver -w </dev/null >/dev/null 2>&1 || true
    # A persistent server first: Wine's background processes then never hold the callers' pipes open.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    if [ ! -f "$WINEPREFIX/.velt-ready" ]; then
        echo "wine-env: preparing the Wine prefix (once, about 15 s)"
        wineboot -u </dev/null >/dev/null 2>&1
        # Unmanaged windows: Wine draws the caption itself and does not wait for a window manager.
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
        # The window's font face asks for a proportional Gothic; map it to the IPA one.
        wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ Ｐゴシック' /d 'IPAPGothic' /f \
            </dev/null >/dev/null 2>&1
        touch "$WINEPREFIX/.velt-ready"
    fi
    if [ ! -f "$WINEPREFIX/.velt-fonts" ]; then
        # Wine does not look in /usr/share/wine/fonts here, so without this the caption buttons are drawn
        # with a Gothic face as the letters 0 1 r. Fonts listed under this key with a full path are loaded.
        wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v 'Marlett (TrueType)' \
            /d 'Z:\usr\share\wine\fonts\marlett.ttf' /f </dev/null >/dev/null 2>&1 &&
            touch "$WINEPREFIX/.velt-fonts"
    fi
    wine wineboot </dev/null >/dev/null 2>&1 # warm-up outside the measured runs
    if [ -f "$build/winetool.exe" ]; then
        wine "$build/winetool.exe" keep </dev/null >/dev/null 2>&1 &
        _velt_keeper_pid=$!
    fi
}

wine_down() {
    [ -n "${WINEPREFIX:-}" ] || return 0
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    [ -n "$_velt_keeper_pid" ] && wait "$_velt_keeper_pid" 2>/dev/null
    # Seen once: Wine's service processes outliving the server. End whatever still runs in this prefix.
    local pid
    for pid in $(grep -lsaz "^WINEPREFIX=$WINEPREFIX\$" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
        [ "$pid" != "$$" ] && kill -9 "$pid" 2>/dev/null
    done
    if [ -n "$_velt_xvfb_pid" ]; then
        kill "$_velt_xvfb_pid" 2>/dev/null
        wait "$_velt_xvfb_pid" 2>/dev/null
    fi
    return 0
}
