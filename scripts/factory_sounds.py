#!/usr/bin/python3
"""Measures the factory sounds through the command-line tool: how loud each
one plays four recorded guitar clips against the dry clips (integrated
loudness, scripts/loudness.py), how hard it drives (the THD of a 220 Hz
sine at -12 dBFS), and how far below its harmonics the aliases of a 1237 Hz
sine stay at each oversampling factor.

Each render starts from a new instance primed with two seconds of silence,
and is measured from the clip's start: what a track sounds like once the
plug-in has been running, whatever state an instance starts in.

Usage: factory_sounds.py --tool ferrotone-dorn --plugin FerrotoneDorn.so [--aliasing]
prints the figures as the README's table of sounds (with --aliasing, the
aliases of each sound at 1x, 4x and 16x instead).
"""
import argparse
import concurrent.futures
import math
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import loudness  # noqa: E402

# Debian's sonic-pi-samples: the demo's clip first.
SAMPLES = "/usr/share/sonic-pi/samples"
CLIPS = ["guit_em9", "guit_e_fifths", "guit_e_slide", "guit_harmonics"]
PRE_ROLL_SECONDS = 2.0
THD_HZ, THD_DBFS = 220, -12.0
# A sine whose harmonics above half the rate fold onto other frequencies.
ALIAS_HZ, ALIAS_DBFS = 1237, (-12.0, -3.0)
OVERSAMPLING = {"1x": 0.0, "4x": 0.5, "16x": 1.0}


def clip_path(name):
    return os.path.join(SAMPLES, name + ".flac")


def presets(tool):
    """[(name, description)] of the tool's factory sounds, in table order."""
    out = subprocess.run([tool, "--list-presets"], check=True, capture_output=True, text=True).stdout
    return [(line[:24].rstrip(), line[24:].strip()) for line in out.splitlines()]


def parameters(tool, plugin, preset):
    """{parameter: display text} with the preset applied."""
    out = subprocess.run([tool, "--plugin", plugin, "--preset", preset, "--list"], check=True,
                         capture_output=True, text=True).stdout
    shown = {}
    for line in out.split("Parameters", 1)[1].split("Programs", 1)[0].splitlines():
        fields = line.split()
        if len(fields) >= 3 and fields[0].isdigit():
            shown[fields[1]] = fields[2]
    return shown


class Renderer:
    """Renders through the tool into a scratch folder of its own."""

    def __init__(self, tool, plugin, folder):
        self.tool, self.plugin, self.folder = tool, plugin, folder
        self.count = 0

    def _scratch(self, name):
        self.count += 1
        return os.path.join(self.folder, f"{self.count}-{name}")

    def dry(self, clip):
        """(rate, frames x 2) of a clip as the plug-in's inputs see it: the
        bypassed plug-in passes it bit for bit, a mono clip on both channels."""
        out = self._scratch("dry.wav")
        subprocess.run([self.tool, "--plugin", self.plugin, "--quiet", "--float", "--param", "Stereo=1",
                        clip_path(clip), out], check=True)
        return loudness.read_wav(out)

    def render(self, preset, rate, x, params=()):
        """The preset's output for x, after the pre-roll of silence; params
        are --param settings over the preset."""
        pre = int(round(PRE_ROLL_SECONDS * rate))
        src, dst = self._scratch("in.wav"), self._scratch("out.wav")
        loudness.write_wav(src, rate, np.concatenate([np.zeros((pre, x.shape[1])), x]))
        settings = [arg for p in params for arg in ("--param", p)]
        subprocess.run([self.tool, "--plugin", self.plugin, "--quiet", "--float", "--preset", preset] + settings +
                       [src, dst], check=True)
        _, y = loudness.read_wav(dst)
        os.remove(src)
        os.remove(dst)
        return y[pre:]


def sine(rate, seconds, frequency, dbfs):
    t = np.arange(int(seconds * rate)) / rate
    s = 10.0 ** (dbfs / 20.0) * np.sin(2 * np.pi * frequency * t)
    return np.stack([s, s], axis=1)


