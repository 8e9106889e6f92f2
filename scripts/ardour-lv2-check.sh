#!/usr/bin/env bash
# Loads the LV2 plug-in in Debian's Ardour 7 without a display (ardour7-lua
# on the dummy audio backend): process, save the session, restore it.
# Not part of the test run: Ardour is a large install and slow to start.
#
#   bash scripts/ardour-lv2-check.sh
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$repo/scripts/setup-deps.sh"
dorn_setup_deps native ardour
build="$repo/build/native"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target FerrotoneDornLv2 >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Only our bundle on the LV2 path, and an Ardour configuration of its own.
mkdir -p "$scratch/lv2" "$scratch/config"
cp -r "$build/FerrotoneDorn.lv2" "$scratch/lv2/"
LV2_PATH="$scratch/lv2" XDG_CONFIG_HOME="$scratch/config" SESSION_DIR="$scratch/session" \
    timeout 300 ardour7-lua "$repo/scripts/ardour-lv2-check.lua" </dev/null 2>&1 |
    grep -E '^(ok|FAIL|ardour:) '
