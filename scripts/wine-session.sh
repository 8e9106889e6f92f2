# Sourced by the scripts that run Win64 programs outside the test suite: a
# virtual X display and a private wine prefix with one wine server, both
# removed again by dorn_wine_stop (call it from an EXIT trap).
#
#   dorn_wine_start    sets DISPLAY, WINEPREFIX and friends for this shell
#   dorn_wine_stop     stops the wine server and the display, removes the prefix

dorn_wine_xvfb_pid=""
dorn_wine_prefix=""

dorn_wine_start() {
    local display=99
    while [[ -e "/tmp/.X${display}-lock" || -e "/tmp/.X11-unix/X${display}" ]]; do display=$((display + 1)); done
    Xvfb ":${display}" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    dorn_wine_xvfb_pid=$!
    export DISPLAY=":${display}"
    dorn_wine_prefix=$(mktemp -d)
    export WINEPREFIX="$dorn_wine_prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wineserver -p
    wineboot -i >/dev/null 2>&1 || true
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
