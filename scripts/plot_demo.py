#!/usr/bin/python3
"""Pictures a render: input and output waveforms and their spectra.

Usage: plot_demo.py INPUT.wav OUTPUT.wav PICTURE.png
Reads WAV files (16/24/32-bit PCM, 32/64-bit float) with numpy alone.
"""
import struct
import sys

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt
import numpy as np


def read_wav(path):
    """Answers (rate, samples as float array of shape frames x channels)."""
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise SystemExit(f"plot_demo: {path} is not a WAV file")
    pos, fmt = 12, None
    while pos + 8 <= len(raw):
        cid, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        body = raw[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif cid == b"data" and fmt:
            tag, channels, rate, bits = fmt
            width = bits // 8
            usable = len(body) - len(body) % (width * channels)
            data = np.frombuffer(body[:usable], dtype=np.uint8)
            if tag == 3:
                x = data.view("<f4" if bits == 32 else "<f8").astype(np.float64)
            elif tag == 1 and bits in (16, 32):
                x = data.view("<i2" if bits == 16 else "<i4") / float(1 << (bits - 1))
            elif tag == 1 and bits == 24:
                b = data.reshape(-1, 3).astype(np.int32)
                v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
                x = np.where(v >= 1 << 23, v - (1 << 24), v) / float(1 << 23)
            else:
                raise SystemExit(f"plot_demo: {path}: unsupported sample format")
            return rate, x.reshape(-1, channels)
        pos += 8 + size + (size & 1)
    raise SystemExit(f"plot_demo: {path} has no audio data")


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
    signals = [("input", *read_wav(in_path), "tab:blue"), ("output", *read_wav(out_path), "tab:red")]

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
