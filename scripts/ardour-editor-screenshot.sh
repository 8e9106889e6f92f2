#!/usr/bin/env bash
# Opens the VST2 editor in Debian's Ardour 7 under a virtual display and
# saves a picture of its window in build/ardour-editor.png; with --lv2, the
# LV2 bundle's X11 UI instead, in build/ardour-lv2-ui.png. With --scale 1.5
# or 2 the screen is a larger scale's, as the editor learns it in each
# format: for the VST2 editor the display's Xft.dpi (96 times the scale, an
# X resource set with xrdb), for the LV2 UI Ardour's "GUI and font scaling"
# preference (which Ardour passes as ui:scaleFactor); the picture goes to
# build/ardour-editor-2x.png or build/ardour-lv2-ui-2x.png:
#  1. Ardour's scanner indexes the native .so into a private plug-in cache
#     (LV2 needs no scan: Ardour finds the bundle on LV2_PATH at start);
#  2. ardour7-lua makes a session with the plug-in on a track, and the
#     plug-in's window is marked visible in the session's window state;
#  3. the GUI opens that session with a configuration of its own (first run
#     done, the dummy audio backend started at once, the VST2 folder set),
#     so no dialog waits for an answer.
# Not part of the test run: Ardour is a large install and slow to start.
#
#   bash scripts/ardour-editor-screenshot.sh [--lv2] [--scale 1.5|2]
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
format=vst2
scale=1
usage() { echo "usage: $0 [--lv2] [--scale 1.5|2]" >&2; exit 2; }
while [[ $# -gt 0 ]]; do
    case "$1" in
    --lv2) format=lv2; shift ;;
    --scale) [[ $# -ge 2 ]] || usage; scale=$2; shift 2 ;;
    *) usage ;;
    esac
done
case "$scale" in
    1 | 1.5 | 2) ;;
    *) usage ;;
esac
suffix=""
[[ $scale == 1 ]] || suffix="-${scale}x"
source "$repo/scripts/setup-deps.sh"
dorn_setup_deps native ardour-editor
build="$repo/build/native"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/vst" "$scratch/lv2" "$scratch/home" "$scratch/config/ardour7" "$scratch/cache"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
export LXVST_PATH="$scratch/vst" LV2_PATH="$scratch/lv2"

if [[ $format == lv2 ]]; then
    cmake --build "$build" -j"$(nproc)" --target FerrotoneDornLv2 FerrotoneDornLv2Ui >/dev/null
    out="$repo/build/ardour-lv2-ui$suffix.png"
    # Only our bundle on the LV2 path.
    cp -r "$build/FerrotoneDorn.lv2" "$scratch/lv2/"
    export PLUGIN_ID="urn:qen:ferrotone-dorn" PLUGIN_TYPE=LV2
else
    cmake --build "$build" -j"$(nproc)" --target FerrotoneDorn >/dev/null
    out="$repo/build/ardour-editor$suffix.png"
    # The cache counts as stale unless it is newer than the module: keep the build's time.
    cp -p "$build/FerrotoneDorn.so" "$scratch/vst/"
    # The scanner writes the plug-in's entry into the cache that both Ardours read.
    LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst-scanner -q "$scratch/vst/FerrotoneDorn.so"
    export PLUGIN_ID="Ferrotone Dorn x64" PLUGIN_TYPE=LXVST
fi

ids=$(SESSION_DIR="$scratch/session" timeout 300 ardour7-lua "$repo/scripts/ardour-editor-session.lua" </dev/null 2>&1)
route=$(sed -n 's/^route \([0-9]*\)$/\1/p' <<<"$ids")
processor=$(sed -n 's/^processor \([0-9]*\)$/\1/p' <<<"$ids")
if [[ -z $route || -z $processor ]]; then
    echo "ardour-editor: no session with the plug-in:" >&2
    echo "$ids" >&2
    exit 1
fi
session="$scratch/session/dorn-editor.ardour"
window="  <Extra>\n    <UI>\n      <Window name=\"P-${route}-${processor}\" visible=\"1\" x-off=\"0\" y-off=\"0\"/>\n    </UI>\n  </Extra>"
sed -i "s|^</Session>|${window}\n</Session>|" "$session"

# ".a7" marks the first run as done; the dummy backend is hidden from the GUI
# unless asked for, and the engine state below starts it without the dialog.
touch "$scratch/config/ardour7/.a7"
cat >"$scratch/config/ardour7/config" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="use-lxvst" value="1"/>
    <Option name="plugin-path-lxvst" value="$scratch/vst"/>
    <Option name="discover-plugins-on-start" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="2" input-latency="0" output-latency="0"
               lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
XML

# The LV2 UI's scale: Ardour's GUI and font scaling, in 1024ths of a percent.
if [[ $format == lv2 && $scale != 1 ]]; then
    cat >"$scratch/config/ardour7/ui_config" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <UI>
    <Option name="font-scale" value="$(awk -v s="$scale" 'BEGIN { print 102400 * s }')"/>
  </UI>
</Ardour>
XML
fi

gui() {
    # Without a locked-memory limit Ardour shows no warning about it.
    ulimit -l unlimited 2>/dev/null || true
    # The VST2 editor's scale: the display's Xft.dpi.
    if [[ $format == vst2 && $scale != 1 ]]; then
        echo "Xft.dpi: $(awk -v s="$scale" 'BEGIN { print 96 * s }')" | xrdb -merge
    fi
    ARDOUR_TRY_AUTOSTART_ENGINE=1 setsid ardour "$session" >"$scratch/ardour.log" 2>&1 &
    local ardour=$! editor="" i
    for i in $(seq 120); do
        editor=$(xdotool search --name 'Ferrotone Dorn' 2>/dev/null | head -1) && [[ -n $editor ]] && break
        sleep 0.5
    done
    local rc=1
    if [[ -n $editor ]]; then
        sleep 3  # the editor's first frames
        import -window "$editor" "$out" && rc=0
    else
        echo "ardour-editor: the plug-in's window did not open; Ardour's log:" >&2
        tail -20 "$scratch/ardour.log" >&2
        import -window root "$out" || true
    fi
    kill -- "-$ardour" 2>/dev/null || true
    wait "$ardour" 2>/dev/null || true
    return $rc
}
export -f gui
export scratch session out format scale
"$repo/tests/linux/with-xvfb.sh" bash -c gui
echo "ardour-editor: $out"
