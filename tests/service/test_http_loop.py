"""quarx-hiscored's own HTTP loop, against the real service on loopback:
pipelined requests on one connection, a request cut at every byte boundary,
answers far larger than the socket buffers to a client that reads slowly,
many uploads waiting for a frozen store answered together, a client that
leaves while its upload waits, and a stop with uploads still waiting.

    test_http_loop.py --store sqlite|postgresql --service BIN --upload-tool BIN --config CONF
"""
import signal
import socket
import struct
import subprocess
import sys
import time
import unittest

from hiscored_harness import (StoreCase, encrypt, fetch_path, get, lock_sqlite, module_fixtures,
                              requests_read, split_reply, take_paths, upload_path, wait_until)

ARGV, STORE = take_paths(sys.argv)
PLATFORM = b"Linux (DESKTOP)"
setUpModule, tearDownModule = module_fixtures(STORE)


def http11(path, extra=b"", method=b"GET"):
    return method + b" " + path + b" HTTP/1.1\r\nHost: x\r\n" + extra + b"\r\n"


def read_replies(s, count, timeout=20):
    """`count` whole replies read off a kept-alive connection, each
    (status, headers, body), framed by their Content-Length."""
    s.settimeout(timeout)
    data = b""
    replies = []
    while len(replies) < count:
        head, sep, rest = data.partition(b"\r\n\r\n")
        if sep:
            status, headers, _ = split_reply(head + b"\r\n\r\n")
            length = int(dict(headers).get("content-length", "0"))
            if len(rest) >= length:
                replies.append((status, headers, rest[:length]))
                data = rest[length:]
                continue
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    return replies, data


def closed_by_peer(s, timeout=10):
    s.settimeout(timeout)
    try:
        return s.recv(100) == b""
    except (ConnectionResetError, socket.timeout, OSError):
        return True


