#!/usr/bin/env bash
# The native editor and the Win64 editor under wine, pictured in the same
# states at each scale, must show the same pixels (at most 1 apart per
# channel).
#
#   tests/linux/compare-with-win64.sh WIN64_BUILD NATIVE_PICTURE_PROGRAM NATIVE_MODULE OUT_DIR
set -euo pipefail
win=$(cd "$1" && pwd)
picture=$(realpath "$2")
module=$(realpath "$3")
out=$(mkdir -p "$4" && cd "$4" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for f in "$win/FerrotoneDorn.dll" "$win/tests/dorn_editor_picture.exe"; do
    [[ -f "$f" ]] || { echo "missing $f" >&2; exit 1; }
done
# shellcheck source=../../scripts/wine-session.sh
source "$here/../../scripts/wine-session.sh"
trap dorn_wine_stop EXIT
dorn_wine_start

# name and parameter settings (by port symbol) of each state; silence keeps the pictures still
states=(
    "defaults|"
    "moved|drive=0.6 low=0.3 high=0.85 level=1 stereo=1 limiter=1"
    "oversampled|oversmp=1 softclip=1 asymm=1 preamp=0.1 spkreso=0.2 spkroll=0.4"
)
status=0
for scale in 1 1.5 2; do
    for state in "${states[@]}"; do
        name=${state%%|*}
        read -r -a settings <<<"${state#*|}"
        [[ $scale == 1 ]] || name="$name-${scale}x"
        (cd "$win" && wine tests/dorn_editor_picture.exe FerrotoneDorn.dll "$out/$name-win64.png" \
            --signal silence --ms 1500 --scale "$scale" "${settings[@]}")
        bash "$here/with-xvfb.sh" "$picture" "$module" "$out/$name-linux.png" \
            --ms 1500 --scale "$scale" "${settings[@]}"
        printf '%s: ' "$name"
        "$picture" --diff "$out/$name-linux.png" "$out/$name-win64.png" || status=1
    done
done
exit $status
