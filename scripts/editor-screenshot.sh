#!/usr/bin/env bash
# Regenerates the README's picture of the editor (docs/editor.png): the Win64
# build under wine on a virtual display, a driven preset, loud input so that
# the clip lamps, both response curves and the level trail show.
#
#   scripts/editor-screenshot.sh [OUTPUT.png]
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=setup-deps.sh
source "$repo/scripts/setup-deps.sh"
# shellcheck source=wine-session.sh
source "$repo/scripts/wine-session.sh"
dorn_setup_deps windows

out="${1:-$repo/docs/editor.png}"
build="$repo/build/win64"
cmake -S "$repo" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target FerrotoneDorn dorn_editor_picture >/dev/null

trap dorn_wine_stop EXIT
dorn_wine_start
mkdir -p "$(dirname "$out")"
tmp="$build/editor-screenshot.png"
(cd "$build" && wine tests/dorn_editor_picture.exe FerrotoneDorn.dll editor-screenshot.png --signal loud --ms 2000 \
    enable=1 preamp=0.62 buzz=0.55 punch=0.45 crunch=0.5 drive=0.7 low=0.6 high=0.35 level=0.5 \
    spkreso=0.8 spkroll=0.65 oversmp=0.5 limiter=1 stereo=1 psi_en=1 psi_thr=0.3 os_enab=0 </dev/null)
mv "$tmp" "$out"
echo "$out"
