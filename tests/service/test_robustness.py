"""quarx-hiscored under hostile and unlucky conditions, on loopback: slow
request heads from many addresses, forged X-Forwarded-For lines, a stop while
the store hangs, connections during the drain, replayed and lengthened
uploads, a sliding rate window, HEAD, descriptor limits and the store's write
health.

    test_robustness.py --store sqlite|postgresql --service BIN --upload-tool BIN --config CONF

Waits are bounded polls. Where the fault itself is a time bound (the stop),
the bound is checked with a generous margin.
"""
import os
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest

from hiscored_harness import (Paths, StoreCase, encrypt, fetch_path, get, lock_sqlite,
                              raw_request, requests_read, split_reply, start_cluster_for, take_paths, upload_path,
                              wait_until)

ARGV, STORE = take_paths(sys.argv)
CLUSTER = None
PLATFORM = b"Linux (DESKTOP)"


def setUpModule():
    global CLUSTER
    CLUSTER = start_cluster_for(STORE)
    StoreCase.kind, StoreCase.cluster = STORE, CLUSTER


def tearDownModule():
    if CLUSTER:
        CLUSTER.destroy()


def connect_from(source, port, timeout=10):
    """A connection from a chosen loopback address (127.0.0.x)."""
    s = socket.socket()
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


def request_from(source, port, data, timeout=10):
    """Sends one request from `source`; (status, body), or (None, b"") when
    the connection was closed or reset without an answer."""
    try:
        with connect_from(source, port, timeout) as s:
            s.sendall(data)
            out = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                out += chunk
    except (ConnectionResetError, BrokenPipeError, ConnectionRefusedError):
        return None, b""
    status, _, body = split_reply(out)
    return status, body


def _closed(s):
    """True once the peer has closed or reset `s` (nothing else is expected on it)."""
    try:
        s.setblocking(False)
        try:
            return s.recv(100) == b""
        except BlockingIOError:
            return False
        except OSError:
            return True
    finally:
        s.setblocking(True)


def http10(path, extra=b""):
    return b"GET " + path + b" HTTP/1.0\r\nHost: x\r\n" + extra + b"\r\n"


class Case(StoreCase):
    def serve(self, *extra, limit=True):
        args = (["--upload_limit=100000"] if limit else []) + ["--fetch_cache_ms=0"] + list(extra)
        return self.start_service(args)

    def cipher(self, name, score, country=b"DE", table=1, key=None, platform=PLATFORM):
        plain = self.shared.plain(name, score, country, platform, table)
        return encrypt([(key or self.shared.key, plain)])[0]


