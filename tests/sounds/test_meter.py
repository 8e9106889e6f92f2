#!/usr/bin/python3
"""The loudness meter (scripts/loudness.py) against signals whose loudness
the standard fixes, and against ffmpeg's ebur128 filter on the four guitar
clips and renders of the factory sounds: within 0.1 LU."""
import argparse
import math
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
sys.path.insert(0, SCRIPTS)
import factory_sounds  # noqa: E402
import loudness  # noqa: E402

TOLERANCE_LU = 0.1


def tone(rate, seconds, dbfs, channels=2, frequency=997.0):
    t = np.arange(int(round(seconds * rate))) / rate
    s = 10.0 ** (dbfs / 20.0) * np.sin(2 * np.pi * frequency * t)
    return np.stack([s] * channels, axis=1)


class KnownSignals(unittest.TestCase):
    def test_sines_read_their_level(self):
        cases = [  # (what, signal, rate, LUFS)
            ("stereo at -23 dBFS", tone(48000, 20, -23), 48000, -23.0),
            ("stereo at -33 dBFS", tone(48000, 20, -33), 48000, -33.0),
            ("mono at full scale", tone(48000, 10, 0, channels=1), 48000, -3.01),
            ("stereo at -23 dBFS, 44.1 kHz", tone(44100, 20, -23), 44100, -23.0),
            ("stereo at -23 dBFS, 96 kHz", tone(96000, 20, -23), 96000, -23.0),
        ]
        for what, x, rate, want in cases:
            with self.subTest(what):
                self.assertAlmostEqual(loudness.integrated_loudness(x, rate), want, delta=TOLERANCE_LU)

    def test_quiet_passages_fall_below_the_relative_gate(self):
        rate = 48000
        x = np.concatenate([tone(rate, 10, -36), tone(rate, 60, -23), tone(rate, 10, -36)])
        self.assertAlmostEqual(loudness.integrated_loudness(x, rate), -23.0, delta=TOLERANCE_LU)

    def test_nothing_above_the_absolute_gate_reads_minus_infinity(self):
        rate = 48000
        for what, x in [("silence", np.zeros((rate * 2, 2))), ("-80 dBFS", tone(rate, 2, -80)),
                        ("shorter than a block", tone(rate, 0.3, -10))]:
            with self.subTest(what):
                self.assertEqual(loudness.integrated_loudness(x, rate), -math.inf)


def ffmpeg_loudness(path):
    out = subprocess.run(["ffmpeg", "-nostats", "-hide_banner", "-i", path, "-af",
                          "ebur128=metadata=1,ametadata=mode=print:key=lavfi.r128.I:file=-", "-f", "null", "-"],
                         check=True, capture_output=True, text=True).stdout
    values = [line.split("=", 1)[1] for line in out.splitlines() if line.startswith("lavfi.r128.I=")]
    return float(values[-1])


class AgainstFfmpeg(unittest.TestCase):
    def test_clips_and_renders(self):
        with tempfile.TemporaryDirectory() as folder:
            r = factory_sounds.Renderer(ARGS.tool, ARGS.plugin, folder)
            names = [n for n, _ in factory_sounds.presets(ARGS.tool)]
            signals = []
            for clip in factory_sounds.CLIPS:
                rate, x = r.dry(clip)
                signals.append((clip, rate, x))
            rate, x = signals[0][1], signals[0][2]
            for name in (names[0], names[len(names) // 2], names[-1]):
                signals.append((f"guit_em9 through {name}", rate, r.render(name, rate, x)))
            for what, rate, x in signals:
                with self.subTest(what):
                    path = os.path.join(folder, "measured.wav")
                    loudness.write_wav(path, rate, x)
                    _, stored = loudness.read_wav(path)
                    self.assertAlmostEqual(loudness.integrated_loudness(stored, rate), ffmpeg_loudness(path),
                                           delta=TOLERANCE_LU)


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--plugin", required=True)
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
