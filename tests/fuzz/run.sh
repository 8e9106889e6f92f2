#!/usr/bin/env bash
# Builds the WAV reader's fuzz target with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer, replays the committed corpus, then fuzzes
# for a bounded time. New inputs go to build/fuzz/corpus, never into the
# committed seeds; a crash or a hang leaves its input in build/fuzz/.
#
#   tests/fuzz/run.sh [SECONDS]      (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
seconds=${1:-60}

bash scripts/setup-deps.sh fuzz

out=build/fuzz
mkdir -p "$out/corpus"
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I. tests/fuzz/wav_reader_fuzz.cpp tools/host/WavFile.cpp tools/host/Platform.cpp -ldl \
    -o "$out/wav_reader_fuzz"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
echo "fuzz: replaying $(ls tests/fuzz/corpus | wc -l) seed files"
"$out/wav_reader_fuzz" -runs=0 tests/fuzz/corpus
# A second per input is a hang: the hostile seeds finish in microseconds.
"$out/wav_reader_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/" "$out/corpus" tests/fuzz/corpus
