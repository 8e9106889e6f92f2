#!/usr/bin/python3
"""Pictures the factory sounds: one row per sound, the demo's guitar clip
through it (waveform, and spectrum over the dry clip's), with its loudness
against the dry clips and its drive in the row's title.

Usage: plot_sounds.py --tool ferrotone-dorn --plugin FerrotoneDorn.so PICTURE.png
"""
import argparse
import os
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import factory_sounds  # noqa: E402

SPECTRUM_SIZE = 8192


def spectrum_db(x, rate, octave_fraction=6):
    """Average power spectrum of the channel mix in dBFS (a full-scale sine
    reads 0 dB), smoothed over 1/octave_fraction of an octave."""
    mono = x.mean(axis=1)
    window = np.hanning(SPECTRUM_SIZE)
    hop = SPECTRUM_SIZE // 2
    frames = [mono[i:i + SPECTRUM_SIZE] * window for i in range(0, len(mono) - SPECTRUM_SIZE + 1, hop)]
    power = np.mean([np.abs(np.fft.rfft(f)) ** 2 for f in frames], axis=0) * 4.0 / window.sum() ** 2
    f = np.fft.rfftfreq(SPECTRUM_SIZE, 1.0 / rate)
    # Evaluated at log-spaced points, each a Gaussian average in log frequency.
    points = np.geomspace(30.0, rate / 2, 400)
    width = 1.0 / octave_fraction / 2
    octaves = np.log2(np.maximum(f, 1.0))
    smooth = []
    for p in points:
        w = np.exp(-0.5 * ((octaves - np.log2(p)) / width) ** 2)
        smooth.append((w * power).sum() / w.sum())
    return points, 10 * np.log10(np.array(smooth) + 1e-20)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--tool", required=True)
    ap.add_argument("--plugin", required=True)
    ap.add_argument("picture")
    args = ap.parse_args()

    measured = factory_sounds.measure(args.tool, args.plugin)
    demo = factory_sounds.CLIPS[0]
    with tempfile.TemporaryDirectory() as folder:
        r = factory_sounds.Renderer(args.tool, args.plugin, folder)
        rate, dry = r.dry(demo)
        outputs = [r.render(name, rate, dry) for name, _, _, _ in measured]
    fd, sd = spectrum_db(dry, rate)

    rows = len(measured)
    fig, axes = plt.subplots(rows, 2, figsize=(11, 1.25 * rows + 0.6), constrained_layout=True,
                             gridspec_kw=dict(width_ratios=[1, 1.6]), squeeze=False)
    t = np.arange(len(dry)) / rate
    for row, (name, _, differences, thd), y in zip(axes, measured, outputs):
        wave, band = row
        mean = np.mean(list(differences.values()))
        wave.plot(t, y[:, 0], color="tab:red", linewidth=0.3)
        wave.set_xlim(0, t[-1])
        wave.set_ylim(-1, 1)
        wave.set_yticks([-1, 0, 1])
        wave.set_title(f"{name}:  {mean:+.1f} dB against the dry clips,  THD {factory_sounds.percent(thd)}",
                       loc="left", fontsize=9)
        f, s = spectrum_db(y, rate)
        band.semilogx(fd, sd, color="0.65", linewidth=0.9, label="dry")
        band.semilogx(f, s, color="tab:red", linewidth=0.9, label=name)
        band.set_xlim(30, rate / 2)
        band.set_ylim(-120, -20)
        band.grid(True, which="both", alpha=0.3)
        band.tick_params(labelsize=7)
        wave.tick_params(labelsize=7)
    axes[-1][0].set_xlabel("time (s)", fontsize=8)
    axes[-1][1].set_xlabel("frequency (Hz); level (dBFS), 1/6 octave", fontsize=8)
    axes[0][1].legend(["dry clip", "through the sound"], loc="upper right", fontsize=7)
    fig.suptitle(f"The factory sounds on {demo}.flac (Debian's sonic-pi-samples)", fontsize=10)
    fig.savefig(args.picture, dpi=80)


if __name__ == "__main__":
    main()
