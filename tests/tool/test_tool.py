#!/usr/bin/python3
"""The ferrotone-dorn host tool seen from outside: renders, listings, errors,
hostile input, output files of every kind, signals.

Run by CTest with the paths of the built tool, the plug-in, a module that
is no plug-in and the program that prints the parameter table's names;
--win-build DIR adds the Win64 build under wine. Named tests
run in this process; without names every test runs in a process of its own,
several at a time.
"""
import argparse
import concurrent.futures
import glob
import math
import os
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wavfixtures  # noqa: E402

ARGS = None

PARAM_NAMES = []  # the parameter table's, in index order (--table)

# (format tag, bits) of the WAV sample formats the tests write.
FORMATS = {"pcm16": (1, 16), "pcm24": (1, 24), "float": (3, 32)}


def write_wav(path, frames, rate=48000, fmt="pcm16"):
    """frames: list of per-frame tuples of floats in [-1, 1]."""
    tag, bits = FORMATS[fmt]
    channels = len(frames[0])
    data = bytearray()
    for frame in frames:
        for x in frame:
            if fmt == "float":
                data += struct.pack("<f", x)
            else:
                full = 1 << (bits - 1)
                v = max(-full, min(full - 1, round(x * full)))
                data += v.to_bytes(bits // 8, "little", signed=True)
    block = channels * bits // 8
    fmt_chunk = struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, bits)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt_chunk) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt_chunk)) + fmt_chunk)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_wav(path):
    """Answers (tag, bits, rate, frames) with frames as tuples of floats."""
    with open(path, "rb") as f:
        raw = f.read()
    assert raw[:4] == b"RIFF" and raw[8:12] == b"WAVE", "not a WAV file"
    pos, tag, bits, channels, rate = 12, None, None, None, None
    while pos + 8 <= len(raw):
        cid, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        body = raw[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
        elif cid == b"data":
            width = bits // 8
            samples = []
            for i in range(0, len(body) - width + 1, width):
                chunk = body[i:i + width]
                if tag == 3:
                    samples.append(struct.unpack("<f", chunk)[0])
                else:
                    samples.append(int.from_bytes(chunk, "little", signed=True) / (1 << (bits - 1)))
            frames = [tuple(samples[i:i + channels]) for i in range(0, len(samples), channels)]
            return tag, bits, rate, frames
        pos += 8 + size + (size & 1)
    raise AssertionError("no data chunk")


def tone(n, channels=1, freq=441.0, rate=48000, amp=0.5):
    out = []
    for t in range(n):
        x = amp * math.sin(2 * math.pi * freq * t / rate)
        out.append(tuple(x * (1 - 0.5 * c) for c in range(channels)))
    return out


def run(tool, *args, plugin=None, env=None, timeout=600):
    cmd = list(tool) + (["--plugin", plugin] if plugin else []) + list(args)
    p = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=timeout)
    return p.returncode, p.stdout, p.stderr


# Runs the command given and prints its peak resident size (KiB) as the last line.
PEAK_WRAPPER = """
import resource, subprocess, sys
p = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)
print(p.returncode)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
"""


def run_peak(cmd, env=None):
    """Answers (exit status, stderr, peak resident KiB of the command and its children)."""
    p = subprocess.run([sys.executable, "-c", PEAK_WRAPPER] + cmd, capture_output=True, text=True,
                       env=env, timeout=600)
    rc, peak = p.stdout.split()[-2:]
    return int(rc), p.stderr, int(peak)


def write_long_wav(path, seconds):
    """Mono 16-bit silence at 48 kHz, grown in place so it is quick to make."""
    write_wav(path, [(0.0,)] * 48000)
    with open(path, "r+b") as f:
        f.seek(0, 2)
        f.write(bytes(2 * 48000 * (seconds - 1)))
        size = f.tell()
        f.seek(4)
        f.write(struct.pack("<I", size - 8))
        f.seek(40)
        f.write(struct.pack("<I", size - 44))


