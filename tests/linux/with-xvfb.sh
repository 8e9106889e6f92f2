#!/usr/bin/env bash
# Runs a command under a virtual X display of its own, then stops only the
# Xvfb it started. The display is the first number from 200 up with neither
# a lock file nor a socket; the server is ready once it has written its
# number to the file given with -displayfd, and a server that finds the
# number taken after all exits, so the next one is tried.
#
#   tests/linux/with-xvfb.sh COMMAND [ARGS...]
set -uo pipefail
command -v Xvfb >/dev/null || { echo "with-xvfb: Xvfb is missing (scripts/setup-deps.sh linux-editor)" >&2; exit 1; }
xvfb=""
ready=$(mktemp)
stop() {
    if [[ -n "$xvfb" ]]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
    fi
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
for display in $(seq 200 299); do
    [[ -e "/tmp/.X${display}-lock" || -e "/tmp/.X11-unix/X${display}" ]] && continue
    : >"$ready"
    # -noreset: no server reset (and refused connections) each time the last client leaves.
    Xvfb ":${display}" -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
    xvfb=$!
    if serving "$xvfb" "$display"; then
        export DISPLAY=":${display}"
        "$@"
        exit $?
    fi
    stop  # another server took the number first
    xvfb=""
done
echo "with-xvfb: no free display" >&2
exit 1
