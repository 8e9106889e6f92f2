#!/usr/bin/env bash
# Regenerates docs/about-panel.png, the About panel with an update available,
# from the Win64 test build: the panel test runs under wine inside a private
# wine prefix and its own virtual X display, against its loopback servers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup-deps.sh windows
cmake -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win64 -j "$(nproc)" --target dorn_about_tests

source scripts/wine-session.sh
trap dorn_wine_stop EXIT
dorn_wine_start

cd build/win64
rm -f about-screenshots/about-update-available.png
python3 "$root/tests/win/about/version_server.py" --timeout 120 -- \
    wine tests/dorn_about_tests.exe --gtest_filter='About/PanelStatus.*'
mkdir -p "$root/docs"
cp about-screenshots/about-update-available.png "$root/docs/about-panel.png"
echo "docs/about-panel.png written"
