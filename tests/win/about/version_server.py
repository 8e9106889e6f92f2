#!/usr/bin/env python3
"""Runs a Win64 test program against loopback HTTP servers it starts here.

Usage: version_server.py [--timeout S] [--] COMMAND...

Two servers on 127.0.0.1 with free ports: the main one answers per path (the
cases below), the other one serves a valid list and counts its requests, so
that a test can tell whether a redirect was followed. The command sees
DORN_TEST_SERVER, DORN_TEST_OTHER_SERVER (base addresses) and
DORN_TEST_REFUSED_PORT (a port nobody listens on). The command is killed when
it runs longer than the time-out; the servers stop with it.
"""
import http.server
import os
import random
import socket
import socketserver
import struct
import subprocess
import sys
import threading

OUR_ID = b"4TnQ"  # 'QnT4' as it lies on the wire, little-endian
stopping = threading.Event()


def record(uid, version):
    return uid + struct.pack("<i", version)


def no_id_noise(n, seed):
    """n random bytes that hold no record with our id."""
    rng = random.Random(seed)
    data = bytearray(rng.getrandbits(8) for _ in range(n))
    for i in range(0, n - 3, 8):
        if data[i:i + 4] == OUR_ID:
            data[i] ^= 0xFF
    return bytes(data)


LISTS = {
    "/list/second-ours-1000": record(b"ABCD", 1000) + record(OUR_ID, 1000) + record(OUR_ID, 5),
    "/list/ours-1001": record(OUR_ID, 1001),
    "/list/ours-999": record(b"xyzw", 1) + record(OUR_ID, 999),
    "/list/ours-negative": record(OUR_ID, -7),
    "/list/empty": b"",
    "/list/seven": record(OUR_ID, 1000)[:7],
    "/list/cut-after-other": record(b"ABCD", 1) + record(OUR_ID, 1000)[:5],
    "/list/id-misaligned": b"\0\0\0\0" + record(OUR_ID, 1000),
    "/list/random": no_id_noise(64 * 1024 + 5, 7),
}
# Lists whose first byte comes late: path -> (seconds, body).
SLOW_FIRST_BYTE = {
    "/list/first-byte-1.5s": (1.5, record(b"ABCD", 1) + record(OUR_ID, 1000)),
    "/list/first-byte-6s": (6.0, record(OUR_ID, 1001)),
}
BIG_SIZE = 50 * 1024 * 1024
BIG_CHUNK = no_id_noise(64 * 1024, 11)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    counts = {}
    lock = threading.Lock()
    other_base = ""

    def log_message(self, *args):
        pass

    def count(self):
        with Handler.lock:
            key = (self.server.server_address[1], self.path)
            Handler.counts[key] = Handler.counts.get(key, 0) + 1

    def send_body(self, status, body, content_type="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.count()
        path = self.path.split("?")[0]
        try:
            if path == "/stats":
                # Requests seen by this server, one "path count" per line.
                port = self.server.server_address[1]
                with Handler.lock:
                    lines = ["%s %d" % (p, n) for (s, p), n in Handler.counts.items() if s == port and p != "/stats"]
                self.send_body(200, ("\n".join(lines) + "\n").encode(), "text/plain")
            elif path == "/agent":
                self.send_body(200, self.headers.get("User-Agent", "").encode(), "text/plain")
            elif path in LISTS:
                self.send_body(200, LISTS[path])
            elif path == "/list/late-1001":
                stopping.wait(0.3)
                self.send_body(200, record(OUR_ID, 1001))
            elif path in SLOW_FIRST_BYTE:
                # A live server on a slow link: nothing until the delay is over.
                delay, body = SLOW_FIRST_BYTE[path]
                stopping.wait(delay)
                self.send_body(200, body)
            elif path == "/list/pause-2s":
                # Headers and a record at once, ours after a pause of two seconds.
                body = record(b"ABCD", 1) + record(OUR_ID, 1000)
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body[:8])
                self.wfile.flush()
                stopping.wait(2.0)
                self.wfile.write(body[8:])
            elif path == "/list/split":
                # The right record in pieces of three bytes with pauses between.
                body = record(b"ABCD", 3) + record(OUR_ID, 1000)
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                for i in range(0, len(body), 3):
                    self.wfile.write(body[i:i + 3])
                    self.wfile.flush()
                    stopping.wait(0.05)
            elif path == "/list/404":
                # An error page whose body would read as our record.
                self.send_body(404, record(OUR_ID, 1000) * 4)
            elif path == "/list/redirect":
                self.send_response(302)
                self.send_header("Location", Handler.other_base + "/list/ours-1001")
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif path == "/list/big":
                self.send_response(200)
                self.send_header("Content-Length", str(BIG_SIZE))
                self.end_headers()
                sent = 0
                while sent < BIG_SIZE and not stopping.is_set():
                    self.wfile.write(BIG_CHUNK)
                    sent += len(BIG_CHUNK)
            elif path == "/slow/drip":
                # Accepts, then one byte per second.
                self.send_response(200)
                self.send_header("Content-Length", "100000")
                self.end_headers()
                self.wfile.flush()
                while not stopping.is_set():
                    self.wfile.write(b"\x01")
                    self.wfile.flush()
                    stopping.wait(1.0)
            elif path == "/slow/trickle":
                # A byte every 0.2 s: never silent long enough to time out.
                self.send_response(200)
                self.send_header("Content-Length", "100000")
                self.end_headers()
                self.wfile.flush()
                while not stopping.is_set():
                    self.wfile.write(b"\x02")
                    self.wfile.flush()
                    stopping.wait(0.2)
            elif path == "/slow/silent":
                # Accepts and never answers.
                stopping.wait(120)
            else:
                self.send_body(404, b"not here", "text/plain")
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def start_server():
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def main(argv):
    timeout = 300.0
    if argv[:1] == ["--timeout"]:
        timeout = float(argv[1])
        argv = argv[2:]
    if argv[:1] == ["--"]:
        argv = argv[1:]
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    main_server = start_server()
    other = start_server()
    Handler.other_base = "http://127.0.0.1:%d" % other.server_address[1]
    env = dict(os.environ)
    env["DORN_TEST_SERVER"] = "http://127.0.0.1:%d" % main_server.server_address[1]
    env["DORN_TEST_OTHER_SERVER"] = Handler.other_base
    env["DORN_TEST_REFUSED_PORT"] = str(free_port())
    process = subprocess.Popen(argv, env=env)
    try:
        status = process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        print("test program still running after %.0f s: stopped" % timeout, file=sys.stderr)
        process.kill()
        process.wait()
        status = 1
    finally:
        stopping.set()
        main_server.shutdown()
        other.shutdown()
        main_server.server_close()
        other.server_close()
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
