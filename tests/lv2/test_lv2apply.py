"""lv2apply (Debian's lilv-utils) renders a clip through the LV2 bundle on
LV2_PATH; the command-line tool renders it through the VST2 module. LV2 audio
is 32-bit float, so the tool runs its single-precision path (no --double)
and writes 32-bit float (--float): the two files' samples must be equal.

With --presets FILE (the bundle's presets.ttl), each factory sound instead:
the tool's --preset NAME against lv2apply given the values of the LV2 preset
of that name, as the bundle's Turtle holds them (read with sordi)."""
import argparse
import math
import os
import re
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tool"))
import wavfixtures  # noqa: E402

URI = "urn:qen:ferrotone-dorn"
RATE = 48000
# (port symbol, value): values a float holds exactly, so both command lines
# parse them to the same number. The tool is given each by its index in the
# parameter table (--table), the host's name being free to change.
SETTINGS = [
    ("enable", 1.0), ("preamp", 0.875), ("buzz", 0.5), ("punch", 0.75), ("crunch", 0.625), ("drive", 0.75),
    ("low", 0.375), ("high", 0.625), ("level", 0.75), ("spkreso", 0.5), ("spkroll", 0.5), ("asymm", 1.0),
    ("softclip", 1.0), ("stereo", 1.0), ("limiter", 1.0), ("oversmp", 0.5), ("psi_en", 1.0), ("psi_thr", 0.5),
    ("os_enab", 1.0), ("os_gain", 0.875), ("os_bias", 0.5), ("os_level", 0.875),
]


def clip(frames):
    """Two channels: a chord of sines and a decaying pluck, peaking near 1.2."""
    out = []
    for t in range(frames):
        s = t / RATE
        left = 0.5 * math.sin(2 * math.pi * 110 * s) + 0.3 * math.sin(2 * math.pi * 165 * s)
        right = 0.7 * math.sin(2 * math.pi * 220 * s + 1.0) * math.exp(-3 * (s % 0.5))
        out.append((left + 0.4 * math.sin(2 * math.pi * 1330 * s), right))
    return out


def float_samples(path):
    """(channels, rate, raw little-endian 32-bit float data) of a WAV file."""
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if cid == b"fmt ":
            fmt = data[pos + 8:pos + 8 + size]
        elif cid == b"data":
            body = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    tag, channels, rate = struct.unpack("<HHI", fmt[:8])
    bits = struct.unpack("<H", fmt[14:16])[0]
    if tag == 0xFFFE:
        tag = struct.unpack("<H", fmt[24:26])[0]
    assert (tag, bits) == (3, 32), f"{path}: not 32-bit float ({tag}, {bits})"
    return channels, rate, body


# ---- the factory sounds' presets -------------------------------------------

PSET, LV2 = "http://lv2plug.in/ns/ext/presets#", "http://lv2plug.in/ns/lv2core#"
RDFS_LABEL = "http://www.w3.org/2000/01/rdf-schema#label"
TRIPLE = re.compile(r'^(<[^>]*>|_:\S+) <([^>]*)> (<[^>]*>|_:\S+|"(?:[^"\\]|\\.)*"(?:\^\^<[^>]*>|@\S+)?) \.$')


def presets_of(ttl):
    """{label: [(port symbol, value text)]} of the presets in a Turtle file."""
    lines = subprocess.run(["sordi", ttl], check=True, capture_output=True, text=True).stdout.splitlines()
    triples = [TRIPLE.match(line).groups() for line in lines if line.strip()]

    def literal(o):
        return o[1:o.rindex('"')]

    labels, ports, symbol, value = {}, {}, {}, {}
    for s, p, o in triples:
        if p == RDFS_LABEL:
            labels[s] = literal(o)
        elif p == LV2 + "port":
            ports.setdefault(s, []).append(o)
        elif p == LV2 + "symbol":
            symbol[s] = literal(o)
        elif p == PSET + "value":
            value[s] = literal(o)
    return {labels[s]: [(symbol[b], value[b]) for b in blanks] for s, blanks in ports.items() if s in labels}


def check_presets(args, tmp):
    src = os.path.join(tmp, "clip.wav")
    with open(src, "wb") as f:
        f.write(wavfixtures.wav_bytes(clip(RATE), rate=RATE, fmt="float"))
    names = subprocess.run([args.tool, "--list-presets"], check=True, capture_output=True, text=True).stdout
    names = [line[:24].rstrip() for line in names.splitlines()]
    presets = presets_of(args.presets)
    failed = 0
    for name in names:
        if name not in presets:
            print(f"FAIL: no LV2 preset named {name!r}")
            failed += 1
            continue
        vst, lv2 = os.path.join(tmp, "vst2.wav"), os.path.join(tmp, "lv2.wav")
        subprocess.run([args.tool, "--plugin", args.plugin, "--float", "--quiet", "--preset", name, src, vst],
                       check=True)
        apply = ["lv2apply", "-i", src, "-o", lv2]
        for symbol, value in presets[name]:
            apply += ["-c", symbol, value]
        subprocess.run(apply + [URI], check=True, stderr=subprocess.DEVNULL)
        a, b = float_samples(vst), float_samples(lv2)
        if a != b:
            print(f"FAIL: {name}: the tool's --preset and lv2apply's preset values render differently")
            failed += 1
    print(f"{len(names) - failed} passed, {failed} failed: --preset against the LV2 presets through lv2apply")
    return 1 if failed or not names else 0


# ---------------------------------------------------------------------------


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--plugin", required=True)
    ap.add_argument("--table", help="the parameter table's dump: the tool's parameter index of each symbol")
    ap.add_argument("--presets", help="the bundle's presets.ttl: check each factory sound instead")
    args = ap.parse_args()
    if args.presets:
        with tempfile.TemporaryDirectory() as tmp:
            return check_presets(args, tmp)
    if not args.table:
        ap.error("--table or --presets is required")
    table = subprocess.run([args.table], check=True, capture_output=True, text=True).stdout.splitlines()
    index = {line.split()[1]: i for i, line in enumerate(table)}
    with tempfile.TemporaryDirectory() as tmp:
        src, vst, lv2 = (os.path.join(tmp, n) for n in ("clip.wav", "vst2.wav", "lv2.wav"))
        with open(src, "wb") as f:
            f.write(wavfixtures.wav_bytes(clip(RATE * 2), rate=RATE, fmt="float"))
        tool = [args.tool, "--plugin", args.plugin, "--float", "--quiet"]
        for symbol, value in SETTINGS:
            tool += ["--param", f"{index[symbol]}={value!r}"]
        subprocess.run(tool + [src, vst], check=True)
        apply = ["lv2apply", "-i", src, "-o", lv2]
        for symbol, value in SETTINGS:
            apply += ["-c", symbol, repr(value)]
        subprocess.run(apply + [URI], check=True, stderr=subprocess.DEVNULL)
        a, b = float_samples(vst), float_samples(lv2)
        if a[:2] != b[:2] or a[2] != b[2]:
            frames = min(len(a[2]), len(b[2])) // 4
            first = next((i for i in range(frames) if a[2][4 * i:4 * i + 4] != b[2][4 * i:4 * i + 4]), frames)
            print(f"FAIL: {a[:2]} {len(a[2])} bytes vs {b[:2]} {len(b[2])} bytes; first differing sample {first}")
            return 1
        if a[2] == open(src, "rb").read()[-len(a[2]):]:
            print("FAIL: the render is the input")
            return 1
        print(f"1 passed, 0 failed: lv2apply and the tool agree on {len(a[2]) // 4} samples")
        return 0


if __name__ == "__main__":
    sys.exit(main())
