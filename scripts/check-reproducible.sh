#!/usr/bin/env bash
# Builds the Win64 plug-in twice, in two fresh build directories, with the
# same SOURCE_DATE_EPOCH and checks that both DLLs are byte for byte the same.
# The compiler takes the About panel's build date from SOURCE_DATE_EPOCH and
# the linker the PE header's time stamp. Usage: check-reproducible.sh [epoch]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export SOURCE_DATE_EPOCH=${1:-$(git log -1 --format=%ct 2>/dev/null || echo 1480464000)}
# Inside a make job server (the test script's) the builds take their jobs from it.
parallel=(-j "$(nproc)")
[[ "${MAKEFLAGS:-}" == *--jobserver-auth=* ]] && parallel=()
for d in a b; do
    rm -rf "build/reproducible-$d"
    cmake -S . -B "build/reproducible-$d" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DCMAKE_BUILD_TYPE=Release -DDORN_TESTS=OFF -DDORN_BENCH=OFF >/dev/null
    cmake --build "build/reproducible-$d" "${parallel[@]}" --target FerrotoneDorn >/dev/null
done
# The About panel's date, in the compiler's form ("Nov 30 2016", the day space-padded).
date_text=$(LC_ALL=C date -u -d "@$SOURCE_DATE_EPOCH" '+%b %e %Y')
if ! grep -aqF "$date_text" build/reproducible-a/FerrotoneDorn.dll; then
    echo "the DLL does not carry the build date '$date_text'" >&2
    exit 1
fi
if cmp -s build/reproducible-a/FerrotoneDorn.dll build/reproducible-b/FerrotoneDorn.dll; then
    echo "reproducible: two builds with SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH ($date_text) give identical DLLs"
else
    echo "not reproducible: the two DLLs differ" >&2
    cmp -l build/reproducible-a/FerrotoneDorn.dll build/reproducible-b/FerrotoneDorn.dll | head >&2 || true
    exit 1
fi
