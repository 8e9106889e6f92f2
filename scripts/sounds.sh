#!/usr/bin/env bash
# Measures the factory sounds through the native build and pictures them:
# prints the README's table of sounds (loudness on the four guitar clips of
# Debian's sonic-pi-samples against the dry clips, THD of a 220 Hz sine at
# -12 dBFS, oversampling) and the aliasing each would have at each factor,
# and writes the figure of the README, one row per sound. Sets up a fresh
# Debian 12 machine on the way.
#
#   scripts/sounds.sh [PICTURE]     (default docs/sounds.png)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=setup-deps.sh
source "$repo/scripts/setup-deps.sh"
dorn_setup_deps native demo

picture="${1:-$repo/docs/sounds.png}"
build="$repo/build/native"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target FerrotoneDorn ferrotone-dorn >/dev/null

tool=(--tool "$build/ferrotone-dorn" --plugin "$build/FerrotoneDorn.so")
/usr/bin/python3 "$repo/scripts/factory_sounds.py" "${tool[@]}"
echo
/usr/bin/python3 "$repo/scripts/factory_sounds.py" "${tool[@]}" --aliasing
/usr/bin/python3 "$repo/scripts/plot_sounds.py" "${tool[@]}" "$picture"
echo "$picture"