def run_bounded(tool, *args, plugin=None, env=None):
    """run() that fails the test when the tool hangs instead of stalling the run."""
    try:
        return run(tool, *args, plugin=plugin, env=env, timeout=HOSTILE_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise AssertionError("no answer within %d s" % HOSTILE_TIMEOUT) from None


def no_core_dumps():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


# How long a render may take to start on a loaded machine (wine included).
START_TIMEOUT = 300


def wait_for_temporary(p, folder):
    """Waits until the running tool `p` has its temporary file in `folder`
    (its signal handling is in place by then); answers False when the tool
    ended first. A tool that neither starts nor ends fails the test."""
    deadline = time.time() + START_TIMEOUT
    while not glob.glob(os.path.join(folder, ".*part")):
        if p.poll() is not None:
            return False
        if time.time() > deadline:
            p.kill()
            p.communicate()
            raise AssertionError("no temporary file within %d s" % START_TIMEOUT)
        time.sleep(0.005)
    return True


HOSTILE_TIMEOUT = 60  # seconds per file: a hang fails instead of stalling the run
RATES_REFUSED = [1, 8000, 9999, 200001, 384000, 2147483647]
RATE_RANGE = "10000 to 200000 Hz"


class ToolCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="dorn_tool_")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def tool(self, *args, plugin=True):
        return run([ARGS.tool], *args, plugin=ARGS.plugin if plugin else None)

    def assertClose(self, got, want, tol):
        self.assertEqual(len(got), len(want))
        worst = max(abs(a - b) for a, b in zip(got, want))
        self.assertLessEqual(worst, tol)

    def assertHostileTable(self, tool, plugin, env=None):
        # Each hostile file either fails with one line and leaves nothing, or
        # renders the frames it really holds.
        dst = self.path("out.wav")
        for name, (data, want) in wavfixtures.HOSTILE.items():
            with self.subTest(name):
                src = self.path(name)
                with open(src, "wb") as f:
                    f.write(data)
                rc, _, err = run_bounded(tool, src, dst, plugin=plugin, env=env)
                if want == "error":
                    self.assertNotEqual(rc, 0)
                    self.assertEqual(len(err.splitlines()), 1, err)
                    self.assertNoLeftovers(dst)
                else:
                    self.assertEqual((rc, err), (0, ""))
                    self.assertEqual(len(read_wav(dst)[3]), want)
                    os.remove(dst)

    def assertNoLeftovers(self, *outputs):
        for out in outputs:
            self.assertFalse(os.path.exists(out), out + " left behind")
        self.assertEqual(glob.glob(os.path.join(self.dir, ".*part")), [])


class Listing(ToolCase):
    def test_identity_and_every_parameter_with_its_display(self):
        rc, out, err = self.tool("--list")
        self.assertEqual((rc, err), (0, ""))
        for line in ["Ferrotone Dorn x64", "Qen Ferrotone Dorn x64", "QnT4", "2 in, 2 out",
                     "Parameters (%d)" % len(PARAM_NAMES), "Programs (16)", "Default"]:
            self.assertIn(line, out)
        shown = [l.split()[1] for l in out.splitlines() if l[:5].strip().isdigit()][:len(PARAM_NAMES)]
        self.assertEqual(shown, PARAM_NAMES)

    def test_param_by_name_or_index_reaches_the_plugin(self):
        cases = [  # (--param, parameter, display expected)
            ("Drive=0.7", "Drive", "0.70"),
            ("5=0.25", "Drive", "0.25"),
            ("drive=0.5", "Drive", "0.50"),  # names ignore case
            ("OverSmp=0.5", "OverSmp", "4x"),
            ("15=1", "OverSmp", "16x"),
            ("Enable=1", "Enable", "On"),
            ("21=0", "OS_Level", "0.00"),
        ]
        for arg, name, display in cases:
            with self.subTest(arg=arg):
                rc, out, err = self.tool("--list", "--param", arg)
                self.assertEqual((rc, err), (0, ""))
                line = next(l for l in out.splitlines() if l.split()[1:2] == [name])
                self.assertEqual(line.split()[2], display)

    def test_later_param_overrides_program(self):
        rc, out, _ = self.tool("--list", "--program", "1", "--param", "Preamp=0.3")
        self.assertEqual(rc, 0)
        values = {l.split()[1]: l.split()[2] for l in out.splitlines() if l[:5].strip().isdigit()
                  and len(l.split()) > 2 and l.split()[1] in PARAM_NAMES}
        self.assertEqual(values["Preamp"], "0.30")
        self.assertEqual(values["Buzz"], "0.00")  # program 1 is all zeros


