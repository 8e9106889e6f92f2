#!/usr/bin/env bash
# Configures the project in scratch trees with one package hidden at a time:
# the configuration stops and names the Debian package and the switch, and
# with that switch off it succeeds. pkg-config modules are hidden by a
# search path holding every module but that one; CMake packages by
# CMAKE_DISABLE_FIND_PACKAGE_<name>.
#   test_requirements.sh SOURCE_DIR SCRATCH_DIR
set -uo pipefail
source_dir=$1 scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"

# Every .pc file pkg-config would find, as links in one folder.
all_modules=$scratch/pc-all
mkdir -p "$all_modules"
IFS=: read -ra pc_dirs <<<"$(pkg-config --variable pc_path pkg-config)"
for dir in "${pc_dirs[@]}"; do
    for pc in "$dir"/*.pc; do
        [[ -e "$pc" && ! -e "$all_modules/$(basename "$pc")" ]] && ln -s "$pc" "$all_modules/"
    done
done

failures=0
fail() { printf 'FAILED: %s\n' "$*"; failures=$((failures + 1)); }

# configure NAME HIDDEN_MODULE [cmake arguments...]: answers cmake's status,
# its output in $scratch/NAME.log.
configure() {
    local name=$1 hidden=$2
    shift 2
    local pc_dir=$scratch/pc-$name
    mkdir -p "$pc_dir"
    for pc in "$all_modules"/*.pc; do
        [[ "$(basename "$pc" .pc)" == "$hidden" ]] || ln -s "$(readlink "$pc")" "$pc_dir/"
    done
    PKG_CONFIG_LIBDIR=$pc_dir PKG_CONFIG_PATH= cmake -S "$source_dir" -B "$scratch/$name" "$@" >"$scratch/$name.log" 2>&1
}

# Each case: a name, the pkg-config module hidden (or - for none), the
# CMake package disabled (or -), the Debian package and the switch named.
# The benchmarks are left out but where they are under test, so that each
# configuration is short; the tests stay in, with their own requirements.
cases=(
    "lv2 lv2 - lv2-dev DORN_LV2"
    "editor xcb - libxcb1-dev DORN_LINUX_EDITOR"
    "tool sndfile - libsndfile1-dev DORN_TOOL"
    "tests - GTest libgtest-dev DORN_TESTS"
    "bench - benchmark libbenchmark-dev DORN_BENCH"
    "live jack - libjack-jackd2-dev DORN_LIVE"
)
for entry in "${cases[@]}"; do
    read -r name module package debian switch <<<"$entry"
    args=()
    [[ $package != - ]] && args+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON")
    [[ $switch != DORN_BENCH ]] && args+=(-DDORN_BENCH=OFF)
    [[ $module == - ]] && module=no-module-hidden
    if configure "$name" "$module" "${args[@]}"; then
        fail "$name: configured with $debian hidden"
    elif ! grep -q "$debian" "$scratch/$name.log" || ! grep -q -- "-D$switch=OFF" "$scratch/$name.log"; then
        fail "$name: the message names neither $debian nor -D$switch=OFF:"
        grep -A4 "CMake Error" "$scratch/$name.log"
    else
        printf '%s hidden: stops, naming %s and -D%s=OFF\n' "$name" "$debian" "$switch"
    fi
    if configure "$name-off" "$module" "${args[@]}" "-D$switch=OFF"; then
        printf '%s hidden, -D%s=OFF: configures\n' "$name" "$switch"
    else
        fail "$name: does not configure with -D$switch=OFF"
        grep -A6 "CMake Error" "$scratch/$name-off.log"
    fi
done
rm -rf "$scratch"
[[ $failures -eq 0 ]]
