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
