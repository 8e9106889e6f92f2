#!/bin/sh
# Installs the build under a scratch prefix and checks that the VST2 module,
# the LV2 bundle, the factory presets and the licence files land where Linux
# hosts look, and the command-line host in bin/.
#   check_install.sh BUILD_DIR SCRATCH_DIR
set -eu
build=$1 scratch=$2
rm -rf "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
expect() {
  for f in "$@"; do
    [ -f "$f" ] || { echo "check_install: missing $f"; exit 1; }
  done
}
expect "$scratch/prefix/lib/vst/FerrotoneDorn.so" \
  "$scratch/prefix/lib/lv2/FerrotoneDorn.lv2/FerrotoneDorn.so" \
  "$scratch/prefix/lib/lv2/FerrotoneDorn.lv2/manifest.ttl" \
  "$scratch/prefix/lib/lv2/FerrotoneDorn.lv2/FerrotoneDorn.ttl" \
  "$scratch/prefix/lib/lv2/FerrotoneDorn.lv2/presets.ttl" \
  "$scratch/prefix/share/doc/ferrotone-dorn/LICENSE" \
  "$scratch/prefix/share/doc/ferrotone-dorn/NOTICE"
# The UI, when the build has one (not without the Linux editor).
if [ -f "$build/FerrotoneDorn.lv2/FerrotoneDornUI.so" ]; then
  expect "$scratch/prefix/lib/lv2/FerrotoneDorn.lv2/FerrotoneDornUI.so"
fi
# The factory sounds' VST2 files, every one the build wrote.
[ -f "$scratch/prefix/share/ferrotone-dorn/presets/Ferrotone Dorn Factory.fxb" ] \
  || { echo "check_install: missing the factory bank"; exit 1; }
if [ "$(cd "$build/presets" && ls)" != "$(cd "$scratch/prefix/share/ferrotone-dorn/presets" && ls)" ]; then
  echo "check_install: the installed presets differ from the build's"; exit 1
fi
# The command-line host, which finds the installed module without --plugin.
[ -x "$scratch/prefix/bin/ferrotone-dorn" ] || { echo "check_install: missing bin/ferrotone-dorn"; exit 1; }
"$scratch/prefix/bin/ferrotone-dorn" --list | grep -q "Ferrotone Dorn" \
  || { echo "check_install: the installed tool does not load the installed module"; exit 1; }
# The installed bundle is one a host finds on its own.
LV2_PATH="$scratch/prefix/lib/lv2" lv2info urn:qen:ferrotone-dorn >/dev/null 2>&1 \
  || { echo "check_install: lv2info does not find the installed bundle"; exit 1; }
echo "check_install: prefix install complete"
