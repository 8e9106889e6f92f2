#!/usr/bin/env bash
# Runs a command while it holds one job slot of the make job server whose
# pipe is open on the descriptor named by DORN_JOB_SLOTS (the test script's
# pool, shared with the make builds). Without it, simply runs the command.
# Also a compiler and linker launcher for builds that are no make builds.
#
#   job-slot.sh COMMAND [ARGUMENTS...]
if [[ -z "${DORN_JOB_SLOTS:-}" ]]; then
    exec "$@"
fi
token=""
# make keeps the pipe non-blocking: an empty pipe is asked again shortly.
until IFS= read -r -n 1 -u "$DORN_JOB_SLOTS" token 2>/dev/null && [[ -n "$token" ]]; do sleep 0.05; done
status=0
"$@" || status=$?
printf '%s' "$token" >&"$DORN_JOB_SLOTS"
exit "$status"