class Presets(ToolCase):
    def presets(self, tool=None, env=None):
        rc, out, err = run(tool, "--list-presets", env=env) if tool else self.tool("--list-presets", plugin=False)
        self.assertEqual((rc, err), (0, ""))
        rows = [(line[:24].rstrip(), line[24:].strip()) for line in out.splitlines()]
        self.assertGreaterEqual(len(rows), 12)
        return rows

    def displays(self, *args):
        rc, out, err = self.tool("--list", *args)
        self.assertEqual((rc, err), (0, ""))
        return {l.split()[1]: l.split()[2] for l in out.splitlines()
                if l[:5].strip().isdigit() and len(l.split()) > 2 and l.split()[1] in PARAM_NAMES}

    def test_list_names_each_sound_once_with_what_it_is_for(self):
        rows = self.presets()
        names = [name for name, _ in rows]
        self.assertEqual(len({n.lower() for n in names}), len(names))
        for name, description in rows:
            self.assertTrue(0 < len(name) <= 24 and len(description) > 20, (name, description))

    def test_preset_sets_every_parameter_in_any_case_and_param_overrides_it(self):
        name = self.presets()[-1][0]
        preset = self.displays("--preset", name)
        self.assertEqual(preset["Enable"], "On")
        self.assertNotEqual(preset, self.displays())
        for spelling in (name.lower(), name.upper()):
            self.assertEqual(self.displays("--preset", spelling), preset, spelling)
        # A --param wins wherever it stands on the line; the rest stays the sound's.
        for args in (["--preset", name, "--param", "Level=0.3"], ["--param", "Level=0.3", "--preset", name]):
            changed = self.displays(*args)
            self.assertEqual(changed["Level"], "0.30")
            self.assertEqual({k: v for k, v in changed.items() if k != "Level"},
                             {k: v for k, v in preset.items() if k != "Level"})

    def test_preset_after_program_replaces_its_values(self):
        name = self.presets()[0][0]
        self.assertEqual(self.displays("--program", "1", "--preset", name), self.displays("--preset", name))

    def test_unknown_preset_names_the_valid_ones_before_any_file_is_touched(self):
        dst = self.path("out.wav")
        rc, out, err = self.tool("--preset", "Default", self.path("missing.wav"), dst)
        self.assertNotEqual(rc, 0)
        self.assertEqual(out, "")
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn("'Default'", err)
        self.assertNotIn("missing.wav", err)
        for name, _ in self.presets():
            self.assertIn(name, err)
        self.assertNoLeftovers(dst)


class Rendering(ToolCase):
    def test_mono_input_feeds_both_channels(self):
        src, dst = self.path("mono.wav"), self.path("out.wav")
        frames = tone(3001)
        write_wav(src, frames, rate=44100)
        rc, _, err = self.tool(src, dst)
        self.assertEqual((rc, err), (0, ""))
        tag, bits, rate, out = read_wav(dst)
        self.assertEqual((tag, bits, rate, len(out)), (1, 16, 44100, len(frames)))
        self.assertTrue(all(len(f) == 2 and f[0] == f[1] for f in out))
        # Bypassed (Enable is off by default): the input comes through.
        self.assertClose([f[0] for f in out], [f[0] for f in frames], 1e-3)

    def test_stereo_input_keeps_its_channels_with_stereo_on(self):
        src, dst = self.path("stereo.wav"), self.path("out.wav")
        frames = tone(2000, channels=2)
        write_wav(src, frames, fmt="float")
        rc, _, err = self.tool("--param", "Stereo=1", src, dst)
        self.assertEqual((rc, err), (0, ""))
        _, _, _, out = read_wav(dst)
        for c in range(2):
            self.assertClose([f[c] for f in out], [f[c] for f in frames], 1e-3)

    def test_output_keeps_input_format_or_is_float(self):
        cases = [  # (input format, extra options, (tag, bits) expected)
            ("pcm16", [], (1, 16)),
            ("pcm24", [], (1, 24)),
            ("float", [], (3, 32)),
            ("pcm16", ["--float"], (3, 32)),
            ("pcm24", ["--float", "--double"], (3, 32)),
        ]
        for fmt, extra, want in cases:
            with self.subTest(fmt=fmt, extra=extra):
                src, dst = self.path("in.wav"), self.path("out.wav")
                write_wav(src, tone(1500), fmt=fmt)
                rc, _, err = self.tool(*extra, src, dst)
                self.assertEqual((rc, err), (0, ""))
                tag, bits, _, out = read_wav(dst)
                self.assertEqual((tag, bits), want)
                self.assertEqual(len(out), 1500)

    def test_every_stage_on_with_odd_blocks_in_both_precisions(self):
        src = self.path("in.wav")
        write_wav(src, tone(4801))
        settings = ["--param", "Enable=1", "--param", "Drive=0.7", "--param", "5=0.6",
                    "--param", "OverSmp=1", "--param", "PSI_En=1", "--param", "OS_Enab=1",
                    "--param", "Limiter=1", "--program", "0"]
        for extra in [["--block", "1"], ["--block", "333", "--double"], ["--block", "65536"]]:
            with self.subTest(extra=extra):
                dst = self.path("out.wav")
                rc, _, err = self.tool(*settings, *extra, "--float", src, dst)
                self.assertEqual((rc, err), (0, ""))
                _, _, _, out = read_wav(dst)
                self.assertEqual(len(out), 4801)
                self.assertTrue(all(math.isfinite(x) and abs(x) <= 1.0 for f in out for x in f))

    def test_output_may_replace_the_input(self):
        src = self.path("in.wav")
        write_wav(src, tone(1000))
        rc, _, err = self.tool(src, src)
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(len(read_wav(src)[3]), 1000)
        self.assertNoLeftovers()


