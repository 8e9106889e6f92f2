#!/usr/bin/python3
"""scripts/setup-deps.sh while another package manager holds the dpkg lock:
apt-get is told to wait for it, and one line says who holds it. apt-get
itself is replaced by a shell function that records its arguments."""
import fcntl
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "setup-deps.sh")

DRIVER = """
source "$1"
dorn_lock_files=("$2")
record=$3
apt-get() { printf '%s\\n' "$@" >"$record"; }
dorn_apt_get update -q
"""


class LockWait(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("the script goes through sudo when not root")
        self.dir = tempfile.TemporaryDirectory()
        self.lock = os.path.join(self.dir.name, "lock-frontend")
        self.args = os.path.join(self.dir.name, "args")
        open(self.lock, "w").close()

    def tearDown(self):
        self.dir.cleanup()

    def run_script(self):
        p = subprocess.run(["bash", "-c", DRIVER, "driver", SCRIPT, self.lock, self.args],
                           capture_output=True, text=True, timeout=60)
        with open(self.args) as f:
            return p.returncode, p.stderr, f.read().split("\n")[:-1]

    def test_waits_for_the_lock_and_says_who_holds_it(self):
        cases = [  # (lock held by another process, a line on stderr expected)
            (True, True),
            (False, False),
        ]
        for held, says in cases:
            with self.subTest(held=held):
                holder = None
                if held:
                    # A POSIX lock, as dpkg and apt take it, from a process of its own.
                    holder = subprocess.Popen([sys.executable, "-c",
                                               "import fcntl,sys,time\n"
                                               "f=open(sys.argv[1],'w'); fcntl.lockf(f, fcntl.LOCK_EX)\n"
                                               "print('locked', flush=True); time.sleep(60)", self.lock],
                                              stdout=subprocess.PIPE, text=True)
                    self.addCleanup(holder.stdout.close)
                    self.assertEqual(holder.stdout.readline().strip(), "locked")
                try:
                    rc, err, args = self.run_script()
                finally:
                    if holder:
                        holder.kill()
                        holder.wait()
                self.assertEqual(rc, 0)
                self.assertEqual(args, ["-o", "DPkg::Lock::Timeout=600", "update", "-q"])
                if says:
                    self.assertEqual(len(err.splitlines()), 1, err)
                    self.assertIn("waiting", err)
                    self.assertIn(str(holder.pid), err)
                else:
                    self.assertEqual(err, "")


if __name__ == "__main__":
    unittest.main(verbosity=2)
