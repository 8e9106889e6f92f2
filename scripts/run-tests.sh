#!/usr/bin/env bash
# Builds the native and the Win64 targets and runs every test: the native
# suites, the same suites under AddressSanitizer/UndefinedBehaviorSanitizer,
# the concurrency test under ThreadSanitizer, a bounded fuzzing run of the
# host tool's WAV reader, a reproducibility check of the Win64 DLL, and the
# Win64 host tests under wine (each test program with its own private wine
# prefix and virtual X display).
#
# The parts share no files, display or wine server, so they run side by
# side; one pool of nproc job slots (a make job server) bounds all their
# compilations together. Each part writes its log to build/test-logs/,
# and the part's summary (or, when it fails, its log) is printed when it ends.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup-deps.sh native windows fuzz || exit 1

cores=$(nproc)
logs="$root/build/test-logs"
rm -rf "$logs"
mkdir -p "$logs"
started_all=$(date +%s)

# shellcheck source=wine-session.sh
source scripts/wine-session.sh

# --- job slots shared by every build -------------------------------------
# A part holds one slot while its build runs (the slot make counts as its
# own); make takes the others from the same pipe for its parallel jobs.
slots_fifo=$(mktemp -u)
mkfifo "$slots_fifo"
exec {slots}<>"$slots_fifo"
rm -f "$slots_fifo"
printf '%*s' "$cores" '' | tr ' ' '+' >&"$slots"
export MAKEFLAGS="-j$cores --jobserver-auth=$slots,$slots" DORN_JOB_SLOTS=$slots
unset CMAKE_BUILD_PARALLEL_LEVEL

# Runs a command while holding one job slot.
with_slot() { "$root/scripts/job-slot.sh" "$@"; }

# The sanitizer trees build with Ninja, whose objects need not wait for the
# libraries they link with (the longest chain of the run under make); each
# compilation and link takes its slot from the pool through the launcher.
ninja_tree=(-G Ninja)
for lang in C CXX; do
    ninja_tree+=("-DCMAKE_${lang}_COMPILER_LAUNCHER=$root/scripts/job-slot.sh"
        "-DCMAKE_${lang}_LINKER_LAUNCHER=$root/scripts/job-slot.sh")
done

# --- one wine prefix booted once, copied by every wine session ------------
wine_template=$(mktemp -d)
export DORN_WINE_TEMPLATE="$wine_template"
(dorn_wine_template "$wine_template" && touch "$wine_template/.ready") >"$logs/wine-prefix.log" 2>&1 &
template_pid=$!

wait_for_template() {
    while [[ ! -e "$wine_template/.ready" ]] && kill -0 "$template_pid" 2>/dev/null; do sleep 0.5; done
}

# --- helpers used inside a part ------------------------------------------
# Each part runs in its own subshell with its log on stdout and keeps its
# counts in $logs/NAME.counts ("passed failed").
part_passed=0
part_failed=0

step() { printf '\n=== %s: %s (started %s) ===\n' "$part" "$*" "$(date +%H:%M:%S)"; step_started=$(date +%s); }
step_done() { printf '=== %s: %s took %ds ===\n' "$part" "$1" $(($(date +%s) - step_started)); }

check_passed() { part_passed=$((part_passed + 1)); }
check_failed() { printf 'FAILED in %s: %s\n' "$part" "$*"; part_failed=$((part_failed + 1)); }

