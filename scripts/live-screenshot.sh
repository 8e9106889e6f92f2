#!/usr/bin/env bash
# Regenerates the README's picture of ferrotone-dorn-live: its window on a
# virtual display of its own, against a JACK server of its own (the dummy
# backend, 48 kHz, 256 frames), with the live tests' partner playing a
# recorded guitar (Debian's sonic-pi-samples) into it over and over.
#
#   bash scripts/live-screenshot.sh [OUTPUT.png]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out="${1:-$repo/docs/live-window.png}"
build="$repo/build/native"
bash "$repo/scripts/setup-deps.sh" native
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target ferrotone-dorn-live dorn_live_probe dorn_live_window >/dev/null
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")

# Under the virtual display: the server, the partner, the application; each
# stopped by its own process id, whatever happens.
session() {
    jackd="" probe="" app=""
    scratch=$(mktemp -d)
    server="dorn-live-shot-$$"
    export JACK_DEFAULT_SERVER="$server" XDG_CONFIG_HOME="$scratch/config"
    trap 'for pid in $app $probe $jackd; do kill $pid 2>/dev/null; wait $pid 2>/dev/null; done; rm -rf "$scratch"' EXIT
    ffmpeg -loglevel error -i /usr/share/sonic-pi/samples/guit_em9.flac -ac 1 -ar 48000 -f f32le "$scratch/clip.f32"
    jackd --no-realtime --sync --name "$server" -d dummy -r 48000 -p 256 >"$scratch/jackd.log" 2>&1 &
    jackd=$!
    jack_wait --server "$server" --wait --timeout 20 >/dev/null 2>&1
    mkfifo "$scratch/probe.in"
    "$build/tests/live/dorn_live_probe" --play "$scratch/clip.f32" --record "$scratch/rec.f32" --loop --lead 2 \
        <"$scratch/probe.in" >"$scratch/probe.out" &
    probe=$!
    exec {commands}>"$scratch/probe.in"
    until grep -q '^ready$' "$scratch/probe.out"; do kill -0 $probe; sleep 0.05; done
    "$build/ferrotone-dorn-live" --preset "Classic Crunch" --param Drive=0.55 --param Level=0.3 \
        --input dorn-probe-play:out --output dorn-probe-rec:in_l,dorn-probe-rec:in_r 2>"$scratch/app.log" &
    app=$!
    window=$("$build/tests/live/dorn_live_window" find "Ferrotone Dorn" 20 | sed -n 's/^window=\([^ ]*\) .*/\1/p')
    until grep -q '^connected$' "$scratch/probe.out"; do kill -0 $probe; sleep 0.05; done
    # Two seconds of guitar: the lamps lit and the level plot drawn.
    echo "wait 96000" >&$commands
    until grep -q '^waited$' "$scratch/probe.out"; do kill -0 $probe; sleep 0.05; done
    "$build/tests/live/dorn_live_window" shot "$window" "$out"
    "$build/tests/live/dorn_live_window" close "$window"
    wait $app
    app=""
    echo stop >&$commands
    wait $probe
    probe=""
}
export -f session
export build out
bash "$repo/tests/linux/with-xvfb.sh" bash -c session
echo "$out"
