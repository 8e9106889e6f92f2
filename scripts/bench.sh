#!/usr/bin/env bash
# Builds and runs the benchmarks. The peer plug-in for the side-by-side figure
# comes from Debian's zam-plugins; without it that figure is skipped.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$repo/scripts/setup-deps.sh"
dorn_setup_deps native
dorn_setup_deps bench || echo "bench: peer plug-in not installed; its figure is skipped" >&2
cmake -S "$repo" -B "$repo/build/native" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$repo/build/native" -j"$(nproc)" --target dorn_bench
echo "cores: $(nproc)"
"$repo/build/native/bench/dorn_bench" "$@"

# The editor's refresh through its window, under wine: a plain program with
# medians over many ticks (Google Benchmark has no Windows build in Debian).
if command -v wine >/dev/null && command -v Xvfb >/dev/null; then
    dorn_setup_deps windows
    # shellcheck source=wine-session.sh
    source "$repo/scripts/wine-session.sh"
    cmake -S "$repo" -B "$repo/build/win64" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$repo/build/win64" -j"$(nproc)" --target dorn_editor_bench >/dev/null
    trap dorn_wine_stop EXIT
    dorn_wine_start
    for scale in 1 1.5 2; do
        echo
        (cd "$repo/build/win64" && wine bench/win/dorn_editor_bench.exe FerrotoneDorn.dll --scale "$scale" </dev/null)
    done
else
    echo "bench: wine not installed; the editor refresh figures are skipped" >&2
fi
