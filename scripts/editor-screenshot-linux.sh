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
    enable=1 preamp=0.62 buzz=0.55 punch=0.45 crunch=0.5 drive=0.7 low=0.6 high=0.35 level=0.5 \
    spkreso=0.8 spkroll=0.65 oversmp=0.5 limiter=1 stereo=1 psi_en=1 psi_thr=0.3 os_enab=0 </dev/null
echo "$out"