class Errors(ToolCase):
    def test_each_error_is_one_line_nonzero_and_leaves_no_output(self):
        src, dst = self.path("in.wav"), self.path("out.wav")
        write_wav(src, tone(500))
        junk = self.path("junk.wav")
        with open(junk, "w") as f:
            f.write("this is no audio\n")
        cases = [  # (what, arguments, text the message must hold)
            ("missing input", [self.path("nope.wav"), dst], "nope.wav"),
            ("unreadable input", [junk, dst], "junk.wav"),
            ("unknown name", ["--param", "Gain=0.5", src, dst], "Gain"),
            ("value above 1", ["--param", "Drive=1.5", src, dst], "range"),
            ("value below 0", ["--param", "Drive=-0.1", src, dst], "range"),
            ("value not a number", ["--param", "Drive=nan", src, dst], "number"),
            ("value missing", ["--param", "Drive=", src, dst], "VALUE"),
            ("index out of range", ["--param", "%d=0.5" % len(PARAM_NAMES), src, dst], "0..%d" % (len(PARAM_NAMES) - 1)),
            ("program out of range", ["--program", "16", src, dst], "16"),
            ("block of 0", ["--block", "0", src, dst], "--block"),
            ("block too large", ["--block", "65537", src, dst], "--block"),
            ("missing plug-in", ["--plugin", self.path("none.so"), src, dst], "none.so"),
            ("text as plug-in", ["--plugin", junk, src, dst], "junk.wav"),
            ("module without entry", ["--plugin", ARGS.not_a_plugin, src, dst], "not a plug-in"),
            ("no output directory", [src, self.path("gone/out.wav")], "gone"),
            ("float into FLAC", ["--float", src, self.path("out.flac")], "float"),
            ("one file only", [src], "output"),
            ("unknown preset", ["--preset", "Nope", src, dst], "Nope"),
            ("preset without a name", [src, dst, "--preset"], "--preset"),
            ("files to --list-presets", ["--list-presets", src, dst], "--list-presets"),
        ]
        for what, args, text in cases:
            with self.subTest(what):
                rc, out, err = self.tool(*args)
                self.assertNotEqual(rc, 0)
                self.assertEqual(out, "")
                lines = err.splitlines()
                self.assertEqual(len(lines), 1, err)
                self.assertIn(text, lines[0])
                self.assertNoLeftovers(dst, self.path("out.flac"))

    def test_unknown_name_lists_the_valid_ones(self):
        rc, _, err = self.tool("--list", "--param", "Gain=0.5")
        self.assertNotEqual(rc, 0)
        for name in PARAM_NAMES:
            self.assertIn(name, err)

    def test_failed_render_keeps_an_existing_output(self):
        src, dst = self.path("in.wav"), self.path("out.wav")
        write_wav(src, tone(500))
        with open(dst, "w") as f:
            f.write("earlier result")
        rc, _, _ = self.tool("--param", "Nope=1", src, dst)
        self.assertNotEqual(rc, 0)
        with open(dst) as f:
            self.assertEqual(f.read(), "earlier result")

    def test_sample_rate_outside_the_plugins_range_is_refused_before_any_output(self):
        src, dst = self.path("in.wav"), self.path("out.wav")
        for rate in RATES_REFUSED:
            with self.subTest(rate=rate):
                write_wav(src, tone(100), rate=rate)
                rc, _, err = self.tool(src, dst)
                self.assertNotEqual(rc, 0)
                self.assertEqual(len(err.splitlines()), 1, err)
                # libsndfile itself may refuse a rate before we see it.
                if "Sample rate" not in err:
                    self.assertIn(RATE_RANGE, err)
                self.assertNoLeftovers(dst)
        for rate in [10000, 200000]:
            with self.subTest(rate=rate):
                write_wav(src, tone(100), rate=rate)
                rc, _, err = self.tool(src, dst)
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(read_wav(dst)[2], rate)

    def test_running_out_of_memory_anywhere_is_one_line_and_leaves_nothing(self):
        with open(ARGS.tool, "rb") as f:
            if b"__asan_init" in f.read():
                self.skipTest("AddressSanitizer needs more address space than any limit here leaves")
        src, dst = self.path("in.wav"), self.path("out.wav")
        write_wav(src, tone(3000))
        seen = set()
        # Address-space limits from "cannot even start" to "renders": each
        # exhausts memory at another point, before or after the temporary exists.
        for mb in range(8, 49):
            limit = mb << 20
            p = subprocess.run([ARGS.tool, "--plugin", ARGS.plugin, "--block", "65536", "--double", src, dst],
                               capture_output=True, text=True, timeout=120,
                               preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)))
            if p.returncode == 127 and "loading shared libraries" in p.stderr:
                continue  # the loader's refusal, before our code runs
            with self.subTest(limit_mb=mb):
                if p.returncode == 0:
                    seen.add("rendered")
                    os.remove(dst)
                    continue
                self.assertEqual(p.returncode, 1, p.stderr)
                self.assertEqual(len(p.stderr.splitlines()), 1, p.stderr)
                if "out of memory" in p.stderr:
                    seen.add("out of memory")
                self.assertNoLeftovers(dst)
        if "out of memory" not in seen:
            self.skipTest("no limit tried ran out of memory inside the tool")

    def test_permission_failure_names_its_own_cause(self):
        if not shutil.which("setpriv"):
            self.skipTest("no setpriv")
        src, rodir = self.path("in.wav"), self.path("rodir")
        write_wav(src, tone(100))
        os.mkdir(rodir, 0o555)
        os.chmod(self.dir, 0o755)
        prefix = []
        if os.geteuid() == 0:  # root writes anywhere; ask as nobody
            prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        p = subprocess.run(prefix + [ARGS.tool, "--plugin", ARGS.plugin, src, os.path.join(rodir, "out.wav")],
                           capture_output=True, text=True, timeout=120)
        if "cannot open plug-in" in p.stderr:
            self.skipTest("the build cannot be read by an unprivileged user")
        self.assertNotEqual(p.returncode, 0)
        self.assertIn("rodir", p.stderr)
        self.assertIn(os.strerror(13), p.stderr)  # EACCES, not what a later call left

    def test_output_name_at_the_file_name_limit(self):
        src = self.path("in.wav")
        write_wav(src, tone(100))
        for name in ["a" * 251 + ".wav", "\u00e9" * 125 + ".wav"]:  # 255 and 254 bytes
            with self.subTest(length=len(name.encode())):
                dst = self.path(name)
                rc, _, err = self.tool(src, dst)
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(len(read_wav(dst)[3]), 100)
                os.remove(dst)
                self.assertNoLeftovers()