class Requests(Case):
    def test_head_and_malformed_heads_never_store(self):
        h = self.serve()
        c = self.cipher(b"Head", 10)
        # HEAD on the upload path: refused, nothing stored; GET then stores.
        status, headers, body = get(h.port, upload_path(c), method=b"HEAD")
        self.assertEqual(status, 405)
        self.assertIn(("allow", "GET"), headers)
        self.assertEqual(self.count_rows(), 0)
        # HEAD elsewhere still works.
        self.assertEqual(get(h.port, b"/health", method=b"HEAD")[0], 200)
        cases = [
            # two Content-Length lines, even equal ones, are not framing anyone can trust
            (http10(upload_path(c), b"Content-Length: 0\r\nContent-Length: 0\r\n"), 400),
            (http10(fetch_path(1), b"Content-Length: 0\r\nContent-length: 5\r\n"), 400),
            # HTTP/1.1 requires Host
            (b"GET " + fetch_path(1) + b" HTTP/1.1\r\nConnection: close\r\n\r\n", 400),
            (b"GET " + fetch_path(1) + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 200),
            (b"GET " + fetch_path(1) + b" HTTP/1.0\r\n\r\n", 200),
        ]
        for request, status in cases:
            with self.subTest(request=request[-60:]):
                self.assertEqual(split_reply(raw_request(h.port, request))[0], status)
        self.assertEqual(self.count_rows(), 0)
        self.assertEqual(get(h.port, upload_path(c))[2], b"OK+")
        self.assertEqual(self.count_rows(), 1)

    def test_replays_in_other_cipher_texts_are_duplicates(self):
        sh = self.shared
        second = b"0BADC0DE"
        h = self.serve("--hostids=%s,%s" % (sh.hostid.decode(), second.decode()))
        # A plain text of whole blocks, so a block of NULs can be appended the
        # way a splice of observed blocks would.
        plain = sh.plain(b"Blk", 4242, b"DE", PLATFORM, 2)
        plain = sh.plain(b"Blk", 4242, b"DE", PLATFORM + b"x" * (-len(plain) % 8), 2)
        self.assertEqual(len(plain) % 8, 0)
        original, lengthened, other_key = encrypt([
            (sh.key, plain), (sh.key, plain + b"\0" * 8), (second + sh.suffix, plain)])
        self.assertEqual(lengthened[:len(original)], original)  # the same blocks, one more
        self.assertEqual(get(h.port, upload_path(original))[:3:2], (200, b"OK+"))
        # A whole block of padding is refused outright.
        self.assertEqual(get(h.port, upload_path(lengthened))[:3:2], (400, b"ERR"))
        # The same result under another configured key: a duplicate, no new row.
        self.assertEqual(get(h.port, upload_path(other_key))[:3:2], (200, b"OK+"))
        self.assertEqual(self.count_rows(), 1)
        self.assertIn(" upload 200 duplicate", h.log())
        # Padding inside the last block stays fine (the game's own uploads).
        self.assertEqual(get(h.port, upload_path(self.cipher(b"Pad", 1)))[2], b"OK+")
        # A two-letter code outside the game's country table is stored as "--".
        self.assertEqual(get(h.port, upload_path(self.cipher(b"Ctry", 5, country=b"QQ")))[2], b"OK+")
        self.assertEqual(self.store.rows("SELECT country FROM scores WHERE name = 'Ctry'"), [["--"]])

    def test_rate_window_slides_over_its_boundary(self):
        limit, window = 4, 3
        h = self.serve("--upload_limit=%d" % limit, "--upload_window_s=%d" % window, limit=False)
        ciphers = encrypt([(self.shared.key, self.shared.plain(b"S%d" % i, i, b"DE", PLATFORM, 0))
                           for i in range(2 * limit)])
        # The first batch late in a window, the second right after its end: a
        # fixed window would take both.
        wait_until(lambda: window - 1.2 < time.time() % window < window - 0.6, window + 1, 0.01)
        first = [get(h.port, upload_path(c))[0] for c in ciphers[:limit]]
        wait_until(lambda: time.time() % window < 0.5, window + 1, 0.01)
        second = [get(h.port, upload_path(c))[0] for c in ciphers[limit:]]
        self.assertEqual(first, [200] * limit)
        # Right after the boundary the whole last window still counts; even a
        # slow machine taking seconds for the batch lets at most one through.
        self.assertLessEqual(second.count(200), 1, second)
        self.assertEqual(second.count(200) + second.count(429), limit)