class Case(StoreCase):
    def serve(self, *extra):
        return self.start_service(["--upload_limit=100000", "--fetch_cache_ms=0"] + list(extra))

    def ciphers(self, prefix, count, table=1):
        return encrypt([(self.shared.key, self.shared.plain(prefix + b"%d" % i, 100 + i, b"DE",
                                                            PLATFORM, table))
                        for i in range(count)])

    def stall_store(self):
        """Freezes the store's writes; returns the function that thaws it.
        The store gives up on a write after about 2 s (503): tests thaw it
        well before."""
        if STORE == "sqlite":
            release = lock_sqlite(self.store.path)
            self.addCleanup(release)
            return release
        # Every upload inserts into the scores table; a held lock on it makes
        # the writers wait (less than the store's 2 s statement limit here).
        psql = subprocess.Popen(
            ["runuser", "-u", "postgres", "--", self.cluster.bin + "/psql", "-X", "-q", "-h",
             self.cluster.socket_dir, "-p", str(self.cluster.port), "-U", "postgres", "-d",
             self.store.db],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        psql.stdin.write(b"BEGIN; LOCK TABLE scores IN ACCESS EXCLUSIVE MODE; SELECT 'held';\n")
        psql.stdin.flush()
        self.assertIn(b"held", psql.stdout.readline() + psql.stdout.readline() +
                      psql.stdout.readline())

        def release():
            if psql.poll() is None:
                psql.stdin.write(b"ROLLBACK;\n\\q\n")
                psql.stdin.close()
                psql.wait(10)
        self.addCleanup(release)
        return release


class Framing(Case):
    def test_pipelined_requests_answered_in_order(self):
        h = self.serve()
        [c] = self.ciphers(b"Pipe", 1)
        burst = (http11(upload_path(c)) + http11(fetch_path(1)) + http11(b"/health") +
                 http11(b"/nothing") + http11(b"/health", b"Connection: close\r\n"))
        with socket.create_connection(("127.0.0.1", h.port), timeout=20) as s:
            s.sendall(burst)
            replies, rest = read_replies(s, 5)
            self.assertTrue(closed_by_peer(s))
        self.assertEqual([(r[0], r[2]) for r in replies],
                         [(200, b"OK+"), (200, b"1,Pipe0,100,DE,Linux (DESKTOP)"), (200, b"ok"),
                          (404, b""), (200, b"ok")])
        self.assertEqual(rest, b"")
        self.assertIn(("connection", "close"), replies[-1][1])

    def test_requests_cut_at_every_byte(self):
        h = self.serve("--play_rooms_per_address=100000")
        # Names of one width: every upload's request has the same length.
        plain = [self.shared.plain(b"C%03d" % i, 100 + i, b"DE", PLATFORM, 1) for i in range(999)]
        size = len(http11(upload_path(encrypt([(self.shared.key, plain[0])])[0])))
        ciphers = iter(encrypt([(self.shared.key, p) for p in plain[:size]]))
        body = b'{"seats": 2, "name": "Cut"}'
        kinds = {
            "fetch": lambda: http11(fetch_path(2)),
            "upload": lambda: http11(upload_path(next(ciphers))),
            "post": lambda: http11(b"/play/v1/rooms", b"Content-Type: application/json\r\n"
                                   b"Content-Length: %d\r\n" % len(body), b"POST") + body,
        }
        cuts = {}
        for kind, make in kinds.items():
            cuts[kind] = len(make()) - 1
            for cut in range(1, cuts[kind] + 1):
                request = make()
                with self.subTest(kind=kind, cut=cut):
                    with socket.create_connection(("127.0.0.1", h.port), timeout=20) as s:
                        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                        s.sendall(request[:cut])
                        # The first part is read on its own before the rest comes.
                        self.assertTrue(wait_until(lambda: requests_read(h.port, 1), 5, 0.002))
                        s.sendall(request[cut:])
                        replies, _ = read_replies(s, 1)
                        self.assertEqual(len(replies), 1)
                        self.assertEqual(replies[0][0], 200, replies[0])
                        if kind == "upload":
                            self.assertEqual(replies[0][2], b"OK+")
        # One upload used per cut (and one to measure), each stored once.
        self.assertEqual(self.count_rows(), cuts["upload"])
        self.assertEqual(h.log().count(" upload 200 accepted"), cuts["upload"])

    def test_answers_larger_than_the_socket_buffers_to_a_slow_reader(self):
        h = self.serve()
        status, headers, page = get(h.port, b"/og-image.png")
        self.assertEqual(status, 200)
        count = 40
        with socket.socket() as s:
            # A small window: the service's sends fill up and must go on
            # when the client reads again.
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            s.settimeout(20)
            s.connect(("127.0.0.1", h.port))
            s.sendall(http11(b"/og-image.png") * count)
            time.sleep(1.0)
            # Meanwhile others are served.
            self.assertEqual(get(h.port, b"/health")[2], b"ok")
            data = b""
            while len(data) < count * len(page):
                chunk = s.recv(2048)
                self.assertTrue(chunk)
                data += chunk
                if len(data) % 65536 < 2048:
                    time.sleep(0.01)
            s.sendall(http11(b"/health", b"Connection: close\r\n"))
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        replies = []
        while data:
            head, _, rest = data.partition(b"\r\n\r\n")
            st, hd, _ = split_reply(head + b"\r\n\r\n")
            length = int(dict(hd)["content-length"])
            replies.append((st, rest[:length]))
            data = rest[length:]
        self.assertEqual(len(replies), count + 1)
        self.assertTrue(all(r == (200, page) for r in replies[:count]))
        self.assertEqual(replies[-1], (200, b"ok"))


class Waiting(Case):
    def test_many_waiting_uploads_are_answered_together(self):
        h = self.serve("--threads=2", "--max_connections_per_ip=100")
        count = 40
        ciphers = self.ciphers(b"Many", count)
        release = self.stall_store()
        sockets = []
        try:
            for c in ciphers:
                s = socket.create_connection(("127.0.0.1", h.port), timeout=30)
                s.sendall(http11(upload_path(c)))
                sockets.append(s)
            self.assertTrue(wait_until(lambda: requests_read(h.port, count), 10))
            # Others are served while they wait.
            self.assertEqual(get(h.port, b"/ip2country/ip2country.php")[0], 200)
            release()
            answers = [read_replies(s, 1)[0] for s in sockets]
        finally:
            for s in sockets:
                s.close()
        self.assertEqual([(a[0][0], a[0][2]) for a in answers], [(200, b"OK+")] * count)
        self.assertEqual(self.count_rows(), count)

    def test_a_client_that_leaves_while_its_upload_waits(self):
        h = self.serve()
        ciphers = self.ciphers(b"Gone", 3)
        release = self.stall_store()
        left = []
        for c, reset in zip(ciphers[:2], (False, True)):
            s = socket.create_connection(("127.0.0.1", h.port), timeout=10)
            s.sendall(http11(upload_path(c)))
            left.append((s, reset))
        self.assertTrue(wait_until(lambda: requests_read(h.port, 2), 10))
        for s, reset in left:
            if reset:
                # An abortive close: the peer sees a reset.
                s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            s.close()
        time.sleep(0.3)
        release()
        # Both results are stored; the service goes on serving.
        self.assertTrue(wait_until(lambda: self.count_rows() == 2, 10))
        self.assertEqual(get(h.port, upload_path(ciphers[2]))[2], b"OK+")
        self.assertEqual(get(h.port, b"/health")[2], b"ok")
        self.assertEqual(self.count_rows(), 3)
        self.assertIsNone(h.proc.poll())

    def test_stop_finishes_waiting_uploads_and_closes_idle_connections(self):
        h = self.serve("--threads=2")
        ciphers = self.ciphers(b"Drain", 4)
        release = self.stall_store()
        idle = socket.create_connection(("127.0.0.1", h.port), timeout=10)
        idle.sendall(http11(b"/health"))
        self.assertEqual(read_replies(idle, 1)[0][0][2], b"ok")
        waiting = []
        for c in ciphers:
            s = socket.create_connection(("127.0.0.1", h.port), timeout=20)
            s.sendall(http11(upload_path(c)))
            waiting.append(s)
        self.assertTrue(wait_until(lambda: requests_read(h.port, 5), 10))
        h.proc.send_signal(signal.SIGTERM)
        signalled = time.monotonic()
        # The idle connection goes at once; the waiting ones stay.
        self.assertTrue(closed_by_peer(idle, 3))
        idle.close()
        self.assertLess(time.monotonic() - signalled, 2)
        time.sleep(0.3)
        release()
        answers = []
        for s in waiting:
            replies, _ = read_replies(s, 1)
            answers.append(replies[0])
            self.assertTrue(closed_by_peer(s))
            s.close()
        self.assertEqual(h.wait(10), 0, h.log())
        self.assertLess(time.monotonic() - signalled, 6)
        self.assertEqual([(a[0], a[2]) for a in answers], [(200, b"OK+")] * 4)
        self.assertTrue(all(("connection", "close") in a[1] for a in answers))
        self.assertEqual(self.count_rows(), 4)


if __name__ == "__main__":
    unittest.main(argv=ARGV, verbosity=2)
