#!/usr/bin/env bash
# Regenerates the README's picture of the native Linux editor: the editor
# of the native build on a virtual display of its own, with the same preset
# and loud input as the Windows picture.
#
#   bash scripts/editor-screenshot-linux.sh [OUTPUT.png]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out="${1:-$repo/docs/editor-linux.png}"
build="$repo/build/native"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target FerrotoneDorn dorn_linux_editor_picture >/dev/null
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
bash "$repo/tests/linux/with-xvfb.sh" "$build/dorn_linux_editor_picture" "$build/FerrotoneDorn.so" "$out" \
    --signal loud --ms 2000 \
    Enable=1 Preamp=0.62 Buzz=0.55 Punch=0.45 Crunch=0.5 Drive=0.7 Low=0.6 High=0.35 Level=0.5 \
    SpkReso=0.8 SpkRoll=0.65 OverSmp=0.5 Limiter=1 Stereo=1 PSI_En=1 PSI_Thr=0.3 OS_Enab=0 </dev/null
echo "$out"