class Proxies(Case):
    def test_forwarded_lines_and_per_address_limit_behind_proxies(self):
        h = self.serve("--trusted_proxies=127.0.0.1,10.0.0.7", "--fallback_country=DE",
                       "--max_connections_per_ip=3", "--head_timeout_s=30", "--timeout_s=30")
        country = b"/ip2country/ip2country.php"
        cases = [
            # the client's own line first, the proxy's line after it
            (b"X-Forwarded-For: 6.6.6.6\r\nX-Forwarded-For: 203.0.113.9\r\n", b"203.0.113.9"),
            (b"X-Forwarded-For: 6.6.6.6, 203.0.113.9\r\n", b"203.0.113.9"),
            # a second trusted proxy in the chain is skipped
            (b"X-Forwarded-For: 6.6.6.6, 203.0.113.9, 10.0.0.7\r\n", b"203.0.113.9"),
            (b"X-Forwarded-For: 6.6.6.6\r\nX-Forwarded-For: 203.0.113.9\r\n"
             b"X-Forwarded-For: 10.0.0.7\r\n", b"203.0.113.9"),
            # garbage at the right: only the proxy itself is known
            (b"X-Forwarded-For: 6.6.6.6, nonsense\r\n", b"127.0.0.1"),
        ]
        for headers, client in cases:
            with self.subTest(headers=headers):
                status, body = request_from("127.0.0.1", h.port, http10(country, headers))
                self.assertEqual((status, body), (200, client + b"+DE+fallback+1"))
        # The stored row and the log take the forwarded client, not the forged one.
        c = self.cipher(b"Fwd", 77)
        status, body = request_from("127.0.0.1", h.port, http10(
            upload_path(c), b"X-Forwarded-For: 6.6.6.6\r\nX-Forwarded-For: 198.51.100.4\r\n"))
        self.assertEqual((status, body), (200, b"OK+"))
        self.assertEqual(self.store.rows("SELECT client FROM scores"), [["198.51.100.4"]])
        self.assertIn("198.51.100.4 upload 200 accepted", h.log())
        self.assertNotIn("6.6.6.6", h.log())

        # Not a proxy: three connections at most, the fourth refused and logged
        # with its address. The proxy itself is not limited.
        held = [connect_from("127.0.0.2", h.port) for _ in range(3)]
        proxied = [connect_from("127.0.0.1", h.port) for _ in range(5)]
        try:
            # One answered keep-alive request each: all of them are surely counted.
            for s in held + proxied:
                s.sendall(b"GET /health HTTP/1.1\r\nHost: x\r\n\r\n")
                data = b""
                while not data.endswith(b"\r\n\r\nok"):
                    chunk = s.recv(4096)
                    self.assertTrue(chunk, data)
                    data += chunk
            self.assertEqual(request_from("127.0.0.2", h.port, http10(b"/health")), (None, b""))
            self.assertTrue(wait_until(lambda: "refused 127.0.0.2" in h.log(), 10), h.log())
            self.assertEqual(request_from("127.0.0.1", h.port, http10(b"/health")), (200, b"ok"))
            self.assertEqual(request_from("127.0.0.3", h.port, http10(b"/health")), (200, b"ok"))
        finally:
            for s in held + proxied:
                s.close()
        self.assertTrue(wait_until(
            lambda: request_from("127.0.0.2", h.port, http10(b"/health")) == (200, b"ok"), 10))


