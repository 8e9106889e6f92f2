#!/usr/bin/env bash
# Installs the Debian packages a build needs, only those that are missing.
#
#   scripts/setup-deps.sh native           native build, tests (guitar clips, the JACK server too) and benchmarks (with linux-editor)
#   scripts/setup-deps.sh linux-editor     the Linux editor's libraries, its font and its tests' X server
#   scripts/setup-deps.sh windows          Win64 cross build and its tests under wine (g++: its preset generator)
#   scripts/setup-deps.sh demo             what scripts/demo.sh renders and plots with
#   scripts/setup-deps.sh bench            the peer plug-in of the side-by-side benchmark
#   scripts/setup-deps.sh lv2peers         the LV2 peers of scripts/lv2-bench.sh
#   scripts/setup-deps.sh ardour           the LV2 host of scripts/ardour-lv2-check.sh
#   scripts/setup-deps.sh ardour-editor    Ardour's GUI and what scripts/ardour-editor-screenshot.sh drives it with
#   scripts/setup-deps.sh skin             what the skin generator draws with
#   scripts/setup-deps.sh fuzz             the fuzz target of the host tool's WAV reader
#
# Several sets may be named at once. Sourced, it defines dorn_setup_deps
# with the same arguments and changes nothing else.

dorn_packages_linux_editor=(libx11-dev libxcb1-dev libxtst-dev libpng-dev libfreetype-dev fonts-dejavu-core
                            xvfb xauth)
dorn_packages_native=(cmake make ninja-build g++ pkg-config libsndfile1-dev libeigen3-dev googletest libgtest-dev
                      libbenchmark-dev python3 lv2-dev liblilv-dev lilv-utils sordi
                      python3-numpy sonic-pi-samples ffmpeg jackd2 libjack-jackd2-dev
                      "${dorn_packages_linux_editor[@]}")
dorn_packages_windows=(cmake make mingw-w64 g++-mingw-w64-x86-64-posix g++ libeigen3-dev googletest
                       wine wine64 xvfb xauth python3)
dorn_packages_demo=(sox sonic-pi-samples python3 python3-numpy python3-matplotlib)
dorn_packages_bench=(zam-plugins)
dorn_packages_lv2peers=(lilv-utils guitarix-lv2 calf-plugins)
dorn_packages_ardour=(ardour lilv-utils)
dorn_packages_ardour_editor=(ardour xvfb xauth xdotool imagemagick x11-xserver-utils)
dorn_packages_skin=(python3 python3-cairo python3-pil python3-numpy fonts-dejavu-core)
dorn_packages_fuzz=(clang libfuzzer-14-dev)

# Seconds apt-get waits for another package manager to let go of its locks.
dorn_lock_timeout=600
dorn_lock_files=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock)

dorn_is_installed() {
    [[ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" == installed ]]
}

# Process ids holding a POSIX lock on any of the files named (from /proc/locks).
dorn_lock_holders() {
    local file inode line pid id pids=()
    for file in "$@"; do
        inode=$(stat -L -c %i "$file" 2>/dev/null) || continue
        while read -r line; do
            # "N: POSIX ADVISORY WRITE PID MAJ:MIN:INODE ..."; waiters carry an extra "->".
            read -r _ _ _ _ pid id _ <<<"${line/ -> / }"
            # Open file description locks carry no process id (-1).
            pid=${pid/#-1/unknown}
            [[ $id == *":$inode" && " ${pids[*]} " != *" $pid "* ]] && pids+=("$pid")
        done </proc/locks
    done
    echo "${pids[*]}"
}

dorn_apt_get() {
    local holders
    holders=$(dorn_lock_holders "${dorn_lock_files[@]}" 2>/dev/null || true)
    if [[ -n $holders ]]; then
        echo "setup-deps: another package manager (process $holders) holds the dpkg lock;" \
            "waiting up to ${dorn_lock_timeout}s for it" >&2
    fi
    set -- -o "DPkg::Lock::Timeout=$dorn_lock_timeout" "$@"
    if [[ $(id -u) -eq 0 ]]; then
        DEBIAN_FRONTEND=noninteractive apt-get "$@"
    elif command -v sudo >/dev/null; then
        sudo DEBIAN_FRONTEND=noninteractive apt-get "$@"
    else
        echo "setup-deps: installing packages needs root (or sudo)" >&2
        return 1
    fi
}

dorn_setup_deps() {
    local set pkg missing=()
    for set in "$@"; do
        if ! declare -p "dorn_packages_${set//-/_}" >/dev/null 2>&1; then
            echo "setup-deps: unknown set '$set' (native, linux-editor, windows, demo, bench, lv2peers, ardour, ardour-editor, skin or fuzz)" >&2
            return 2
        fi
        local -n list="dorn_packages_${set//-/_}"
        for pkg in "${list[@]}"; do
            dorn_is_installed "$pkg" || [[ " ${missing[*]} " == *" $pkg "* ]] || missing+=("$pkg")
        done
        unset -n list
    done
    [[ ${#missing[@]} -eq 0 ]] && return 0
    if ! command -v apt-get >/dev/null; then
        echo "setup-deps: missing packages and no apt-get: ${missing[*]}" >&2
        return 1
    fi
    echo "setup-deps: installing ${missing[*]}" >&2
    # The package lists are refreshed once per shell, and only when needed.
    if [[ -z ${DORN_APT_UPDATED:-} ]]; then
        dorn_apt_get update -q || return 1
        DORN_APT_UPDATED=1
    fi
    dorn_apt_get install -y -q --no-install-recommends "${missing[@]}"
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    [[ $# -gt 0 ]] || set -- native
    dorn_setup_deps "$@"
fi