# Configures and builds a tree; a failure counts once and ends the part.
build_tree() {
    local dir=$1 what=$2
    shift 2
    local configure=() target=()
    while [[ $# -gt 0 && "$1" != "--" ]]; do configure+=("$1"); shift; done
    [[ $# -gt 0 ]] && shift && target=("$@")
    local build=(with_slot cmake --build "$dir")
    if [[ " ${configure[*]} " == *" -G Ninja "* ]]; then
        # Ninja is no job-server client: many jobs, each waiting for its slot.
        build=(cmake --build "$dir" -j $((2 * cores + 2)))
        if [[ -f "$dir/CMakeCache.txt" ]] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
            rm -rf "$dir"
        fi
    fi
    step "$what build"
    if ! cmake -S . -B "$dir" "${configure[@]}" || ! "${build[@]}" "${target[@]}"; then
        check_failed "$what build"
        return 1
    fi
    step_done "$what build"
}

# Runs ctest in a build directory and adds its counts to the part's totals.
run_ctest() {
    local dir=$1
    shift
    local out status=0
    out=$(mktemp)
    step "tests"
    (cd "$dir" && MAKEFLAGS='' ctest --output-on-failure -j "$cores" "$@") 2>&1 | tee "$out" || status=$?
    local line f t
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$out" | tail -n 1 || true)
    if [[ -n "$line" ]]; then
        f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
        t=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
        part_passed=$((part_passed + t - f))
        part_failed=$((part_failed + f))
        [[ "$f" -eq 0 ]] || printf 'FAILED in %s: %d of %d tests\n' "$part" "$f" "$t"
    elif [[ "$status" -ne 0 ]]; then
        check_failed "ctest in $dir"
    fi
    rm -f "$out"
    step_done "tests"
}

# Starts a part in the background: part NAME FUNCTION.
declare -A part_pid part_name part_start
start_part() {
    local name=$1 fn=$2
    (
        part=$name
        # A part that ends early, by an error of this script or a signal, fails.
        trap 'status=$?; [[ $status -eq 0 ]] || check_failed "ended early (status $status)"
              printf "%s %s\n" "$part_passed" "$part_failed" >"$logs/$part.counts"; dorn_wine_stop' EXIT
        trap 'exit 143' TERM
        trap 'exit 130' INT
        "$fn"
    ) >"$logs/$name.log" 2>&1 &
    part_pid[$!]=$!
    part_name[$!]=$name
    part_start[$!]=$(date +%s)
    printf '=== %s started %s (log: %s) ===\n' "$name" "$(date +%H:%M:%S)" "build/test-logs/$name.log"
}

# --- the parts -------------------------------------------------------------
# Written by the Win64 part when its build has ended, built or not.
win_built="$logs/win64.built"
wait_for_win64_build() {
    while [[ ! -e "$win_built" && ! -e "$logs/win64.counts" ]]; do sleep 1; done
}

part_win64() {
    build_tree build/win64 "Win64" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DCMAKE_BUILD_TYPE=Release -DWINE_EXECUTABLE="$root/scripts/wine-session.sh" || { touch "$win_built"; return 0; }
    touch "$win_built"
    # The DLL must load in any 64-bit host: nothing but system DLLs may be imported.
    local imports dll exports
    imports=$(x86_64-w64-mingw32-objdump -p build/win64/FerrotoneDorn.dll | sed -n 's/.*DLL Name: //p')
    printf 'DLL imports: %s\n' "$(echo $imports)"
    for dll in $imports; do
        case "${dll,,}" in
        kernel32.dll | user32.dll | gdi32.dll | msimg32.dll | ole32.dll | oleaut32.dll | windowscodecs.dll | \
            wininet.dll | msvcrt.dll | advapi32.dll | shell32.dll | comctl32.dll | api-ms-win-*) ;;
        *) check_failed "unexpected import: $dll" ;;
        esac
    done
    exports=$(x86_64-w64-mingw32-objdump -p build/win64/FerrotoneDorn.dll | grep -cE '\] (VSTPluginMain|main)$' || true)
    if [[ "$exports" -ne 2 ]]; then check_failed "entry points missing from the DLL's exports"; fi

    # Every test program starts under wine-session.sh: a display, a prefix
    # and a wine server of its own, so that suites moving the pointer or
    # opening windows run side by side.
    wait_for_template
    run_ctest build/win64
    [[ -d build/win64/editor-screenshots ]] && printf 'editor screenshots: %s\n' "$root/build/win64/editor-screenshots"
    [[ -d build/win64/about-screenshots ]] && printf 'About panel screenshots: %s\n' "$root/build/win64/about-screenshots"
    true
}

part_native() {
    # The tool test also renders through the Win64 tool under wine.
    build_tree build/native "native" -DCMAKE_BUILD_TYPE=Release -DDORN_WIN_BUILD_DIR="$root/build/win64" || return 0
    wait_for_win64_build
    wait_for_template
    dorn_wine_start
    run_ctest build/native
}

part_asan() {
    build_tree build/asan "ASan+UBSan" "${ninja_tree[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORN_SANITIZE=address,undefined \
        -DDORN_BENCH=OFF || return 0
    wait_for_template
    dorn_wine_start
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        run_ctest build/asan
}

# The parts off the longest paths (the Win64 build and its wine tests, the
# ASan build and its tests) wait for the Win64 build and run at a lower
# priority, so that the long ones have the processors first.
part_tsan() {
    wait_for_win64_build
    renice -n 10 -p "$BASHPID" >/dev/null
    build_tree build/tsan "TSan" "${ninja_tree[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORN_SANITIZE=thread -DDORN_BENCH=OFF \
        -- --target dorn_concurrency_tests || return 0
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build/tsan -L concurrency
}

part_fuzz() {
    # The committed corpus is replayed, then about a minute of fuzzing; the
    # fuzzer keeps one processor busy, so it holds a slot throughout.
    renice -n 10 -p "$BASHPID" >/dev/null
    step "WAV reader fuzzing (libFuzzer, ASan + UBSan)"
    if with_slot bash tests/fuzz/run.sh 60; then check_passed; else check_failed "fuzzing"; fi
    step_done "fuzzing"
}

part_reproducible() {
    # Two builds of one commit with the same SOURCE_DATE_EPOCH: identical DLLs.
    wait_for_win64_build
    renice -n 10 -p "$BASHPID" >/dev/null
    step "reproducible Win64 build"
    if with_slot bash scripts/check-reproducible.sh; then check_passed; else check_failed "reproducibility"; fi
    step_done "reproducible Win64 build"
}

# Prints what a finished part has to say: its timings and summaries, or its
# whole log when it failed.
report_part() {
    local name=$1 took=$2 p=0 f=1
    [[ -s "$logs/$name.counts" ]] && read -r p f <"$logs/$name.counts"
    passed=$((passed + p))
    failed=$((failed + f))
    if [[ "$f" -eq 0 ]]; then
        printf '\n=== %s finished after %ds: %d passed ===\n' "$name" "$took" "$p"
        grep -E '^=== .* took |tests passed|^Total Test time|^DLL imports|^reproducible|^fuzz:|screenshots: |^(Done|stat::number_of_executed_units)' \
            "$logs/$name.log" || true
    else
        printf '\n=== %s FAILED after %ds: %d passed, %d failed; its log (build/test-logs/%s.log) ===\n' \
            "$name" "$took" "$p" "$f" "$name"
        cat "$logs/$name.log"
        printf '=== end of %s ===\n' "$name"
    fi
}

cleanup() {
    local pid
    # Each part is a process group of its own (job control below).
    for pid in "${!part_pid[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
    kill "$template_pid" 2>/dev/null && wait "$template_pid" 2>/dev/null
    WINEPREFIX="$wine_template" wineserver -k >/dev/null 2>&1 || true
    rm -rf "$wine_template"
}
trap cleanup EXIT

set -m
passed=0
failed=0
start_part win64 part_win64
start_part native part_native
start_part asan part_asan
start_part tsan part_tsan
start_part fuzz part_fuzz
start_part reproducible part_reproducible

while [[ ${#part_pid[@]} -gt 0 ]]; do
    done_pid=""
    wait -n -p done_pid "${!part_pid[@]}" || true
    [[ -n "$done_pid" ]] || continue
    report_part "${part_name[$done_pid]}" $(($(date +%s) - part_start[$done_pid]))
    unset "part_pid[$done_pid]"
done

printf '\nall parts took %ds on %d processors\n' $(($(date +%s) - started_all)) "$cores"
printf '\n%d passed, %d failed\n' "$passed" "$failed"
[[ "$failed" -eq 0 ]]