class SlowHeads(Case):
    def test_trickling_heads_from_many_addresses_do_not_lock_others_out(self):
        per, addresses = 8, 6
        # The deadline and the room-making alone: no minimum pace here.
        h = self.serve("--max_connections=%d" % (per * addresses), "--max_connections_per_ip=%d" % per,
                       "--head_timeout_s=4", "--timeout_s=5", "--head_min_rate=0")
        slow = []
        for a in range(addresses):
            for _ in range(per):
                s = connect_from("127.0.0.%d" % (10 + a), h.port)
                s.sendall(b"G")
                slow.append(s)
        # Connected is not yet held: wait until the service has taken every
        # slow head off the kernel's queue and read its first byte, so the
        # newcomers below really meet a full table.
        self.assertTrue(wait_until(lambda: requests_read(h.port, per * addresses), 10))
        stop = threading.Event()
        closed = {}
        started = time.monotonic()

        def trickle():
            # One byte per connection every second: never silent for timeout_s.
            while not stop.is_set() and len(closed) < len(slow):
                for i, s in enumerate(slow):
                    if i in closed:
                        continue
                    try:
                        s.sendall(b"E")
                    except OSError:
                        closed[i] = time.monotonic() - started
                stop.wait(1.0)

        t = threading.Thread(target=trickle)
        t.start()
        try:
            # The table is full of trickling heads; a newcomer (retrying the
            # way a client does) is served long before their deadline clears
            # them: the oldest makes room.
            c = self.cipher(b"New", 3)
            fetched = wait_until(lambda: request_from("127.0.0.99", h.port, http10(fetch_path(1)))
                                 == (200, b""), 3, 0.1)
            self.assertTrue(fetched)
            self.assertEqual(request_from("127.0.0.98", h.port, http10(upload_path(c))), (200, b"OK+"))
            self.assertLess(time.monotonic() - started, 3)
            self.assertIn("the oldest unfinished request head makes room", h.log())
            # Every trickling head is closed once its deadline has passed.
            for s in slow:
                s.settimeout(15)

            def gone(s):
                try:
                    return s.recv(100) == b""
                except (ConnectionResetError, socket.timeout, OSError):
                    return True

            self.assertTrue(all(gone(s) for s in slow))
            self.assertLess(time.monotonic() - started, 14)
        finally:
            stop.set()
            t.join()
            for s in slow:
                s.close()
        self.assertIn("request head not complete in time", h.log())

    def test_heads_below_the_minimum_pace_go_long_before_the_deadline(self):
        # A deadline of 30 s, a pace of at least 100 bytes a second after the
        # head's first second. The clients run side by side.
        h = self.serve("--head_timeout_s=30", "--timeout_s=30", "--head_min_rate=100")
        padded = http10(b"/health", b"X-Pad: " + b"p" * 800 + b"\r\n")

        def send_paced(s, data, chunk, pause):
            for i in range(0, len(data), chunk):
                s.sendall(data[i:i + chunk])
                time.sleep(pause)

        def read_all(s):
            out = b""
            try:
                while True:
                    part = s.recv(65536)
                    if not part:
                        return out
                    out += part
            except (ConnectionResetError, socket.timeout):
                return out

        def trickler():
            # One byte a second: gone after about two, not after 30.
            s = connect_from("127.0.0.21", h.port, timeout=20)
            start = time.monotonic()
            try:
                for byte in http10(b"/health"):
                    s.sendall(bytes([byte]))
                    ready = wait_until(lambda: _closed(s), 1.0, 0.1)
                    if ready:
                        break
                return ("closed", _closed(s)), time.monotonic() - start
            except OSError:
                return ("closed", True), time.monotonic() - start
            finally:
                s.close()

        def steady():
            # About 870 bytes at 300 a second: slow, but above the pace.
            with connect_from("127.0.0.22", h.port, timeout=20) as s:
                send_paced(s, padded, 30, 0.1)
                return split_reply(read_all(s))[::2], None

        def idle_between_requests():
            # A kept-alive connection may be silent between requests: only
            # a head that has begun is held to the pace.
            with connect_from("127.0.0.23", h.port, timeout=20) as s:
                request = b"GET /health HTTP/1.1\r\nHost: x\r\n\r\n"
                s.sendall(request)
                first = b""
                while not first.endswith(b"\r\n\r\nok"):
                    part = s.recv(4096)
                    if not part:
                        break
                    first += part
                time.sleep(3)
                s.sendall(request.replace(b"\r\n\r\n", b"\r\nConnection: close\r\n\r\n"))
                return (split_reply(first)[::2], split_reply(read_all(s))[::2]), None

        results = {}
        threads = [threading.Thread(target=lambda f=f: results.__setitem__(f.__name__, f()))
                   for f in (trickler, steady, idle_between_requests)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(40)
        self.assertEqual(results["trickler"][0], ("closed", True))
        self.assertLess(results["trickler"][1], 10)
        self.assertEqual(results["steady"][0], (200, b"ok"))
        self.assertEqual(results["idle_between_requests"][0], ((200, b"ok"), (200, b"ok")))
        self.assertIn("closed 127.0.0.21: request head arriving too slowly", h.log())
        self.assertNotIn("closed 127.0.0.22", h.log())
        self.assertNotIn("closed 127.0.0.23", h.log())


class Stopping(Case):
    def stall_store(self):
        """Freezes the store; returns the function that thaws it."""
        if STORE == "sqlite":
            return lock_sqlite(self.store.path)
        pids = cluster_pids(CLUSTER)
        for pid in pids:
            os.kill(pid, signal.SIGSTOP)

        def thaw():
            for pid in pids:
                try:
                    os.kill(pid, signal.SIGCONT)
                except ProcessLookupError:
                    pass
        return thaw

    def test_stop_with_a_stalled_store_answers_and_exits_in_time(self):
        h = self.serve("--threads=2")
        self.assertEqual(get(h.port, upload_path(self.cipher(b"Pre", 1)))[2], b"OK+")
        ciphers = encrypt([(self.shared.key, self.shared.plain(b"W%d" % i, i, b"DE", PLATFORM, 0))
                           for i in range(12)])
        thaw = self.stall_store()
        self.addCleanup(thaw)
        answers, sent = {}, []

        def send(i):
            try:
                with connect_from("127.0.0.1", h.port, 30) as s:
                    s.sendall(http10(upload_path(ciphers[i])))
                    sent.append(i)
                    out = b""
                    while True:
                        chunk = s.recv(4096)
                        if not chunk:
                            break
                        out += chunk
                answers[i] = split_reply(out)[::2]
            except OSError:
                answers[i] = (None, b"")

        # Uploads waiting for the hung store when the stop comes.
        threads = [threading.Thread(target=send, args=(i,)) for i in range(6)]
        for t in threads:
            t.start()
        self.assertTrue(wait_until(lambda: len(sent) == 6, 10))
        # Sent is not yet taken: a connection still in the kernel's queue when
        # the listening socket closes is reset, never answered. Stop only once
        # the service has read all six.
        self.assertTrue(wait_until(lambda: requests_read(h.port, 6), 10))
        h.proc.send_signal(signal.SIGTERM)
        signalled = time.monotonic()
        self.assertTrue(wait_until(lambda: "stop: SIGTERM" in h.log(), 5))

        def refused_now():
            try:
                socket.create_connection(("127.0.0.1", h.port), timeout=5).close()
                return False
            except ConnectionRefusedError:
                return True

        # During the drain the listening socket is closed (right after the
        # stop line): connections are refused at once instead of accepted
        # and dropped, and stay refused.
        self.assertTrue(wait_until(refused_now, 3, 0.01))
        self.assertIsNone(h.proc.poll())  # still draining
        refused = 0
        for _ in range(6):
            try:
                socket.create_connection(("127.0.0.1", h.port), timeout=5).close()
            except ConnectionRefusedError:
                refused += 1
        code = h.wait(20)
        took = time.monotonic() - signalled
        thaw()
        for t in threads:
            t.join(30)
        self.assertEqual(code, 0, h.log())
        self.assertLess(took, 8, h.log())  # promised: 5 s
        self.assertEqual(refused, 6)
        # Every upload sent before the stop got an answer: stored, or 503.
        for i in range(6):
            self.assertIn(answers.get(i), ((200, b"OK+"), (503, b"ERR")), (i, answers, h.log()))

    def test_descriptors_and_write_health(self):
        # Too few descriptors for the configured connections: a clear refusal.
        r = subprocess.run(["prlimit", "--nofile=1024:1024", "--", Paths.service, "--config",
                            Paths.config, "--listen=127.0.0.1:0", "--store=" + self.location,
                            "--max_connections=5000"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"max_connections=5000 needs 5064 open files", r.stderr)
        # A folder named as the configuration file.
        r = subprocess.run([Paths.service, "--config", self.store.dir], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=30)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"cannot read " + self.store.dir.encode() + b": not a regular file", r.stderr)

        # Uploads that cannot be written turn the health check red until one commits.
        h = self.serve()
        self.assertEqual(get(h.port, b"/health")[:3:2], (200, b"ok"))
        if STORE == "sqlite":
            self.store.rows("CREATE TRIGGER no_room BEFORE INSERT ON scores BEGIN "
                            "SELECT RAISE(ABORT, 'disk full'); END")
        else:
            self.store.rows("ALTER TABLE scores ADD CONSTRAINT no_room CHECK (false) NOT VALID")
        self.assertEqual(get(h.port, upload_path(self.cipher(b"Full", 1)))[:3:2], (503, b"ERR"))
        self.assertEqual(get(h.port, b"/health")[0], 503)
        self.assertIn(" other 503 store writes failing", h.log())
        self.store.rows("DROP TRIGGER no_room" if STORE == "sqlite"
                        else "ALTER TABLE scores DROP CONSTRAINT no_room")
        self.assertEqual(get(h.port, upload_path(self.cipher(b"Fine", 2)))[2], b"OK+")
        self.assertEqual(get(h.port, b"/health")[:3:2], (200, b"ok"))


def cluster_pids(cluster):
    """The postmaster and every process it started."""
    with open(os.path.join(cluster.data, "postmaster.pid")) as f:
        main = int(f.readline())
    pids = [main]
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                if int(fields[1]) == main:
                    pids.append(int(entry))
            except OSError:
                pass
    return pids


if __name__ == "__main__":
    unittest.main(argv=ARGV, verbosity=2)
