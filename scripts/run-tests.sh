#!/usr/bin/env bash
# Builds the native and the Win64 targets and runs every test: the native
# suites, the same suites under AddressSanitizer/UndefinedBehaviorSanitizer,
# the concurrency test under ThreadSanitizer, a bounded fuzzing run of the
# host tool's WAV reader, and the Win64 host tests under
# wine (inside a private wine prefix and our own virtual X display).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup-deps.sh native windows

jobs=$(nproc)
passed=0
failed=0
# shellcheck source=wine-session.sh
source scripts/wine-session.sh
trap dorn_wine_stop EXIT

# Runs ctest in a build directory and adds its counts to the totals.
run_ctest() {
    local dir=$1
    shift
    local log
    log=$(mktemp)
    local status=0
    (cd "$dir" && ctest --output-on-failure "$@") 2>&1 | tee "$log" || status=$?
    local line
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
    if [ -n "$line" ]; then
        local f t
        f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
        t=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
        passed=$((passed + t - f))
        failed=$((failed + f))
    elif [ "$status" -ne 0 ]; then
        failed=$((failed + 1))
    fi
    rm -f "$log"
}

section() { printf '\n=== %s ===\n' "$*"; }

section "Win64 build"
cmake -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build build/win64 -j "$jobs"
# The DLL must load in any 64-bit host: nothing but system DLLs may be imported.
imports=$(x86_64-w64-mingw32-objdump -p build/win64/FerrotoneDorn.dll | sed -n 's/.*DLL Name: //p')
printf 'DLL imports: %s\n' "$(echo $imports)"
for dll in $imports; do
    case "${dll,,}" in
    kernel32.dll | user32.dll | gdi32.dll | msimg32.dll | ole32.dll | oleaut32.dll | windowscodecs.dll | \
        wininet.dll | msvcrt.dll | advapi32.dll | shell32.dll | comctl32.dll | api-ms-win-*) ;;
    *) echo "unexpected import: $dll"; failed=$((failed + 1)) ;;
    esac
done
exports=$(x86_64-w64-mingw32-objdump -p build/win64/FerrotoneDorn.dll | grep -cE '\] (VSTPluginMain|main)$' || true)
if [ "$exports" -ne 2 ]; then echo "entry points missing from the DLL's exports"; failed=$((failed + 1)); fi

section "Reproducible Win64 build"
# Two builds of one commit with the same SOURCE_DATE_EPOCH: identical DLLs.
if bash scripts/check-reproducible.sh; then passed=$((passed + 1)); else failed=$((failed + 1)); fi

# One display and one wine server for the whole run; stopped on exit.
dorn_wine_start

section "Win64 tests under wine"
run_ctest build/win64
if [ -d build/win64/editor-screenshots ]; then
    printf 'editor screenshots: %s\n' "$root/build/win64/editor-screenshots"
fi
if [ -d build/win64/about-screenshots ]; then
    printf 'About panel screenshots: %s\n' "$root/build/win64/about-screenshots"
fi

section "native build"
# The tool test also renders through the Win64 tool under wine.
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Release -DDORN_WIN_BUILD_DIR="$root/build/win64"
cmake --build build/native -j "$jobs"
section "native tests"
run_ctest build/native

section "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORN_SANITIZE=address,undefined -DDORN_BENCH=OFF
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_ctest build/asan

section "WAV reader fuzzing (libFuzzer, ASan + UBSan)"
# The committed corpus is replayed, then about a minute of fuzzing.
if bash tests/fuzz/run.sh 60; then passed=$((passed + 1)); else failed=$((failed + 1)); fi

section "ThreadSanitizer"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORN_SANITIZE=thread -DDORN_BENCH=OFF
cmake --build build/tsan -j "$jobs" --target dorn_concurrency_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build/tsan -L concurrency

printf '\n%d passed, %d failed\n' "$passed" "$failed"
[ "$failed" -eq 0 ]