class Signals(ToolCase):
    # Every terminating signal a user, a pipeline or a resource limit sends.
    SIGNALS = ["SIGHUP", "SIGINT", "SIGQUIT", "SIGPIPE", "SIGTERM", "SIGUSR1", "SIGUSR2", "SIGALRM",
               "SIGXCPU", "SIGXFSZ", "SIGVTALRM", "SIGPROF"]

    def test_each_removes_the_temporary_and_ends_the_tool_by_the_same_signal(self):
        src, dst = self.path("long.wav"), self.path("out.wav")
        # Ten minutes of silence at 16x oversampling take long enough to interrupt.
        write_long_wav(src, 600)
        for name in self.SIGNALS:
            sig = getattr(signal, name)
            with self.subTest(signal=name):
                p = subprocess.Popen([ARGS.tool, "--plugin", ARGS.plugin, "--param", "Enable=1",
                                      "--param", "OverSmp=1", src, dst], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, preexec_fn=no_core_dumps)
                started = wait_for_temporary(p, self.dir)
                p.send_signal(sig)
                _, err = p.communicate(timeout=120)
                if not started or p.returncode == 0:
                    self.skipTest("the render finished before the signal arrived")
                self.assertEqual(p.returncode, -sig, err)
                self.assertNoLeftovers(dst)


class HostileInput(ToolCase):
    def test_lying_chunk_sizes_end_in_an_error_or_a_cut_read(self):
        self.assertHostileTable([ARGS.tool], plugin=ARGS.plugin)

    def test_memory_follows_the_block_not_the_files_channels(self):
        # 1024 channels (libsndfile's limit): the old read buffer alone was block x 1024 doubles.
        src, dst = self.path("wide.wav"), self.path("out.wav")
        with open(src, "wb") as f:
            f.write(wavfixtures.wav_bytes(wavfixtures.ramp(300, 1024)))
        rc, err, peak = run_peak([ARGS.tool, "--plugin", ARGS.plugin, "--param", "Stereo=1", "--block", "65536",
                                  src, dst])
        self.assertEqual((rc, err), (0, ""))
        self.assertLess(peak, 64 * 1024, "peak resident KiB")
        out = read_wav(dst)[3]
        self.assertEqual(len(out), 300)
        # The first two channels feed the plug-in; bypassed, they come through.
        self.assertClose([f[1] for f in out], [f[1] for f in wavfixtures.ramp(300, 1024)], 1e-4)