def thd(renderer, preset, rate=44100):
    """Total harmonic distortion of the preset's output for the sine, as a
    ratio: the harmonics' amplitude over the fundamental's, over one second
    (a whole number of periods) after a second of settling."""
    y = renderer.render(preset, rate, sine(rate, 2.0, THD_HZ, THD_DBFS))[rate:2 * rate, 0]
    spectrum = np.abs(np.fft.rfft(y)) ** 2
    harmonics = sum(spectrum[THD_HZ * n] for n in range(2, (len(spectrum) - 1) // THD_HZ + 1))
    return math.sqrt(harmonics / spectrum[THD_HZ])


def aliasing(renderer, preset, factor, dbfs, rate=44100):
    """Power of everything but the sine's harmonics (and DC) over the
    harmonics', in dB, at the oversampling factor named."""
    x = sine(rate, 2.0, ALIAS_HZ, dbfs)
    y = renderer.render(preset, rate, x, [f"OverSmp={OVERSAMPLING[factor]}"])[rate:2 * rate, 0]
    spectrum = np.abs(np.fft.rfft(y * np.hanning(len(y)))) ** 2
    harmonic = np.zeros(len(spectrum), dtype=bool)
    harmonic[:40] = True
    for k in range(ALIAS_HZ, len(spectrum), ALIAS_HZ):
        harmonic[k - 3:k + 4] = True
    return 10 * math.log10(spectrum[~harmonic].sum() / spectrum[harmonic].sum())


def alias_table(tool, plugin):
    with tempfile.TemporaryDirectory() as folder:
        r = Renderer(tool, plugin, folder)
        print(f"{'aliases re harmonics, dB':24s} " + "  ".join(
            f"{factor:>3s} at {dbfs:+.0f} dBFS" for dbfs in ALIAS_DBFS for factor in OVERSAMPLING))
        for name, _ in presets(tool):
            cells = [aliasing(r, name, factor, dbfs) for dbfs in ALIAS_DBFS for factor in OVERSAMPLING]
            print(f"{name:24s} " + "  ".join(f"{v:15.1f}" for v in cells))


def measure(tool, plugin, jobs=4):
    """[(name, description, {clip: loudness difference in dB}, thd)]."""
    with tempfile.TemporaryDirectory() as folder:
        base = Renderer(tool, plugin, folder)
        dry = {c: base.dry(c) for c in CLIPS}
        dry_lufs = {c: loudness.integrated_loudness(x, rate) for c, (rate, x) in dry.items()}

        def one(index, name):
            r = Renderer(tool, plugin, os.path.join(folder, str(index)))
            os.mkdir(r.folder)
            differences = {}
            for c, (rate, x) in dry.items():
                differences[c] = loudness.integrated_loudness(r.render(name, rate, x), rate) - dry_lufs[c]
            return differences, thd(r, name)

        sounds = presets(tool)
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            results = list(pool.map(lambda item: one(*item), enumerate(n for n, _ in sounds)))
    return [(name, description, d, t) for (name, description), (d, t) in zip(sounds, results)]


def percent(ratio):
    p = 100.0 * ratio
    if p < 0.001:
        return "< 0.001 %"
    return f"{p:.2g} %" if p < 1 else f"{p:.0f} %" if p >= 10 else f"{p:.1f} %"


def table(tool, plugin, jobs):
    rows = measure(tool, plugin, jobs)
    print("| Sound | What it is for | Loudness against the dry clips, dB: mean (range) "
          "| THD, 220 Hz at -12 dBFS | Oversampling |")
    print("|---|---|---|---|---|")
    for name, description, d, t in rows:
        values = list(d.values())
        factor = parameters(tool, plugin, name)["OverSmp"]
        print(f"| {name} | {description} | {np.mean(values):+.1f} ({min(values):+.1f} to {max(values):+.1f}) "
              f"| {percent(t)} | {factor} |")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--tool", required=True)
    ap.add_argument("--plugin", required=True)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--aliasing", action="store_true")
    args = ap.parse_args()
    if args.aliasing:
        alias_table(args.tool, args.plugin)
    else:
        table(args.tool, args.plugin, args.jobs)


if __name__ == "__main__":
    main()
