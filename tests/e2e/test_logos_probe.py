"""The start-up logos and the connectivity probe with the real game under Xvfb.

The probe hosts are set in OPTIONS.INI ("server" keys probe1..probe3) and point
at this machine: refused ports, listeners that count connections, listeners
whose accept queue is full (they never answer), and names no resolver knows.
The game prints one line after the probe, which is what is checked, with the
connections the listeners saw. A frame of a logo is saved as
logo-640x480.png in the build folder and compared with the logo's picture.
Times are bounded from above only, and by the game's own account of what the
probes took ("probe time: N ms", timed around the connections alone): the
whole start-up takes many seconds more on a busy machine, but the probes'
share must stay within its bound all the same. The measured times are printed
as figures.

Usage: test_logos_probe.py <path to quarx>"""
import os
import select
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from quarx_run import PATIENCE, QuarxRun

BINARY = None
REACHABLE = "probe: internet reachable"
NOT_REACHABLE = "probe: internet not reachable"
LOGO_FILES = ["BrelmLogo.png", "Pavonia.png", "Vexel.png"]
SLACK = 4.0


def refused_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class CountingListener:
    """Accepts and closes connections on a free loopback port, counting them."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.count = 0
        self.stop = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop:
            ready, _, _ = select.select([self.sock], [], [], 0.05)
            if ready:
                conn, _ = self.sock.accept()
                self.count += 1
                conn.close()

    def close(self):
        self.stop = True
        self.thread.join(5)
        self.sock.close()


class FullListener:
    """A listener whose accept queue is full: further handshakes are dropped,
    so a connection attempt to it can only time out."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(0)
        self.port = self.sock.getsockname()[1]
        self.fillers = []
        for _ in range(16):
            c = socket.socket()
            c.setblocking(False)
            c.connect_ex(("127.0.0.1", self.port))
            self.fillers.append(c)
            _, writable, _ = select.select([], [c], [], 0.2)
            if not writable:
                return
        raise AssertionError("the accept queue never filled")

    def close(self):
        for c in self.fillers:
            c.close()
        self.sock.close()


def options_with_probes(hosts):
    def prepare(home):
        folder = os.path.join(home, ".vexel", "quarx")
        os.makedirs(folder)
        with open(os.path.join(folder, "OPTIONS.INI"), "wb") as f:
            f.write(b"[server]\r\n")
            for n, host in enumerate(hosts, 1):
                f.write(b"probe%d=%s\r\n" % (n, host.encode()))
    return prepare


def is_picture(png):
    """True when the shot is not one flat colour (a logo, not a blank frame)."""
    r = subprocess.run(["convert", png, "-format", "%[fx:standard_deviation]", "info:"],
                       capture_output=True, text=True)
    try:
        return float(r.stdout.strip() or 0) > 0.02
    except ValueError:
        return False


def differing_pixels(a, b):
    r = subprocess.run(["compare", "-metric", "AE", "-fuzz", "5%", a, b, "null:"],
                       capture_output=True, text=True)
    try:
        return float(r.stderr.split()[0])
    except (ValueError, IndexError):
        return float("inf")