class OutputKinds(ToolCase):
    """What each kind of existing output becomes; the input is always a short mono file."""

    def setUp(self):
        super().setUp()
        self.src = self.path("in.wav")
        write_wav(self.src, tone(700))

    def assertIsRender(self, path):
        self.assertEqual(len(read_wav(path)[3]), 700)

    def test_each_kind_of_output(self):
        d = self.dir
        os.mkdir(os.path.join(d, "real"))

        def regular():
            with open(self.path("plain.wav"), "w") as f:
                f.write("old")
            os.chmod(self.path("plain.wav"), 0o640)
            return self.path("plain.wav")

        def check_regular(rc, err):
            self.assertEqual((rc, err), (0, ""))
            self.assertIsRender(self.path("plain.wav"))
            self.assertEqual(os.stat(self.path("plain.wav")).st_mode & 0o777, 0o640)

        def symlink():
            with open(self.path("real/target.wav"), "w") as f:
                f.write("old")
            os.symlink("real/target.wav", self.path("link.wav"))
            return self.path("link.wav")

        def check_symlink(rc, err):
            self.assertEqual((rc, err), (0, ""))
            self.assertEqual(os.readlink(self.path("link.wav")), "real/target.wav")
            self.assertIsRender(self.path("real/target.wav"))

        def dangling():
            os.symlink("../new.wav", self.path("real/link.wav"))
            return self.path("real/link.wav")

        def check_dangling(rc, err):
            self.assertEqual((rc, err), (0, ""))
            self.assertTrue(os.path.islink(self.path("real/link.wav")))
            self.assertIsRender(self.path("new.wav"))  # named relative to the link's folder

        got = {}

        def fifo():
            os.mkfifo(self.path("out.fifo"))

            def reader():
                with open(self.path("out.fifo"), "rb") as f:
                    got["bytes"] = f.read()
            t = threading.Thread(target=reader, daemon=True)
            t.start()
            got["thread"] = t
            return self.path("out.fifo")

        def check_fifo(rc, err):
            self.assertEqual((rc, err), (0, ""))
            # The reader ends when the tool closes its end; wait for it.
            got["thread"].join(START_TIMEOUT)
            self.assertFalse(got["thread"].is_alive(), "the reader never saw the end of the data")
            self.assertTrue(stat_is(self.path("out.fifo"), "S_ISFIFO"))
            with open(self.path("piped.wav"), "wb") as f:
                f.write(got["bytes"])
            self.assertIsRender(self.path("piped.wav"))
            # The sizes were announced before the data, and they hold.
            size = struct.unpack("<I", got["bytes"][4:8])[0]
            self.assertEqual(size, len(got["bytes"]) - 8)

        def null_device():
            # As root a faulty tool would replace /dev/null itself: use a
            # private node of the same device instead.
            if os.geteuid() != 0:
                return "/dev/null"
            os.mknod(self.path("null"), stat.S_IFCHR | 0o666, os.makedev(1, 3))
            return self.path("null")

        def check_devnull(rc, err):
            self.assertEqual((rc, err), (0, ""))
            self.assertTrue(stat_is(self.path("null") if os.geteuid() == 0 else "/dev/null", "S_ISCHR"))

        def readonly():
            with open(self.path("ro.wav"), "w") as f:
                f.write("keep me")
            os.chmod(self.path("ro.wav"), 0o444)
            return self.path("ro.wav")

        def check_readonly(rc, err):
            self.assertNotEqual(rc, 0)
            self.assertIn("read-only", err)
            self.assertEqual(len(err.splitlines()), 1)
            with open(self.path("ro.wav")) as f:
                self.assertEqual(f.read(), "keep me")

        def hardlink():
            with open(self.path("h1.wav"), "w") as f:
                f.write("old")
            os.link(self.path("h1.wav"), self.path("h2.wav"))
            return self.path("h1.wav")

        def check_hardlink(rc, err):
            self.assertEqual((rc, err), (0, ""))
            a, b = os.stat(self.path("h1.wav")), os.stat(self.path("h2.wav"))
            self.assertEqual((a.st_ino, a.st_nlink), (b.st_ino, 2))
            self.assertIsRender(self.path("h2.wav"))

        def check_missing_dir(rc, err):
            self.assertNotEqual(rc, 0)
            self.assertIn("gone", err)
            self.assertIn(os.strerror(2), err)

        def check_directory(rc, err):
            self.assertNotEqual(rc, 0)
            self.assertIn("directory", err)

        cases = [  # (kind, make the output and answer its path, check (status, stderr))
            ("regular", regular, check_regular),
            ("symlink", symlink, check_symlink),
            ("dangling symlink", dangling, check_dangling),
            ("FIFO with a reader", fifo, check_fifo),
            ("null device", null_device, check_devnull),
            ("read-only", readonly, check_readonly),
            ("hard link", hardlink, check_hardlink),
            ("missing directory", lambda: self.path("gone/out.wav"), check_missing_dir),
            ("directory", lambda: self.path("real"), check_directory),
        ]
        for kind, make, check in cases:
            with self.subTest(kind):
                rc, _, err = self.tool(self.src, make())
                check(rc, err)
                for where in (d, os.path.join(d, "real")):
                    self.assertEqual(glob.glob(os.path.join(where, ".*part")), [])


