#!/usr/bin/env bash
# Runs a command under a virtual X display of its own: Xvfb picks a free
# display number itself (-displayfd), and only that Xvfb is stopped after.
#
#   tests/linux/with-xvfb.sh COMMAND [ARGS...]
set -uo pipefail
command -v Xvfb >/dev/null || { echo "with-xvfb: Xvfb is missing (scripts/setup-deps.sh linux-editor)" >&2; exit 1; }
numfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
xvfb=$!
stop() {
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    rm -f "$numfile"
}
trap stop EXIT
for _ in $(seq 100); do
    [[ -s "$numfile" ]] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "with-xvfb: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
[[ -s "$numfile" ]] || { echo "with-xvfb: no display from Xvfb" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$numfile")"
"$@"
