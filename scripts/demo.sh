#!/usr/bin/env bash
# Renders a guitar clip through the plug-in with one of its factory sounds,
# then pictures input and output. Sets up a fresh Debian 12 machine on the way.
# When wine is installed it also pictures the editor showing the sound,
# through the Win64 build on a virtual display of its own.
#
#   scripts/demo.sh [CLIP] [OUTPUT_DIR] [SOUND]
#
# CLIP defaults to a recorded guitar from Debian's sonic-pi-samples;
# OUTPUT_DIR to out/demo in the repository; SOUND to the factory sound
# "Classic Crunch" (ferrotone-dorn --list-presets names them all). The folder
# is printed at the end.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=setup-deps.sh
source "$repo/scripts/setup-deps.sh"
dorn_setup_deps native demo

clip="${1:-/usr/share/sonic-pi/samples/guit_em9.flac}"
out="${2:-$repo/out/demo}"
sound="${3:-Classic Crunch}"
build="$repo/build/native"
if [[ ! -r "$clip" ]]; then
    echo "demo: cannot read '$clip'" >&2
    exit 1
fi

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target FerrotoneDorn ferrotone-dorn >/dev/null

mkdir -p "$out"
name="$(basename "${clip%.*}")"
input="$out/$name-input.wav"
output="$out/$name-dorn.wav"
picture="$out/$name-dorn.png"
sox "$clip" -e floating-point -b 32 "$input"
"$build/ferrotone-dorn" --plugin "$build/FerrotoneDorn.so" --preset "$sound" --float "$input" "$output"
/usr/bin/python3 "$repo/scripts/plot_demo.py" "$input" "$output" "$picture"

# The editor with the same preset, fed a loud tone so that its displays move.
if command -v wine >/dev/null && command -v Xvfb >/dev/null && command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    # shellcheck source=wine-session.sh
    source "$repo/scripts/wine-session.sh"
    winbuild="$repo/build/win64"
    editor_name="$name-editor.png"
    # The audio above is the demo's result: a failure here costs only the picture.
    if cmake -S "$repo" -B "$winbuild" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
            -DCMAKE_BUILD_TYPE=Release >/dev/null &&
        cmake --build "$winbuild" -j"$(nproc)" --target FerrotoneDorn dorn_editor_picture >/dev/null; then
        trap dorn_wine_stop EXIT
        dorn_wine_start
        if (cd "$winbuild" && wine tests/dorn_editor_picture.exe FerrotoneDorn.dll "demo-$editor_name" \
                --signal loud --ms 1500 --preset "$sound" </dev/null >/dev/null 2>&1); then
            mv "$winbuild/demo-$editor_name" "$out/$editor_name"
        else
            echo "demo: the editor picture failed" >&2
        fi
        dorn_wine_stop
        trap - EXIT
    else
        echo "demo: the Win64 build failed; no editor picture" >&2
    fi
fi
echo "$out"