def stat_is(path, test):
    return getattr(stat, test)(os.stat(path).st_mode)


class Windows(ToolCase):
    """The Win64 tool with its own WAV codec, loading the DLL under wine."""

    def setUp(self):
        super().setUp()
        wine = shutil.which("wine") or shutil.which("wine64")
        if not ARGS.win_build or not wine:
            self.skipTest("no Win64 build or no wine")
        self.exe = [wine, os.path.join(ARGS.win_build, "ferrotone-dorn.exe")]
        self.dll = os.path.join(ARGS.win_build, "FerrotoneDorn.dll")
        self.env = dict(os.environ, WINEDEBUG="-all")

    def test_renders_each_wav_format_and_refuses_unknown_names(self):
        for fmt in FORMATS:
            with self.subTest(fmt=fmt):
                src, dst = self.path("in.wav"), self.path("out.wav")
                frames = tone(2500)
                write_wav(src, frames, fmt=fmt)
                rc, _, err = run(self.exe, src, dst, plugin=self.dll, env=self.env)
                self.assertEqual(rc, 0, err)
                tag, bits, _, out = read_wav(dst)
                self.assertEqual((tag, bits), FORMATS[fmt])
                self.assertClose([f[1] for f in out], [f[0] for f in frames], 1e-3)
        rc, _, err = run(self.exe, "--param", "Gain=1", src, self.path("x.wav"), plugin=self.dll, env=self.env)
        self.assertNotEqual(rc, 0)
        self.assertIn("OS_Level", err)
        self.assertNoLeftovers(self.path("x.wav"))

    def test_lists_and_applies_the_same_presets(self):
        rc, native, _ = self.tool("--list-presets", plugin=False)
        self.assertEqual(rc, 0)
        rc, listed, err = run(self.exe, "--list-presets", env=self.env)
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(listed.replace("\r\n", "\n"), native)
        src, dst = self.path("in.wav"), self.path("out.wav")
        write_wav(src, tone(2500))
        rc, _, err = self.win("--preset", native.splitlines()[0][:24].rstrip().upper(), src, dst)
        self.assertEqual((rc, err), (0, ""))
        self.assertNotEqual(read_wav(dst)[3], read_wav(src)[3])
        rc, _, err = self.win("--preset", "Nope", src, self.path("x.wav"))
        self.assertNotEqual(rc, 0)
        self.assertIn("Nope", err)
        self.assertNoLeftovers(self.path("x.wav"))

    def win(self, *args, timeout=600):
        return run(self.exe, *args, plugin=self.dll, env=self.env, timeout=timeout)

    def test_lying_chunk_sizes_neither_hang_nor_misread(self):
        # Offsets were 32 bits wide here: a skip of 0xFFFFFFF8 stepped back onto its own header.
        self.assertHostileTable(self.exe, plugin=self.dll, env=self.env)

    def test_65535_channels_render_in_bounded_memory(self):
        # 786 KB of input; reading all channels of a 65536-frame block wanted 34 GB.
        src, dst = self.path("wide.wav"), self.path("out.wav")
        frames = [tuple([0.25, -0.5] + [0.0] * 65533)] * 6
        with open(src, "wb") as f:
            f.write(wavfixtures.wav_bytes(frames, rate=16000))
        cmd = self.exe + ["--plugin", self.dll, "--param", "Stereo=1", "--block", "65536", src, dst]
        rc, err, peak = run_peak(cmd, env=self.env)
        self.assertEqual((rc, err), (0, ""))
        self.assertLess(peak, 256 * 1024, "peak resident KiB")
        self.assertEqual(read_wav(dst)[3], [(0.25, -0.5)] * 6)

    def test_unsupported_rates_and_unwritable_outputs_are_refused(self):
        src, dst = self.path("in.wav"), self.path("out.wav")
        for rate in RATES_REFUSED:
            with self.subTest(rate=rate):
                write_wav(src, tone(100), rate=rate)
                rc, _, err = self.win(src, dst)
                self.assertNotEqual(rc, 0)
                self.assertIn(RATE_RANGE, err)
                self.assertNoLeftovers(dst)
        write_wav(src, tone(100))
        with open(self.path("ro.wav"), "w") as f:
            f.write("keep me")
        os.chmod(self.path("ro.wav"), 0o444)
        rc, _, err = self.win(src, self.path("ro.wav"))
        self.assertNotEqual(rc, 0)
        self.assertIn("read-only", err)
        with open(self.path("ro.wav")) as f:
            self.assertEqual(f.read(), "keep me")

    def test_interrupt_stops_the_render_and_removes_the_temporary(self):
        # wine turns SIGINT into the console's Ctrl+C.
        src, dst = self.path("long.wav"), self.path("out.wav")
        write_long_wav(src, 600)
        p = subprocess.Popen(self.exe + ["--plugin", self.dll, "--param", "Enable=1", "--param", "OverSmp=1", src, dst],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=self.env)
        # Only once the program runs: wine takes long to start on a loaded machine.
        started = wait_for_temporary(p, self.dir)
        p.send_signal(signal.SIGINT)
        _, err = p.communicate(timeout=120)
        if not started or p.returncode == 0:
            self.skipTest("the render finished before the interrupt arrived")
        self.assertEqual(err.splitlines(), ["ferrotone-dorn: interrupted"])
        self.assertNoLeftovers(dst)

    def test_linked_and_long_name_outputs(self):
        src = self.path("in.wav")
        write_wav(src, tone(100))
        os.mkdir(self.path("real"))
        with open(self.path("real/target.wav"), "w") as f:
            f.write("old")
        os.symlink("real/target.wav", self.path("link.wav"))
        rc, _, err = self.win(src, self.path("link.wav"))
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(os.readlink(self.path("link.wav")), "real/target.wav")
        self.assertEqual(len(read_wav(self.path("real/target.wav"))[3]), 100)
        self.assertEqual(glob.glob(self.path("real/.*part")), [])
        with open(self.path("h1.wav"), "w") as f:
            f.write("old")
        os.link(self.path("h1.wav"), self.path("h2.wav"))
        rc, _, err = self.win(src, self.path("h1.wav"))
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(os.stat(self.path("h1.wav")).st_ino, os.stat(self.path("h2.wav")).st_ino)
        self.assertEqual(len(read_wav(self.path("h2.wav"))[3]), 100)
        long_name = self.path("b" * 251 + ".wav")
        rc, _, err = self.win(src, long_name)
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(len(read_wav(long_name)[3]), 100)
        self.assertNoLeftovers()


