#!/usr/bin/env bash
# Records the Windows decoder's pictures of the skin for the native decoder's
# test: builds the Win64 plug-in and the digest program, runs the program on
# the DLL under wine and writes tests/linux/wic-digests.txt.
#
#   tests/linux/make-wic-digests.sh [win64-build-dir]   (default build/win64)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/win64}
cd "$root"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target FerrotoneDorn dorn_wic_digests >/dev/null
# shellcheck source=../../scripts/wine-session.sh
source scripts/wine-session.sh
trap dorn_wine_stop EXIT
dorn_wine_start
out=$(mktemp)
{
    echo "# Premultiplied BGRA pixels of each skin image as the Windows build decodes"
    echo "# them: resource id, width, height, 64-bit FNV-1a of the pixel bytes and of"
    echo "# the PNG bytes decoded."
    echo "# Written by tests/linux/make-wic-digests.sh (the Win64 build under wine)."
    (cd "$build" && wine ./dorn_wic_digests.exe FerrotoneDorn.dll) | tr -d '\r'
} >"$out"
mv "$out" tests/linux/wic-digests.txt
echo "wrote tests/linux/wic-digests.txt"
