#!/usr/bin/env bash
# The LV2 build's cost: Google Benchmark against the VST2 build in one run,
# then Debian's lv2bench on our bundle beside two LV2 peers that Debian
# packages (guitarix's Alembic preamp model, Calf's saturator).
#
#   bash scripts/lv2-bench.sh [FRAMES]     (default 960000: 20 s at 48 kHz)
#
# lv2bench runs every plug-in at its ports' defaults, and ours defaults to
# program 0 with the chain switched off; it therefore runs a scratch copy of
# the bundle whose defaults are the settings named below.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
frames=${1:-960000}
block=256
source "$repo/scripts/setup-deps.sh"
dorn_setup_deps native lv2peers
build="$repo/build/native"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target FerrotoneDornLv2 dorn_lv2_bench >/dev/null
echo "cores: $(nproc)"
"$build/bench/dorn_lv2_bench"

uri=urn:qen:ferrotone-dorn
peers=("http://guitarix.sourceforge.net/plugins/gx_alembic#alembic" "http://calf.sourceforge.net/plugins/Saturator")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A copy of the bundle whose port defaults are SYMBOL=VALUE settings.
bundle_with() {
    local dir=$1
    shift
    mkdir -p "$dir"
    cp -r "$build/FerrotoneDorn.lv2" "$dir/"
    awk -v settings="$*" '
        BEGIN { n = split(settings, kv, " "); for (i = 1; i <= n; ++i) { split(kv[i], p, "="); want[p[1]] = p[2] } }
        /lv2:symbol "/ { match($0, /"[^"]*"/); sym = substr($0, RSTART + 1, RLENGTH - 2) }
        /lv2:default / && (sym in want) { sub(/lv2:default [^ ;]*/, "lv2:default " want[sym]); delete want[sym] }
        { print }' "$build/FerrotoneDorn.lv2/FerrotoneDorn.ttl" >"$dir/FerrotoneDorn.lv2/FerrotoneDorn.ttl"
}

# Seconds for the frames, ns per frame, and times real time at 48 kHz.
run_lv2bench() {
    local path=$1 label=$2 plugin=$3 line seconds
    line=$(LV2_PATH="$path" lv2bench -f -b "$block" -n "$frames" "$plugin" 2>/dev/null | grep -v '^#' | tail -1)
    seconds=$(awk '{print $3}' <<<"$line")
    [[ -n $seconds ]] || { printf '%-44s (not run)\n' "$label"; return; }
    awk -v s="$seconds" -v n="$frames" -v l="$label" \
        'BEGIN { printf "%-44s %9.4f s  %8.1f ns/frame  %7.1f x real time\n", l, s, s * 1e9 / n, n / 48000 / s }'
}

echo
echo "lv2bench, $frames frames in blocks of $block:"
bundle_with "$scratch/mono1x" enable=1.0
run_lv2bench "$scratch/mono1x" "Ferrotone Dorn, chain on, 1x, mono to both" "$uri"
bundle_with "$scratch/stereo4x" enable=1.0 stereo=1.0 oversmp=0.5 psi_en=1.0 os_enab=1.0
run_lv2bench "$scratch/stereo4x" "Ferrotone Dorn, all on, 4x, stereo" "$uri"
run_lv2bench "$build" "Ferrotone Dorn, program 0 (chain off)" "$uri"
for peer in "${peers[@]}"; do
    run_lv2bench /usr/lib/lv2 "$(LV2_PATH=/usr/lib/lv2 lv2info "$peer" 2>/dev/null | sed -n 's/^\tName: *//p')" "$peer"
done
