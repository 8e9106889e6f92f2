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
    Enable=1 Preamp=0.62 Buzz=0.55 Punch=0.45 Crunch=0.5 Drive=0.7 Low=0.6 High=0.35 Level=0.5 \
    SpkReso=0.8 SpkRoll=0.65 OverSmp=0.5 Limiter=1 Stereo=1 PSI_En=1 PSI_Thr=0.3 OS_Enab=0 </dev/null)
mv "$tmp" "$out"
echo "$out"
