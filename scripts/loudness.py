#!/usr/bin/python3
"""Integrated loudness of audio after ITU-R BS.1770: K-weighting, mean square
over 400 ms blocks overlapping by 75 %, an absolute gate at -70 LUFS and a
relative gate 10 LU below the loudness of the blocks above it.

Usage: loudness.py FILE.wav...   (prints each file's loudness in LUFS)
Every channel weighs 1 (left, right or mono; no surround weights).
"""
import math
import struct
import sys

import numpy as np

# The two K-weighting filters as analog prototypes (centre frequency in Hz,
# gain in dB, Q), designed by the bilinear transform at the signal's rate so
# that any rate gives the standard's 48 kHz response.
SHELF_F0, SHELF_GAIN_DB, SHELF_Q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
HIGHPASS_F0, HIGHPASS_Q = 38.13547087602444, 0.5003270373238773

BLOCK_SECONDS, STEP_SECONDS = 0.4, 0.1
ABSOLUTE_GATE_LUFS, RELATIVE_GATE_LU = -70.0, -10.0


def k_weighting(rate):
    """(b, a) of the shelf and of the high-pass, each a biquad."""
    k = math.tan(math.pi * SHELF_F0 / rate)
    vh = 10.0 ** (SHELF_GAIN_DB / 20.0)
    vb = vh ** 0.4996667741545416
    a0 = 1.0 + k / SHELF_Q + k * k
    shelf = ([(vh + vb * k / SHELF_Q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / SHELF_Q + k * k) / a0],
             [1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / SHELF_Q + k * k) / a0])
    k = math.tan(math.pi * HIGHPASS_F0 / rate)
    a0 = 1.0 + k / HIGHPASS_Q + k * k
    highpass = ([1.0, -2.0, 1.0], [1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / HIGHPASS_Q + k * k) / a0])
    return shelf, highpass


def weighted(x, rate):
    """x (frames x channels) through both filters, from silence.

    Filtered in the frequency domain with the filters' complex response over
    a length padded by two seconds, long beyond the decay of their impulse
    responses, so the circular convolution equals the causal one."""
    n = x.shape[0] + 2 * int(rate)
    size = 1 << (n - 1).bit_length()
    z = np.exp(-2j * np.pi * np.fft.rfftfreq(size))
    h = np.ones_like(z)
    for b, a in k_weighting(rate):
        h *= (b[0] + b[1] * z + b[2] * z * z) / (a[0] + a[1] * z + a[2] * z * z)
    spectrum = np.fft.rfft(x, size, axis=0) * h[:, None]
    return np.fft.irfft(spectrum, size, axis=0)[:x.shape[0]]


def block_powers(x, rate):
    """Mean square of each 400 ms block, summed over the channels."""
    y = weighted(np.asarray(x, dtype=np.float64).reshape(len(x), -1), rate)
    block, step = int(round(BLOCK_SECONDS * rate)), int(round(STEP_SECONDS * rate))
    energy = np.concatenate([[0.0], np.cumsum(np.sum(y * y, axis=1))])
    starts = np.arange(0, len(y) - block + 1, step)
    return (energy[starts + block] - energy[starts]) / block


def lufs(power):
    return -0.691 + 10.0 * math.log10(power) if power > 0 else -math.inf


def integrated_loudness(x, rate):
    """LUFS of x (frames, or frames x channels) at `rate`; -inf when every
    block is below the absolute gate or x is shorter than a block."""
    z = block_powers(x, rate)
    z = z[z > 10.0 ** ((ABSOLUTE_GATE_LUFS + 0.691) / 10.0)]
    if len(z) == 0:
        return -math.inf
    relative = lufs(float(np.mean(z))) + RELATIVE_GATE_LU
    z = z[z > 10.0 ** ((relative + 0.691) / 10.0)]
    return lufs(float(np.mean(z)))


def read_wav(path):
    """(rate, samples as float64 frames x channels) of a PCM or float WAV file."""
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise ValueError(f"{path} is not a WAV file")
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
            data = np.frombuffer(body[:len(body) - len(body) % (width * channels)], dtype=np.uint8)
            if tag == 3 and bits in (32, 64):
                x = data.view("<f4" if bits == 32 else "<f8").astype(np.float64)
            elif tag == 1 and bits in (16, 32):
                x = data.view("<i2" if bits == 16 else "<i4") / float(1 << (bits - 1))
            elif tag == 1 and bits == 24:
                b = data.reshape(-1, 3).astype(np.int32)
                v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
                x = np.where(v >= 1 << 23, v - (1 << 24), v) / float(1 << 23)
            else:
                raise ValueError(f"{path}: unsupported sample format")
            return rate, x.reshape(-1, channels)
        pos += 8 + size + (size & 1)
    raise ValueError(f"{path} has no audio data")


def write_wav(path, rate, x):
    """Writes frames x channels as 32-bit float WAV."""
    x = np.asarray(x, dtype="<f4").reshape(len(x), -1)
    channels = x.shape[1]
    data = x.tobytes()
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * 4 * channels, 4 * channels, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__.strip())
    for path in sys.argv[1:]:
        rate, x = read_wav(path)
        print(f"{integrated_loudness(x, rate):8.2f} LUFS  {path}")


if __name__ == "__main__":
    main()