class LogosProbeTest(unittest.TestCase):
    def run_probe(self, hosts, timeout, on_window=None):
        """Starts the game with these probe hosts; returns (line, seconds the
        probes took by the game's clock)."""
        run = QuarxRun(BINARY, prepare=options_with_probes(hosts))
        try:
            self.assertTrue(run.wait_for_line("Init Finalized"), run.output())
            start = time.time()
            if on_window:
                on_window(run, run.window_id())
            deadline = start + timeout + PATIENCE
            line = None
            while time.time() < deadline and line is None:
                for l in run.lines():
                    if l.startswith("probe: "):
                        line = l
                if run.proc.poll() is not None:
                    break
                time.sleep(0.05)
            elapsed = time.time() - start
            self.assertIsNotNone(line, "no probe line within %.0f s:\n%s"
                                 % (timeout, run.output()[-3000:]))
            self.assertEqual(run.output().count("probe: "), 1)
            took = [l for l in run.lines() if l.startswith("probe time: ")]
            self.assertEqual(len(took), 1, run.output()[-3000:])
            probe_seconds = int(took[0].split()[2]) / 1000
            print("figure: %.2f s from the start-up to the probe's answer, %.2f s of it probing"
                  % (elapsed, probe_seconds))
            run.terminate()
            self.assertEqual(run.wait(), 0, run.output()[-3000:])
            return line, probe_seconds
        finally:
            run.close()

    def test_refused_probes_and_a_logo_frame(self):
        shots = tempfile.mkdtemp(prefix="quarx-logo-shots-")
        saved = []

        def capture(run, wid):
            # Screenshots while the logos are up, until one shows a picture.
            end = time.time() + PATIENCE
            n = 0
            while time.time() < end and not saved:
                if any(l.startswith("probe: ") for l in run.lines()):
                    break
                shot = os.path.join(shots, "shot%d.png" % n)
                n += 1
                r = subprocess.run(["import", "-window", wid, shot], capture_output=True)
                if r.returncode == 0 and is_picture(shot):
                    saved.append(shot)

        port = refused_port()
        hosts = ["127.0.0.1:%d" % port] * 3
        line, elapsed = self.run_probe(hosts, 3 + SLACK + 10, capture)
        print("figure: refused probes %.2f s" % elapsed)
        self.assertEqual(line, NOT_REACHABLE)
        self.assertLess(elapsed, SLACK)

        self.assertTrue(saved, "no logo frame was captured")
        build = os.path.dirname(os.path.abspath(BINARY))
        target = os.path.join(build, "logo-640x480.png")
        os.replace(saved[0], target)
        size = subprocess.run(["identify", "-format", "%wx%h", target],
                              capture_output=True, text=True).stdout
        self.assertEqual(size, "640x480")
        # The logos are drawn at 640 x 480: stretched over the whole window the
        # frame is the picture itself, pixel for pixel within a small tolerance.
        stage = os.path.join(build, "media-stage", "Logos")
        best = min(differing_pixels(target, os.path.join(stage, f)) for f in LOGO_FILES)
        self.assertLess(best, 640 * 480 * 0.01)
        subprocess.run(["rm", "-rf", shots])

    def test_second_host_answers_and_the_third_is_never_tried(self):
        a, b = CountingListener(), CountingListener()
        try:
            hosts = ["127.0.0.1:%d" % refused_port(), "127.0.0.1:%d" % a.port,
                     "127.0.0.1:%d" % b.port]
            line, _ = self.run_probe(hosts, 3 + SLACK + 10)
            self.assertEqual(line, REACHABLE)
            deadline = time.time() + 3
            while a.count < 1 and time.time() < deadline:
                time.sleep(0.05)
            time.sleep(0.2)
            self.assertEqual(a.count, 1)
            self.assertEqual(b.count, 0)
        finally:
            a.close()
            b.close()

    def test_hosts_that_never_answer_are_given_up(self):
        listeners = [FullListener() for _ in range(3)]
        try:
            hosts = ["127.0.0.1:%d" % l.port for l in listeners]
            # Each probe waits its 5000 ms, then its logo's second.
            line, elapsed = self.run_probe(hosts, 3 * 6 + SLACK + 10)
            print("figure: probes never answering %.2f s" % elapsed)
            self.assertEqual(line, NOT_REACHABLE)
            self.assertLess(elapsed, 3 * 5 + SLACK)
        finally:
            for l in listeners:
                l.close()

    def test_unresolvable_names(self):
        hosts = ["quarx-probe-%d.invalid" % n for n in (1, 2, 3)]
        line, elapsed = self.run_probe(hosts, 3 * 6 + SLACK + 10)
        print("figure: unresolvable probe names %.2f s" % elapsed)
        self.assertEqual(line, NOT_REACHABLE)
        self.assertLess(elapsed, 3 * 5 + SLACK)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)
