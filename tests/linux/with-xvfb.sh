#!/usr/bin/env bash
# Runs a command under a virtual X display of its own, then stops only the
# Xvfb servers it started. The display is the first number from 200 up with
# neither a lock file nor a socket; a server is ready once it has written its
# number to the file given with -displayfd, and a server that finds the
# number taken after all exits, so the next one is tried.
#
#   tests/linux/with-xvfb.sh [--two-screens] [--second-display] COMMAND [ARGS...]
#
# --two-screens gives each server a second screen (DISPLAY stays on the
# first); --second-display starts another server, its name in
# DORN_SECOND_DISPLAY, for hosts on a display other than DISPLAY.
set -uo pipefail
command -v Xvfb >/dev/null || { echo "with-xvfb: Xvfb is missing (scripts/setup-deps.sh linux-editor)" >&2; exit 1; }
# Room for the editor at 2x (1706 x 760) and a host window around it.
screens=(-screen 0 1920x1200x24)
second=0
while [[ $# -gt 0 ]]; do
    case "$1" in
    --two-screens) screens+=(-screen 1 1024x768x24); shift ;;
    --second-display) second=1; shift ;;
    *) break ;;
    esac
done
servers=()
ready=$(mktemp)
stop() {
    local pid
    for pid in "${servers[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
}
trap 'stop; rm -f "$ready"' EXIT
# Waits until Xvfb $1 serves display $2; false when it gave up.
serving() {
    local i
    for i in $(seq 100); do
        kill -0 "$1" 2>/dev/null || return 1
        [[ "$(tr -d '[:space:]' <"$ready")" == "$2" ]] && return 0
        sleep 0.05
    done
    return 1
}
# Starts a server on the first free display from $1 up; its number in $started.
start_server() {
    local display xvfb
    for display in $(seq "$1" 299); do
        [[ -e "/tmp/.X${display}-lock" || -e "/tmp/.X11-unix/X${display}" ]] && continue
        : >"$ready"
        # -noreset: no server reset (and refused connections) each time the last client leaves.
        Xvfb ":${display}" -displayfd 3 -noreset "${screens[@]}" -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
        xvfb=$!
        if serving "$xvfb" "$display"; then
            servers+=("$xvfb")
            started=$display
            return 0
        fi
        kill "$xvfb" 2>/dev/null  # another server took the number first
        wait "$xvfb" 2>/dev/null
    done
    return 1
}
start_server 200 || { echo "with-xvfb: no free display" >&2; exit 1; }
export DISPLAY=":${started}"
if [[ $second -eq 1 ]]; then
    start_server $((started + 1)) || { echo "with-xvfb: no second free display" >&2; exit 1; }
    export DORN_SECOND_DISPLAY=":${started}"
fi
"$@"
exit $?
