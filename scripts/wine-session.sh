#!/usr/bin/env bash
# A virtual X display and a private wine prefix with one persistent wine
# server, for running Win64 programs outside a Windows machine.
#
# Sourced:
#   dorn_wine_start    sets DISPLAY, WINEPREFIX and friends for this shell; with
#                      DORN_WINE_LOGPIXELS set, the prefix's system DPI is that
#   dorn_wine_stop     stops the wine server and the display, removes the prefix
#                      (call it from an EXIT trap)
#   dorn_wine_template DIR
#                      prepares a booted prefix in DIR; later dorn_wine_start
#                      calls copy it instead of booting one (export
#                      DORN_WINE_TEMPLATE=DIR), which takes a fraction of a second
#
# Run as a program, it is a wine that gives the one program it starts a
# display, a prefix and a wine server of its own, so that programs that open
# windows or move the pointer can run side by side:
#   bash wine-session.sh PROGRAM [ARGUMENTS...]

dorn_wine_xvfb_pid=""
dorn_wine_prefix=""

# Starts Xvfb on a display it picks itself (no race with other servers
# starting at the same time) and exports DISPLAY.
dorn_wine_display() {
    local fifo number
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    # Room for the editor at 2x (1706 x 760) and a host window around it.
    Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    dorn_wine_xvfb_pid=$!
    read -r number <"$fifo" || true
    rm -f "$fifo"
    if [[ -z "$number" ]]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":${number}"
}

dorn_wine_env() {
    export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
}

dorn_wine_template() {
    local dir=$1
    mkdir -p "$dir"
    (
        dorn_wine_env "$dir"
        wineboot -i >/dev/null 2>&1 || true
        wineserver -w
    )
}

dorn_wine_start() {
    dorn_wine_display || return 1
    dorn_wine_prefix=$(mktemp -d)
    dorn_wine_env "$dorn_wine_prefix"
    if [[ -n "${DORN_WINE_TEMPLATE:-}" && -f "$DORN_WINE_TEMPLATE/system.reg" ]]; then
        # The system DLLs are only read: linked, not copied (600 MB).
        tar -C "$DORN_WINE_TEMPLATE" --exclude=./drive_c/windows/system32 -cf - . | tar -C "$dorn_wine_prefix" -xf -
        cp -al "$DORN_WINE_TEMPLATE/drive_c/windows/system32" "$dorn_wine_prefix/drive_c/windows/"
        wineserver -p
        # Starts the prefix's services now, detached from the caller's output
        # (a test reading a program's output would wait for them otherwise).
        wineboot >/dev/null 2>&1 || true
    else
        wineserver -p
        wineboot -i >/dev/null 2>&1 || true
    fi
    if [[ -n "${DORN_WINE_LOGPIXELS:-}" ]]; then
        # The system DPI: read by each program as it starts.
        wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$DORN_WINE_LOGPIXELS" /f \
            >/dev/null 2>&1 || return 1
    fi
}

dorn_wine_stop() {
    if [[ -n "$dorn_wine_prefix" ]]; then
        WINEPREFIX="$dorn_wine_prefix" wineserver -k >/dev/null 2>&1 || true
        rm -rf "$dorn_wine_prefix"
        dorn_wine_prefix=""
    fi
    if [[ -n "$dorn_wine_xvfb_pid" ]]; then
        kill "$dorn_wine_xvfb_pid" >/dev/null 2>&1 || true
        wait "$dorn_wine_xvfb_pid" 2>/dev/null || true
        dorn_wine_xvfb_pid=""
    fi
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    set -u
    wine=$(command -v wine64 || command -v wine)
    trap dorn_wine_stop EXIT
    trap 'exit 143' TERM
    trap 'exit 130' INT
    dorn_wine_start || exit 1
    status=0
    "$wine" "$@" || status=$?
    exit "$status"
fi
