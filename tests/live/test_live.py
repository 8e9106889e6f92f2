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
import ctypes
import fcntl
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

    def wait_count(self, pattern, n, timeout=20.0):
        """Whether `n` lines matching `pattern` came in time."""
        end = time.monotonic() + timeout
        with self.cond:
            while sum(1 for line in self.lines if re.search(pattern, line)) < n:
                left = end - time.monotonic()
                if self.closed or left <= 0:
                    return False
                self.cond.wait(left)
            return True

    def count(self, pattern):
        with self.cond:
            return sum(1 for line in self.lines if re.search(pattern, line))

    def finish(self, timeout=10.0):
        self.thread.join(timeout)
        return list(self.lines)


class JackServer:
    """jackd with the dummy backend at 48 kHz and 256 frames, under a name of its own.
    Synchronous mode: the server waits for every client each cycle, so that a
    loaded machine delays periods instead of dropping them.

    JACK keeps one table of at most 8 servers per user, and frees the entry
    of a server that died without leaving only when a server of the same
    name starts. So the tests use 8 names, each held through a lock file
    while its server runs, never a name of their own that no later run
    would reuse."""

    SLOTS = 8

    def __init__(self):
        self.lock = None
        for slot in range(1, self.SLOTS + 1):
            lock = open(os.path.join(tempfile.gettempdir(), "dorn-live-jack-%d.lock" % slot), "w")
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                lock.close()
                continue
            self.lock, self.name = lock, "dorn-live-test-%d" % slot
            break
        if not self.lock:
            raise RuntimeError("all %d JACK server names of the tests are in use" % self.SLOTS)
        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(
            ["jackd", "--no-realtime", "--sync", "--timeout", "20000", "--name", self.name,
             "-d", "dummy", "-r", str(RATE), "-p", str(PERIOD)],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        ready = subprocess.run(["jack_wait", "--server", self.name, "--wait", "--timeout", "20"],
                               capture_output=True, text=True, timeout=30)
        if self.proc.poll() is not None or ready.returncode != 0:
            output = self.output()
            self.stop()
            raise RuntimeError("jackd did not start: " + output)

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
        if self.lock:
            self.lock.close()  # the name is free for the next server
            self.lock = None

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
        fields, window_class = found.stdout.rstrip("\n").split(" class=")
        return dict([kv.split("=", 1) for kv in fields.split()] + [("class", window_class)])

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


# ---- faults ----------------------------------------------------------------

class Faults(LiveTest):
    def last_line(self, app):
        return app.err.finish()[-1]

    def test_no_server_is_one_line_and_status_1_within_2_seconds(self):
        for args in (["--no-gui"], []):
            with self.subTest(args=args):
                env = self.env(JACK_DEFAULT_SERVER=self.jack.name + "-absent")
                started = time.monotonic()
                p = subprocess.run([ARGS.app] + args, env=env, capture_output=True, text=True, timeout=30)
                took = time.monotonic() - started
                self.assertEqual(p.returncode, 1)
                self.assertLess(took, 2.0)
                lines = p.stderr.splitlines()
                self.assertEqual(len(lines), 1, p.stderr)
                self.assertIn("no JACK server is running", lines[0])
                self.assertEqual(p.stdout, "")
                self.assertFalse(os.path.exists(self.config), "nothing is written without a server")

    def test_the_server_going_away_saves_the_settings_and_ends(self):
        app = self.start_app("--no-connect", "--param", "Level=0.3")
        said = app.err.count("")
        self.jack.stop()
        self.assertEqual(app.end(20), 1)
        lines = app.err.finish()[said:]
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], r"the JACK server went away.*; settings saved to %s; \d+ xruns?$" %
                         re.escape(self.settings))
        self.assertAlmostEqual(read_settings(self.settings)["level"], 0.3, places=6)

    def test_sigint_and_sigterm_end_cleanly_with_the_settings_saved(self):
        for sig, said in ((signal.SIGINT, "interrupted"), (signal.SIGTERM, "terminated")):
            with self.subTest(signal=sig):
                value = 0.7 if sig == signal.SIGINT else 0.2
                app = self.start_app("--no-connect", "--param", "drive=%s" % value)
                self.assertEqual(app.stop(sig), 0)
                self.assertRegex(self.last_line(app), r"^ferrotone-dorn-live: %s; settings saved to .*; 0 xruns$" % said)
                self.assertAlmostEqual(read_settings(self.settings)["drive"], value, places=6)

    def test_no_window_without_a_display_is_one_line_and_status_1(self):
        env = self.env(DISPLAY=":%d" % (900 + os.getpid() % 90))
        p = subprocess.run([ARGS.app, "--no-connect"], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(p.returncode, 1)
        self.assertIn("cannot open the window", p.stderr.splitlines()[-1])
        self.assertIn("--no-gui", p.stderr.splitlines()[-1])


class Connections(LiveTest):
    def test_by_default_the_first_capture_and_playback_ports(self):
        cases = [  # (arguments, expected connections of our ports)
            ([], {"ferrotone-dorn:in": ["system:capture_1"], "ferrotone-dorn:out_l": ["system:playback_1"],
                  "ferrotone-dorn:out_r": ["system:playback_2"]}),
            (["--stereo-in"], {"ferrotone-dorn:in_l": ["system:capture_1"],
                               "ferrotone-dorn:in_r": ["system:capture_2"],
                               "ferrotone-dorn:out_l": ["system:playback_1"],
                               "ferrotone-dorn:out_r": ["system:playback_2"]}),
            (["--input", "system:capture_2", "--output", "system:playback_2,system:playback_1"],
             {"ferrotone-dorn:in": ["system:capture_2"], "ferrotone-dorn:out_l": ["system:playback_2"],
              "ferrotone-dorn:out_r": ["system:playback_1"]}),
            (["--no-connect"], {"ferrotone-dorn:in": [], "ferrotone-dorn:out_l": [], "ferrotone-dorn:out_r": []}),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                app = self.start_app(*args)
                ports = self.jack.connections()
                self.assertEqual({p: ports.get(p) for p in expected}, expected)
                self.assertEqual(app.stop(), 0)

    def test_a_port_that_cannot_be_connected_is_one_line_and_the_application_runs_on(self):
        app = self.start_app("--input", "nobody:out", "--output", "system:playback_1,nobody:in")
        lines = app.err.finish() if app.proc.poll() is not None else list(app.err.lines)
        self.assertEqual(sum("there is no port 'nobody:out'" in line for line in lines), 1, lines)
        self.assertEqual(sum("there is no port 'nobody:in'" in line for line in lines), 1, lines)
        self.assertEqual(self.jack.connections()["ferrotone-dorn:out_l"], ["system:playback_1"])
        self.assertIsNone(app.proc.poll())
        self.assertEqual(app.stop(), 0)

    def test_a_new_period_size_from_the_server_is_played_through(self):
        tone = (0.3 * np.sin(2 * np.pi * 220.0 * np.arange(RATE) / RATE)).astype(np.float32)
        probe = self.start_probe(tone, "--loop", "--lead", "2")
        app = self.start_app("--preset", "Warm Clean", "--input", "dorn-probe-play:out",
                             "--output", "dorn-probe-rec:in_l,dorn-probe-rec:in_r")
        self.assertIsNotNone(probe.wait("^connected$"))
        probe.send("wait 9600")
        self.assertIsNotNone(probe.wait("^waited$"))
        subprocess.run(["jack_bufsize", "128"], env=self.env(), check=True, capture_output=True, timeout=30)
        probe.send("wait 9600")
        self.assertTrue(probe.out.wait_count("^waited$", 2, 30))
        probe.send("stop")
        rec, _ = self.finish_probe(probe)
        self.assertIsNone(app.proc.poll())
        self.assertEqual(app.stop(), 0)
        self.assertGreater(np.abs(rec[-4800:]).max(), 0.05, "no sound after the change")


class Latency(LiveTest):
    # The oversampling filters' delay in frames at each factor, as the
    # plug-ins report it to their hosts.
    DELAY = {1: 0, 4: 10, 16: 8}

    class Range(ctypes.Structure):
        _fields_ = [("min", ctypes.c_uint32), ("max", ctypes.c_uint32)]

    def setUp(self):
        super().setUp()
        # One client of the test's own, opened once: a client that joins the
        # graph makes the server work out every latency again, which would
        # hide an application that never asks for it.
        self.libjack = ctypes.CDLL("libjack.so.0")
        self.libjack.jack_client_open.restype = ctypes.c_void_p
        self.libjack.jack_port_by_name.restype = ctypes.c_void_p
        self.libjack.jack_port_by_name.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        self.libjack.jack_port_get_latency_range.argtypes = [ctypes.c_void_p, ctypes.c_int,
                                                             ctypes.POINTER(self.Range)]
        self.libjack.jack_client_close.argtypes = [ctypes.c_void_p]
        no_start_server, server_name = 0x01, 0x04
        status = ctypes.c_int(0)
        self.client = self.libjack.jack_client_open(b"dorn-latency-probe", no_start_server | server_name,
                                                    ctypes.byref(status), self.jack.name.encode())
        self.assertTrue(self.client, "no JACK client (status 0x%x)" % status.value)
        self.addCleanup(self.libjack.jack_client_close, self.client)

    def latency(self, port, mode):
        """The (min, max) `mode` latency ("capture" or "playback") of `port`."""
        handle = self.libjack.jack_port_by_name(self.client, port.encode())
        self.assertTrue(handle, "no port " + port)
        r = self.Range()
        self.libjack.jack_port_get_latency_range(handle, 0 if mode == "capture" else 1, ctypes.byref(r))
        return r.min, r.max

    def wait_for_delay(self, factor, timeout=20.0):
        """Whether our ports come to report the sound card's latency plus the delay at `factor`."""
        capture = self.latency("system:capture_1", "capture")
        playback = self.latency("system:playback_1", "playback")
        delay = self.DELAY[factor]
        expected = ((capture[0] + delay, capture[1] + delay), (playback[0] + delay, playback[1] + delay))
        end = time.monotonic() + timeout
        while True:
            ours = (self.latency("ferrotone-dorn:out_l", "capture"), self.latency("ferrotone-dorn:in", "playback"))
            if ours == expected or time.monotonic() > end:
                return ours, expected
            time.sleep(0.05)

    def test_the_ports_report_the_delay_of_the_oversampling_chosen(self):
        app = self.start_app("--param", "OverSmp=0.5", gui=True)
        ours, expected = self.wait_for_delay(4)
        self.assertEqual(ours, expected, "at the start")
        w = self.window()
        for factor in (16, 1, 4):
            with self.subTest(factor=factor):
                subprocess.run([ARGS.window, "oversample", w["window"], str(factor)], check=True, timeout=60)
                ours, expected = self.wait_for_delay(factor)
                self.assertEqual(ours, expected)
        self.assertEqual(app.stop(), 0)


# ---- the settings file -------------------------------------------------------

class SettingsFiles(LiveTest):
    """Whatever the file holds, the application starts, says one line naming
    the file, and never loses a file it could not use."""

    def run_app(self, *args):
        app = self.start_app("--no-connect", *args)
        status = app.stop()
        return status, app.err.finish()

    def defaults(self):
        """Program 0's values, as a run without a file saves them."""
        status, lines = self.run_app()
        self.assertEqual(status, 0)
        self.assertTrue(any("no settings in %s yet" % self.settings in line for line in lines), lines)
        values = read_settings(self.settings)
        os.remove(self.settings)
        return values

    def test_damaged_files_give_the_defaults_and_are_kept(self):
        defaults = self.defaults()
        good = dict(defaults, enable=1.0, drive=0.625, low=0.375)
        text = settings_text(good)
        cases = [  # (name, content, what the line says)
            ("cut mid-line", text[:-4].encode(), "cut off"),
            ("cut at a line", "".join(text.splitlines(True)[:-3]).encode(), "missing"),
            ("garbage", bytes(range(256)) * 4 + b"\n", "is not 'symbol = value'"),
            ("out of range", text.replace("drive = 0.625", "drive = 1.5").encode(), "out of range"),
            ("empty", b"", "empty"),
        ]
        for name, content, reason in cases:
            with self.subTest(case=name):
                with open(self.settings, "wb") as f:
                    f.write(content)
                # Nothing changed: the file stays as it was.
                status, lines = self.run_app()
                self.assertEqual(status, 0)
                named = [line for line in lines if self.settings in line and "defaults" in line]
                self.assertEqual(len(named), 1, lines)
                self.assertIn(reason, named[0])
                with open(self.settings, "rb") as f:
                    self.assertEqual(f.read(), content)
                # A change: the defaults with it are saved, the damaged file set aside.
                status, lines = self.run_app("--param", "Level=0.25")
                self.assertEqual(status, 0)
                self.assertEqual(read_settings(self.settings), dict(defaults, level=0.25))
                with open(self.settings + ".bad", "rb") as f:
                    self.assertEqual(f.read(), content)
                os.remove(self.settings + ".bad")

    def test_an_unknown_symbol_is_passed_over_and_the_rest_restored(self):
        good = dict(self.defaults(), enable=1.0, drive=0.625)
        with open(self.settings, "w") as f:
            f.write(settings_text(good) + "future_knob = 0.5\n")
        status, lines = self.run_app("--param", "Level=0.25")
        self.assertEqual(status, 0)
        named = [line for line in lines if self.settings in line]
        self.assertTrue(any("'future_knob'" in line for line in named), lines)
        self.assertEqual(read_settings(self.settings), dict(good, level=0.25))
        self.assertFalse(os.path.exists(self.settings + ".bad"))

    def test_an_unwritable_folder_is_said_and_the_application_runs(self):
        os.makedirs(self.config)
        with open(os.path.join(self.config, "ferrotone-dorn"), "w") as f:
            f.write("a file where the folder should be\n")
        status, lines = self.run_app("--param", "Level=0.25")
        self.assertEqual(status, 1, "a failed save is no success")
        self.assertTrue(any(re.search(r"cannot save the settings to %s: " % re.escape(self.settings), line)
                            for line in lines), lines)
        self.assertTrue(any("playing as" in line for line in lines))
        if os.geteuid() != 0:  # permissions hold only for others than root
            shutil.rmtree(self.config)
            os.makedirs(os.path.dirname(self.settings))
            os.chmod(os.path.dirname(self.settings), 0o500)
            self.addCleanup(os.chmod, os.path.dirname(self.settings), 0o700)
            status, lines = self.run_app("--param", "Level=0.25")
            self.assertEqual(status, 1)
            self.assertTrue(any("Permission denied" in line for line in lines), lines)


# ---- the window --------------------------------------------------------------

class Window(LiveTest):
    def test_a_knob_dragged_changes_the_output_and_the_saved_settings(self):
        t = np.arange(RATE) / RATE
        chord = (0.12 * (np.sin(2 * np.pi * 110 * t) + np.sin(2 * np.pi * 165 * t) + np.sin(2 * np.pi * 220 * t)))
        probe = self.start_probe(chord.astype(np.float32), "--loop", "--lead", "2")
        app = self.start_app("--preset", "Classic Crunch", "--input", "dorn-probe-play:out",
                             "--output", "dorn-probe-rec:in_l,dorn-probe-rec:in_r", gui=True)
        w = self.window()
        self.assertEqual((w["width"], w["height"]), ("853", "380"))
        self.assertEqual((w["min"], w["max"]), ("853x380", "853x380"), "the window manager may resize it")
        self.assertEqual(w["delete"], "1")
        self.assertEqual(w["class"], "ferrotone-dorn-live/" + TITLE)
        self.assertIsNotNone(probe.wait("^connected$"))
        probe.send("wait 24000")
        self.assertIsNotNone(probe.wait("^waited$"))
        self.screenshot(w["window"], "live-window")

        # The preset's values reach the file a few seconds after the start.
        level = self.wait_for_setting("level", lambda v: abs(v - 0.22) < 1e-6)
        subprocess.run([ARGS.window, "drag", w["window"], "level", "60"], check=True, timeout=60)
        # 60 pixels up: 30 steps of the knob's 100.
        level = self.wait_for_setting("level", lambda v: v > 0.4)
        self.assertAlmostEqual(level, 0.52, places=5)
        probe.send("wait 24000")
        self.assertTrue(probe.out.wait_count("^waited$", 2))
        self.screenshot(w["window"], "live-window-dragged")
        probe.send("stop")
        rec, _ = self.finish_probe(probe)
        before = rec[2048:2048 + 12000, 0]
        after = rec[-12000:, 0]
        rms = lambda x: float(np.sqrt(np.mean(np.square(x, dtype=np.float64))))
        self.assertGreater(rms(after), 2.0 * rms(before), "the output did not follow the knob")

        # The window manager's close button ends the application, settings saved.
        subprocess.run([ARGS.window, "close", w["window"]], check=True, timeout=60)
        self.assertEqual(app.end(20), 0)
        self.assertRegex(app.err.finish()[-1], r"the window was closed; settings (saved to|unchanged in) ")
        self.assertAlmostEqual(read_settings(self.settings)["level"], 0.52, places=5)

    def test_the_window_follows_the_users_setting_then_the_screen(self):
        # (environment, the screen's Xft.dpi (0: none), the window's size)
        cases = [({"DORN_UI_SCALE": "2"}, 0, (1706, 760)),
                 ({}, 144, (1280, 570)),
                 ({"DORN_UI_SCALE": "1"}, 192, (853, 380))]
        self.addCleanup(subprocess.run, [ARGS.window, "xftdpi", "0"], timeout=60)
        for extra, dpi, (width, height) in cases:
            with self.subTest(env=extra, dpi=dpi):
                subprocess.run([ARGS.window, "xftdpi", str(dpi)], check=True, timeout=60)
                app = self.start_app("--no-connect", "--param", "level=0.22", gui=True, env=self.env(**extra))
                w = self.window()
                size = "%dx%d" % (width, height)
                self.assertEqual((w["width"], w["height"]), (str(width), str(height)))
                self.assertEqual((w["min"], w["max"]), (size, size))
                self.screenshot(w["window"], "live-window-" + size)
                # A drag of N window pixels moves the knob as N / scale does at 1x.
                pixels = 60 * width // 853
                subprocess.run([ARGS.window, "drag", w["window"], "level", str(pixels)], check=True, timeout=60)
                self.assertAlmostEqual(self.wait_for_setting("level", lambda v: v > 0.4), 0.52, places=5)
                subprocess.run([ARGS.window, "close", w["window"]], check=True, timeout=60)
                self.assertEqual(app.end(20), 0)
                os.remove(self.settings)

    def wait_for_setting(self, symbol, holds, timeout=20.0):
        """The saved value of `symbol` once `holds` is true of it."""
        end = time.monotonic() + timeout
        value = None
        while time.monotonic() < end:
            try:
                value = read_settings(self.settings).get(symbol)
            except (OSError, ValueError):
                value = None
            if value is not None and holds(value):
                return value
            time.sleep(0.05)
        self.fail("the settings file never showed the change of %s (last: %s)" % (symbol, value))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("app", "tool", "plugin", "probe", "window", "screenshots"):
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
