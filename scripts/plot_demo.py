#!/usr/bin/python3
"""Pictures a render: input and output waveforms and their spectra.

Usage: plot_demo.py INPUT.wav OUTPUT.wav PICTURE.png
Reads WAV files (16/24/32-bit PCM, 32/64-bit float) with the loudness meter's reader.
"""
import sys

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt
import numpy as np

from loudness import read_wav  # beside this script


def spectrum_db(x, rate, size=8192):
    """Average power spectrum of the channel mix in dBFS, Hann-windowed frames."""
    mono = x.mean(axis=1)
    if len(mono) < size:
        mono = np.pad(mono, (0, size - len(mono)))
    window = np.hanning(size)
    hop = size // 2
    frames = [mono[i:i + size] * window for i in range(0, len(mono) - size + 1, hop)]
    power = np.mean([np.abs(np.fft.rfft(f)) ** 2 for f in frames], axis=0)
    # A full-scale sine reads 0 dB.
    power *= 4.0 / window.sum() ** 2
    return np.fft.rfftfreq(size, 1.0 / rate), 10 * np.log10(power + 1e-20)


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__.strip())
    in_path, out_path, png = sys.argv[1:]
    try:
        signals = [("input", *read_wav(in_path), "tab:blue"), ("output", *read_wav(out_path), "tab:red")]
    except (OSError, ValueError) as e:
        raise SystemExit(f"plot_demo: {e}")

    fig, axes = plt.subplots(3, 1, figsize=(11, 9), constrained_layout=True)
    for ax, (label, rate, x, colour) in zip(axes[:2], signals):
        t = np.arange(len(x)) / rate
        for c in range(x.shape[1]):
            ax.plot(t, x[:, c], color=colour, alpha=1.0 if c == 0 else 0.5, linewidth=0.4,
                    label=f"{label} ch {c + 1}")
        ax.set_xlim(0, t[-1] if len(t) else 1)
        ax.set_ylim(-1.05, 1.05)
        ax.set_xlabel("time (s)")
        ax.set_ylabel("amplitude")
        ax.set_title(f"{label} waveform")
        ax.legend(loc="upper right", fontsize="small")
    spectrum = axes[2]
    for label, rate, x, colour in signals:
        f, db = spectrum_db(x, rate)
        spectrum.semilogx(f[1:], db[1:], color=colour, linewidth=0.8, label=label)
    spectrum.set_xlim(20, signals[0][1] / 2)
    spectrum.set_ylim(-140, 0)
    spectrum.set_xlabel("frequency (Hz)")
    spectrum.set_ylabel("level (dBFS)")
    spectrum.set_title("spectrum")
    spectrum.grid(True, which="both", alpha=0.3)
    spectrum.legend(loc="upper right")
    fig.savefig(png, dpi=110)


if __name__ == "__main__":
    main()
