#!/usr/bin/python3
"""ferrotone-dorn-live against a real JACK server: jackd with its dummy
backend under a server name of this run's own, a test partner (the probe)
that plays a signal into the application and records what comes out, and a
virtual display for the window (this script runs under tests/linux/with-xvfb.sh).

What is checked: the output equals the command-line tool's render sample for
sample; settings are kept between runs, through damaged files and an
unwritable folder; a knob dragged in the window changes the output and the
saved settings; the faults (no server, the server stopped, a port that cannot
be connected, a new period size) end or go on as they should.

Every wait is for what it checks (a line, a port, a file), bounded; only the
jackd servers and applications this script started are stopped.
"""
import argparse
import os
import queue
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import numpy as np

ARGS = None
RATE = 48000
PERIOD = 256
TITLE = "Ferrotone Dorn"


# ---- files ---------------------------------------------------------------

def write_wav(path, samples):
    """samples: float32 array, one column per channel."""
    samples = np.asarray(samples, dtype="<f4")
    if samples.ndim == 1:
        samples = samples[:, None]
    channels = samples.shape[1]
    data = samples.tobytes()
    fmt = struct.pack("<HHIIHH", 3, channels, RATE, RATE * 4 * channels, 4 * channels, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_wav(path):
    """The float samples of a 32-bit float WAV file, one column per channel."""
    with open(path, "rb") as f:
        raw = f.read()
    pos, channels = 12, None
    while pos + 8 <= len(raw):
        cid, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        body = raw[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels = struct.unpack("<HH", body[:4])
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            assert tag == 3, "not a float WAV file"
        elif cid == b"data":
            return np.frombuffer(body, dtype="<f4").reshape(-1, channels)
        pos += 8 + size + (size & 1)
    raise AssertionError("no data chunk in " + path)


def settings_text(values):
    """A settings file as the application writes it, from {symbol: value}."""
    return "".join("%s = %s\n" % (s, v) for s, v in values.items())


def read_settings(path):
    out = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                k, v = line.split("=")
                out[k.strip()] = float(v)
    return out


def guitar_like(seconds, notes):
    """Plucked notes one after another: decaying partials of each fundamental."""
    n = int(seconds * RATE)
    t = np.arange(n) / RATE
    out = np.zeros(n)
    for k, f0 in enumerate(notes):
        start = k * n // len(notes)
        tt = t[: n - start]
        tone = sum(np.sin(2 * np.pi * f0 * h * tt + h) / h for h in range(1, 6))
        out[start:] += 0.35 * np.exp(-4.0 * tt) * tone
    return out.astype(np.float32)


# ---- processes -----------------------------------------------------------

class Lines:
    """A child's output lines, read on a thread, waited for by pattern."""

    def __init__(self, stream):
        self.lines = []
        self.cond = threading.Condition()
        self.closed = False
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for line in stream:
            with self.cond:
                self.lines.append(line.rstrip("\n"))
                self.cond.notify_all()
        with self.cond:
            self.closed = True
            self.cond.notify_all()

    def wait(self, pattern, timeout=20.0):
        """The first line matching `pattern`; None when none came in time."""
        end = time.monotonic() + timeout
        with self.cond:
            while True:
                for line in self.lines:
                    if re.search(pattern, line):
                        return line
                left = end - time.monotonic()
                if self.closed or left <= 0:
                    return None
                self.cond.wait(left)

    def count(self, pattern):
        with self.cond:
            return sum(1 for line in self.lines if re.search(pattern, line))

    def finish(self, timeout=10.0):
        self.thread.join(timeout)
        return list(self.lines)


class JackServer:
    """jackd with the dummy backend at 48 kHz and 256 frames, under a name of its own.
    Synchronous mode: the server waits for every client each cycle, so that a
    loaded machine delays periods instead of dropping them."""

    count = 0

    def __init__(self):
        JackServer.count += 1
        self.name = "dorn-live-test-%d-%d" % (os.getpid(), JackServer.count)
        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(
            ["jackd", "--no-realtime", "--sync", "--timeout", "20000", "--name", self.name,
             "-d", "dummy", "-r", str(RATE), "-p", str(PERIOD)],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        ready = subprocess.run(["jack_wait", "--server", self.name, "--wait", "--timeout", "20"],
                               capture_output=True, text=True, timeout=30)
        if self.proc.poll() is not None or ready.returncode != 0:
            self.stop()
            raise RuntimeError("jackd did not start: " + self.output())

    def env(self):
        return {"JACK_DEFAULT_SERVER": self.name, "JACK_NO_AUDIO_RESERVATION": "1"}

    def output(self):
        if self.log.closed:
            return ""
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()

    def connections(self):
        """{port: [connected ports]} as jack_lsp lists them."""
        out = subprocess.run(["jack_lsp", "-s", self.name, "-c"], capture_output=True, text=True, timeout=20).stdout
        ports, current = {}, None
        for line in out.splitlines():
            if line.startswith(" ") or line.startswith("\t"):
                ports[current].append(line.strip())
            else:
                current = line.strip()
                ports[current] = []
        return ports

    def wait_for_ports(self, names, timeout=20.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if all(n in self.connections() for n in names):
                return True
            time.sleep(0.05)
        return False


class Child:
    """A program of the test with its output lines."""

    def __init__(self, argv, env, lines_from="stderr", stdin=subprocess.DEVNULL):
        self.argv = argv
        self.started = time.monotonic()
        self.proc = subprocess.Popen(argv, env=env, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True, bufsize=1)
        self.out = Lines(self.proc.stdout)
        self.err = Lines(self.proc.stderr)
        self.lines = self.err if lines_from == "stderr" else self.out

    def wait(self, pattern, timeout=20.0):
        return self.lines.wait(pattern, timeout)

    def send(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def stop(self, sig=signal.SIGTERM, timeout=20.0):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        return self.end(timeout)

    def end(self, timeout=20.0):
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("%s did not end within %ss" % (os.path.basename(self.argv[0]), timeout))
        self.out.finish()
        self.err.finish()
        self.close_pipes()
        return self.proc.returncode

    def close_pipes(self):
        for pipe in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            if pipe:
                pipe.close()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.out.finish()
        self.err.finish()
        self.close_pipes()


class LiveTest(unittest.TestCase):
    """Each test has its own jackd, configuration folder and scratch files."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="dorn-live-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.config = os.path.join(self.dir, "config")
        self.settings = os.path.join(self.config, "ferrotone-dorn", "live.conf")
        self.jack = JackServer()
        self.addCleanup(self.jack.stop)

    def env(self, **extra):
        env = dict(os.environ)
        env.update(self.jack.env())
        env.update({"XDG_CONFIG_HOME": self.config, "HOME": self.dir})
        env.update(extra)
        return env

    def start_app(self, *args, gui=False, env=None):
        argv = [ARGS.app] + list(args) + ([] if gui else ["--no-gui"])
        app = Child(argv, env or self.env())
        self.addCleanup(app.kill)
        if not app.wait(r"playing as JACK client"):
            app.kill()
            self.fail("the application did not start: %s" % "\n".join(app.err.finish()))
        return app

    def start_probe(self, signal_samples, *args):
        path = os.path.join(self.dir, "play.f32")
        np.asarray(signal_samples, dtype="<f4").tofile(path)
        channels = 1 if np.ndim(signal_samples) == 1 else np.shape(signal_samples)[1]
        probe = Child([ARGS.probe, "--play", path, "--record", os.path.join(self.dir, "rec.f32"),
                       "--channels", str(channels)] + list(args), self.env(), lines_from="stdout",
                      stdin=subprocess.PIPE)
        self.addCleanup(probe.kill)
        self.assertIsNotNone(probe.wait("^ready$"), "the probe did not start: %s" % probe.err.finish())
        return probe

    def finish_probe(self, probe, timeout=60.0):
        """The probe's recording, as (frames x 2 array, its result fields)."""
        line = probe.wait(r"^result ", timeout)
        self.assertIsNotNone(line, "the probe did not finish: %s" % probe.err.finish())
        self.assertEqual(probe.end(), 0)
        result = dict(kv.split("=") for kv in line.split()[1:])
        result = {k: int(v) for k, v in result.items()}
        rec = np.fromfile(os.path.join(self.dir, "rec.f32"), dtype="<f4").reshape(-1, 2)
        self.assertEqual(len(rec), result["frames"])
        return rec, result

    def tool_render(self, samples, name, *params):
        src = os.path.join(self.dir, name + "-in.wav")
        dst = os.path.join(self.dir, name + "-out.wav")
        write_wav(src, samples)
        subprocess.run([ARGS.tool, "--plugin", ARGS.plugin, "--block", str(PERIOD), "--float", "--quiet"]
                       + list(params) + [src, dst], check=True, timeout=300)
        return read_wav(dst)

    def window(self):
        """The application's window, as dorn_live_window finds it: {field: text}."""
        found = subprocess.run([ARGS.window, "find", TITLE, "20"], capture_output=True, text=True, timeout=60)
        self.assertEqual(found.returncode, 0, found.stderr)
        return dict(kv.split("=", 1) for kv in found.stdout.split())

    def screenshot(self, window_id, name):
        os.makedirs(ARGS.screenshots, exist_ok=True)
        path = os.path.join(ARGS.screenshots, name + ".png")
        subprocess.run([ARGS.window, "shot", window_id, path], check=True, timeout=60)
        return path


# ---- the audio ------------------------------------------------------------

class Render(LiveTest):
    """What the application plays equals the tool's render, sample for sample.

    The engine's dither runs from an instance's first processed sample, so
    the tool must render the same number of samples before the signal as the
    application processed. The probe records from the first period in which
    the application's output reached it; that period is found in the tool's
    render of silence (the dither makes every period's output its own), which
    gives the application's first period in the server's frame time, and with
    it how much silence came before the played signal. The graph runs the
    probe's player, the application and the probe's recorder in that order
    within one cycle, so all three frame times are the server's."""

    def check_render(self, stereo_in, settings, signal_samples):
        # A first run takes the settings from the command line and keeps them
        # on exit; the second starts from the file alone.
        first = self.start_app("--no-connect", *settings)
        self.assertEqual(first.stop(), 0)
        self.assertTrue(os.path.exists(self.settings))

        probe = self.start_probe(signal_samples, "--lead", "8", "--tail", str(RATE // 2))
        inputs = "dorn-probe-play:out,dorn-probe-play:out_r" if stereo_in else "dorn-probe-play:out"
        app = self.start_app(*(["--stereo-in"] if stereo_in else []), "--input", inputs,
                             "--output", "dorn-probe-rec:in_l,dorn-probe-rec:in_r")
        rec, result = self.finish_probe(probe)
        self.assertEqual(app.stop(), 0)
        self.assertEqual(result["contiguous"], 1, "the recording has a hole (an xrun?)")
        self.assertNotEqual(result["play"], 0)

        # The application started after the probe: its first period is no
        # earlier than the probe's first.
        window = 4 * PERIOD
        bound = (result["rec"] - result["probe"]) // PERIOD * PERIOD + window
        silence = self.tool_render(np.zeros(bound + window, dtype=np.float32), "silence", *settings)
        self.assertTrue(np.all(np.abs(silence[: bound + window]).reshape(-1, PERIOD * silence.shape[1]).max(axis=1) > 0),
                        "these settings answer silence with silence: no period can be told from another")
        matches = [j for j in range(0, bound + 1, PERIOD) if np.array_equal(silence[j:j + window], rec[:window])]
        self.assertEqual(len(matches), 1, "the first recorded periods are not the tool's: %s" % matches[:5])
        processed = matches[0]  # samples the application had processed when the recording starts
        first_period = result["rec"] - processed
        lead = result["play"] - first_period
        self.assertGreaterEqual(lead, processed)

        channels = 2 if stereo_in else 1
        played = np.zeros((processed + len(rec), channels), dtype=np.float32)
        signal_frames = np.asarray(signal_samples, dtype=np.float32).reshape(len(signal_samples), -1)
        played[lead:lead + len(signal_frames)] = signal_frames
        expected = self.tool_render(played, "signal", *settings)[processed:processed + len(rec)]
        self.assertEqual(expected.shape, rec.shape)
        differing = np.flatnonzero(np.any(expected != rec, axis=1))
        self.assertEqual(len(differing), 0, "first difference at recorded frame %s of %d" %
                         (differing[:1], len(rec)))
        # And the signal is in it, well above the dither.
        self.assertGreater(np.abs(rec).max(), 0.05)

    def test_mono_input_equals_the_tool(self):
        self.check_render(False, ["--preset", "Classic Crunch", "--param", "Stereo=0", "--param", "drive=0.45"],
                          guitar_like(0.75, [82.4, 110.0, 146.8]))

    def test_stereo_input_equals_the_tool(self):
        left = guitar_like(0.75, [110.0, 164.8])
        right = guitar_like(0.75, [138.6, 98.0]) * 0.5
        self.check_render(True, ["--preset", "Blues Crunch", "--param", "Level=0.3"], np.stack([left, right], axis=1))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("app", "tool", "plugin", "probe", "window", "screenshots"):
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