def run_each_in_its_own_process(argv, jobs):
    """Runs every test of this file in a process of its own, several at a
    time: most of the time goes to waiting for wine, not to the processor.
    Prints each test's report as it ends; answers the exit status."""
    names = []
    pending = [unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])]
    while pending:
        item = pending.pop()
        if isinstance(item, unittest.TestSuite):
            pending.extend(item)
        else:
            names.append(item.id().split(".", 1)[1])
    names.sort()
    if jobs <= 0:
        jobs = max(4, 2 * len(os.sched_getaffinity(0)))

    def one(name):
        start = time.time()
        p = subprocess.run([sys.executable, os.path.abspath(__file__)] + argv + [name],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return name, p.returncode, p.stdout, time.time() - start

    start = time.time()
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(jobs, len(names))) as pool:
        for future in concurrent.futures.as_completed([pool.submit(one, n) for n in names]):
            name, rc, out, took = future.result()
            print("--- %s (%.1f s)%s\n%s" % (name, took, "" if rc == 0 else " FAILED", out.rstrip()), flush=True)
            if rc != 0:
                failed.append(name)
    print("\n%d tests in %.1f s, %d processes at a time; %d failed%s" % (
        len(names), time.time() - start, min(jobs, len(names)), len(failed),
        "".join("\n  " + n for n in sorted(failed))))
    return 1 if failed else 0


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--not-a-plugin", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("--win-build")
    parser.add_argument("--jobs", type=int, default=0,
                        help="tests run at once when no test is named (default: twice the processors, at least 4)")
    ARGS, rest = parser.parse_known_args()
    table = subprocess.run([ARGS.table], check=True, capture_output=True, text=True).stdout
    PARAM_NAMES.extend(line.split()[0] for line in table.splitlines())
    if not rest:
        sys.exit(run_each_in_its_own_process(sys.argv[1:], ARGS.jobs))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
