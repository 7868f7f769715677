# Sourced by the scripts that run Windows programs. Each purpose has a Wine prefix of its own in the build
# folder (BUILD/wine-run, BUILD/wine-test, BUILD/wine-bench), so a test run never waits for an open window
# and never ends another command's programs.
#   wine_up BUILD_DIR PURPOSE [own-display]   clear what a killed command left there, prepare, start
#   wine_down                                 end everything in the prefix and the display (an EXIT trap)

export LANG=ja_JP.UTF-8
export LC_ALL=ja_JP.UTF-8 # Wine takes the ANSI code page (932) from here; LC_ALL wins over the caller's
export WINEDEBUG=-all     # also silences "wine32 is missing" on every start
export WINEDLLOVERRIDES="mscoree,mshtml="

# The server stays up this many seconds after its last process: enough for the gaps between test
# programs, short enough that a server left by a killed command goes away by itself.
_velt_linger=30
_velt_xvfb_pid=""
_velt_keeper_pid=""
_velt_owner=""

# Field 22 of /proc/PID/stat: with the pid it names one process, even after the pid was reused.
_velt_start_time() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    set -- $stat
    echo "${20}"
}

# This shell and its ancestors: a caller that exported the same WINEPREFIX must not be swept away.
_velt_own_pids() {
    local pid=$$ stat
    while [ -n "$pid" ] && [ "$pid" != 0 ]; do
        echo "$pid"
        stat=$(cat "/proc/$pid/stat" 2>/dev/null) || break
        stat=${stat##*) }
        set -- $stat
        pid=$2
    done
}

# Ends every process whose environment names PREFIX: Wine's services have been seen to outlive their server,
# blocked in a pipe read, and a killed command also leaves its server, keeper and Xvfb behind.
_velt_sweep() {
    local prefix=$1 file pid own
    own=" $(_velt_own_pids | tr '\n' ' ') "
    # grep without WINEPREFIX in its own environment, or it would find itself.
    for file in $(env -u WINEPREFIX grep -lsaxzF "WINEPREFIX=$prefix" /proc/[0-9]*/environ); do
        pid=${file#/proc/}
        pid=${pid%%/*}
        [[ "$own" == *" $pid "* ]] || kill -9 "$pid" 2>/dev/null
    done
    return 0
}

# Ends everything that runs in PREFIX: its server and the processes it knows, then the rest. Never waits
# long: a server that does not answer is killed with the rest.
_velt_end_prefix() {
    local prefix=$1
    [ -d "$prefix" ] || return 0
    WINEPREFIX=$prefix timeout 10 wineserver -k </dev/null >/dev/null 2>&1
    WINEPREFIX=$prefix timeout 10 wineserver -w </dev/null >/dev/null 2>&1
    _velt_sweep "$prefix"
}

_velt_start_xvfb() {
    local fifo display
    fifo=$(mktemp -u) && mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" </dev/null >/dev/null 2>&1 &
    _velt_xvfb_pid=$!
    read -r -t 20 display <"$fifo" || true
    rm -f "$fifo"
    [ -n "$display" ] || { echo "wine-env: Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$display"
}

# One `wine reg add`, its failure reported.
_velt_reg_add() {
    wine reg add "$@" /f </dev/null >/dev/null 2>&1 && return 0
    echo "wine-env: wine reg add $1 $3 failed (exit $?)" >&2
    return 1
}

# Settings every purpose needs. The marker is written last, so a set-up that failed is tried again next time.
_velt_prepare_prefix() {
    echo "wine-env: preparing the Wine prefix $WINEPREFIX (once, about 15 s)"
    local code=0
    wineboot -u </dev/null >/dev/null 2>&1 || code=$?
    # The registry files are written when the server ends; the system folder is there at once.
    if [ "$code" != 0 ] || [ ! -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; then
        echo "wine-env: wineboot -u failed (exit $code) in $WINEPREFIX" >&2
        return 1
    fi
    # Unmanaged windows: Wine draws the caption itself and does not wait for a window manager.
    _velt_reg_add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N || return 1
    # The window's font face asks for a proportional Gothic; map it to the IPA one.
    _velt_reg_add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ Ｐゴシック' /d 'IPAPGothic' || return 1
    # Wine does not look in /usr/share/wine/fonts here, so without this the caption buttons are drawn with a
    # Gothic face as the letters 0 1 r. Fonts listed under this key with a full path are loaded.
    _velt_reg_add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v 'Marlett (TrueType)' \
        /d 'Z:\usr\share\wine\fonts\marlett.ttf' || return 1
    touch "$WINEPREFIX/.velt-ready"
}

wine_up() {
    local build=$1 purpose=$2 own_display=${3:-}
    build=$(cd "$build" && pwd) || return 1
    export WINEPREFIX="$build/wine-$purpose"

    # Before each purpose had its own prefix, all shared BUILD/wineprefix with a server that never ended.
    if [ -d "$build/wineprefix" ]; then
        echo "wine-env: removing the old shared prefix $build/wineprefix"
        _velt_end_prefix "$build/wineprefix"
        rm -rf "$build/wineprefix"
    fi

    # A command still running in this prefix is left alone; one that was killed left this file behind.
    local owner_file="$WINEPREFIX.owner" pid start what
    if [ -f "$owner_file" ] && read -r pid start what <"$owner_file" &&
        [ "$(_velt_start_time "$pid")" = "$start" ]; then
        echo "wine-env: $WINEPREFIX is in use by $what (pid $pid); let it end first" >&2
        return 1
    fi
    _velt_end_prefix "$WINEPREFIX"
    echo "$$ $(_velt_start_time $$) ${0##*/}" >"$owner_file"
    _velt_owner=$owner_file

    if [ -n "$own_display" ] || [ -z "${DISPLAY:-}" ]; then
        _velt_start_xvfb || return 1
    fi
    mkdir -p "$WINEPREFIX"
    # The server first, with its output nowhere: Wine's background processes then never hold the callers'
    # pipes open (ctest waits for every process that holds its pipe).
    local code=0
    wineserver -p"$_velt_linger" </dev/null >/dev/null 2>&1 || code=$?
    if [ "$code" != 0 ]; then
        echo "wine-env: wineserver -p did not start (exit $code) for $WINEPREFIX" >&2
        return 1
    fi
    if [ ! -f "$WINEPREFIX/.velt-ready" ]; then
        _velt_prepare_prefix || return 1
    fi
    wine wineboot </dev/null >/dev/null 2>&1 # warm-up outside the measured runs
    if [ -f "$build/winetool.exe" ]; then
        wine "$build/winetool.exe" keep </dev/null >/dev/null 2>&1 &
        _velt_keeper_pid=$!
        # Wait for its window: the first window starts Wine's desktop process, which then holds the stdio of
        # whoever started it. Started by a test instead, it held ctest's pipe and the test timed out (seen
        # under load, when the keeper came up late).
        local _ found=""
        for _ in $(seq 1 100); do
            wine "$build/winetool.exe" rect veltdup-winetool-keeper </dev/null >/dev/null 2>&1 && found=1 && break
            sleep 0.2
        done
        [ -n "$found" ] || echo "wine-env: the keeper's window did not appear" >&2
    fi
    return 0
}

wine_down() {
    [ -n "$_velt_owner" ] || return 0
    timeout 10 wineserver -k </dev/null >/dev/null 2>&1
    timeout 10 wineserver -w </dev/null >/dev/null 2>&1
    if [ -n "$_velt_xvfb_pid" ]; then
        kill "$_velt_xvfb_pid" 2>/dev/null # politely first: it removes its lock and socket files
        local _
        for _ in $(seq 1 50); do
            kill -0 "$_velt_xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
    fi
    _velt_sweep "$WINEPREFIX"
    # Both ended by now: reap them.
    [ -n "$_velt_keeper_pid" ] && wait "$_velt_keeper_pid" 2>/dev/null
    [ -n "$_velt_xvfb_pid" ] && wait "$_velt_xvfb_pid" 2>/dev/null
    rm -f "$_velt_owner"
    _velt_owner=""
    return 0
}
