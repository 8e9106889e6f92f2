#!/usr/bin/env bash
# Checks the README's per-user install in Debian's Ardour 7, headless
# (ardour7-lua): the VST2 module installed into ~/.vst, a folder Ardour does
# not search by default, is found when LXVST_PATH names it, or when the
# folder is added under Preferences > Plugins (the option that page writes),
# and is not found otherwise. Ardour lists a VST2 plug-in only once its
# scanner (ardour-vst-scanner, what "Scan for Plugins" runs) has indexed the
# file into Ardour's plug-in cache, and then only while the file lies on its
# search path; so the script scans once and lists three times.
# Not part of the test run: Ardour is a large install and slow to start.
#
#   bash scripts/ardour-vst-path-check.sh
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$repo/scripts/setup-deps.sh"
dorn_setup_deps native ardour

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A user of our own: home, configuration and plug-in cache in the scratch folder.
mkdir -p "$scratch/home" "$scratch/config/ardour7" "$scratch/cache"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
unset LXVST_PATH VST_PATH

# The README's per-user install, as written.
build="$scratch/build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDORN_TESTS=OFF -DDORN_BENCH=OFF \
    -DDORN_VST_INSTALL_DIR="$HOME/.vst" -DDORN_LV2_INSTALL_DIR="$HOME/.lv2" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
cmake --install "$build" --prefix "$HOME/.local" >/dev/null
module="$HOME/.vst/FerrotoneDorn.so"
[[ -f $module ]] || { echo "FAIL: nothing installed at ~/.vst/FerrotoneDorn.so"; exit 1; }

LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst-scanner -q "$module"

# How many times Ardour lists the plug-in, from a new session each time.
listed() {
    local session
    session=$(mktemp -d -p "$scratch")
    rmdir "$session"
    SESSION_DIR=$session timeout 300 ardour7-lua "$repo/scripts/ardour-vst-path-check.lua" </dev/null 2>&1 |
        grep -c '^lxvst Ferrotone Dorn' || true
}
status=0
expect() {
    local what=$1 want=$2 got=$3
    if [[ $got -eq $want ]]; then
        echo "ok $what"
    else
        echo "FAIL $what: listed $got times, expected $want"
        status=1
    fi
}

expect "default search path: ~/.vst is not searched" 0 "$(listed)"
expect "LXVST_PATH=\$HOME/.vst: found" 1 "$(LXVST_PATH="$HOME/.vst" listed)"
# What Preferences > Plugins > VST stores: Linux VST2 on, its path with the folder.
cat >"$XDG_CONFIG_HOME/ardour7/config" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="use-lxvst" value="1"/>
    <Option name="plugin-path-lxvst" value="$HOME/.vst"/>
  </Config>
</Ardour>
XML
expect "Preferences > Plugins, the Linux VST2 path with ~/.vst: found" 1 "$(listed)"
exit $status
