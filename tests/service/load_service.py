"""Load test of quarx-hiscored: 64 connections on loopback, 10 000 distinct
uploads interleaved with 1 000 replays, 1 000 forged and malformed requests
and fetches, on SQLite or on a throw-away PostgreSQL cluster.

    load_service.py --store sqlite|postgresql --service BIN --upload-tool BIN --config CONF

Counts are checked exactly: rows stored = distinct uploads answered "OK+" =
10 000; replays add no row; forgeries add no row and never get "OK+"; every
fetch is well formed. Speed and memory are printed, not asserted; the whole
run is bounded by a deadline. A second run kills the service with SIGKILL
at a random (seeded) moment among 10 000 distinct uploads and checks, after a
restart, that every upload answered "OK+" is in the store.
"""
import asyncio
import random
import sys
import time
import unittest

from hiscored_harness import (Hiscored, PgCluster, Shared, StoreUnderTest, encrypt, fetch_path,
                              split_reply, take_paths, upload_path)

ARGV, STORE = take_paths(sys.argv)
DISTINCT, REPLAYS, FORGED, FETCHES, CONNECTIONS = 10000, 1000, 1000, 500, 64
DEADLINE_S = 240


def memory(pid):
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(("VmRSS", "VmHWM")):
                k, v = line.split(":")
                values[k] = v.strip()
    return values


async def request(port, path):
    """One HTTP/1.0 request on its own connection, as the game makes it."""
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    try:
        writer.write(b"GET " + path + b" HTTP/1.0\r\nHost:127.0.0.1\r\nAccept: */*\r\n"
                     b"User-Agent: Vexel\r\n\r\n")
        try:
            await writer.drain()
            raw = await reader.read()
        except ConnectionResetError:
            return None, b""
    finally:
        writer.close()
        try:
            await writer.wait_closed()
        except (ConnectionResetError, BrokenPipeError):
            pass
    status, _, body = split_reply(raw)
    return status, body


def well_formed(body):
    if body == b"":
        return True
    pieces = body.split(b"|")
    if len(pieces) > 25:
        return False
    last = None
    for rank, piece in enumerate(pieces, 1):
        fields = piece.split(b",")
        if len(fields) != 5 or not all(fields) or fields[0] != str(rank).encode():
            return False
        if any(c < 32 for f in fields for c in f):
            return False
        score = int(fields[2])
        if last is not None and score > last:
            return False
        last = score
    return True


class Load(unittest.TestCase):
    def setUp(self):
        self.cluster = None
        if STORE == "postgresql":
            self.cluster = PgCluster()
            self.addCleanup(self.cluster.destroy)
            self.cluster.init().start()
        self.store = StoreUnderTest(STORE, self.cluster)
        self.addCleanup(self.store.cleanup)
        self.location = self.store.new()

    def test_load(self):
        sh = Shared()
        rng = random.Random(1234)
        plains = [sh.plain(b"L%04d" % (i % 10000), rng.randrange(1000000), b"DE",
                           b"Load test %d" % (i % 7), i % 3) for i in range(DISTINCT)]
        # Forgeries: a foreign key, a wrong check value, a bad table; each made
        # from a distinct plain text, so none of them can be a duplicate.
        forged_plains = []
        for i in range(600):
            p = sh.plain(b"F%04d" % i, i, b"DE", b"Forged", i % 3)
            forged_plains.append(((b"0BADC0DE" + sh.suffix) if i % 3 == 0 else sh.key,
                                  p if i % 3 == 0 else
                                  (p[:-1] + b"x" if i % 3 == 1 else p.replace(b",Forged,", b",Forged,9,", 1))))
        ciphers = encrypt([(sh.key, p) for p in plains] + forged_plains)
        good, forged_ciphers = ciphers[:DISTINCT], ciphers[DISTINCT:]
        forged = [upload_path(c) for c in forged_ciphers]
        forged += [upload_path(good[i][:-1]) for i in range(150)]  # odd length
        forged += [upload_path(good[i][:-2] + "zz") for i in range(150, 300)]  # not hex
        forged += [upload_path("0" * 16) + b"&x=%d" % i for i in range(60)]
        forged += [upload_path("ab" * 32768)] * 40  # 64 KiB URLs
        self.assertEqual(len(forged), FORGED)

        jobs = [("good", i, upload_path(c)) for i, c in enumerate(good)]
        jobs += [("replay", i, upload_path(good[i])) for i in rng.sample(range(DISTINCT), REPLAYS)]
        jobs += [("forged", i, p) for i, p in enumerate(forged)]
        jobs += [("fetch", i % 3, fetch_path(i % 3)) for i in range(FETCHES)]
        rng.shuffle(jobs)

        h = Hiscored(self.location, ["--upload_limit=1000000000", "--max_connections_per_ip=1000",
                                 "--threads=4", "--timeout_s=10"], workdir=self.store.dir).start()
        self.addCleanup(h.kill)
        idle = memory(h.proc.pid)
        results = {"good": [], "replay": [], "forged": [], "fetch": []}

        async def worker(queue):
            while queue:
                kind, index, path = queue.pop()
                status, body = await request(h.port, path)
                results[kind].append((index, status, body))

        async def run():
            queue = list(jobs)
            await asyncio.gather(*(worker(queue) for _ in range(CONNECTIONS)))

        start = time.monotonic()
        asyncio.run(asyncio.wait_for(run(), DEADLINE_S))
        elapsed = time.monotonic() - start
        after = memory(h.proc.pid)

        good_ok = {i for i, s, b in results["good"] if (s, b) == (200, b"OK+")}
        self.assertEqual(len(good_ok), DISTINCT, sorted(set(range(DISTINCT)) - good_ok)[:10])
        self.assertEqual([r for r in results["replay"] if r[1:] != (200, b"OK+")], [])
        forged_ok = [r for r in results["forged"] if r[2] == b"OK+"]
        self.assertEqual(forged_ok, [])
        for _, status, body in results["forged"]:
            self.assertIn(status, (None, 400, 414, 431))
        bad_fetch = [r for r in results["fetch"] if r[1] != 200 or not well_formed(r[2])]
        self.assertEqual(bad_fetch, [])
        self.assertEqual(int(self.store.rows("SELECT count(*) FROM scores")[0][0]), DISTINCT)
        self.assertEqual(self.store.rows("SELECT count(*) FROM scores WHERE platform = 'Forged'"),
                         [["0"]])
        self.assertEqual(h.stop(), 0)
        total = len(jobs)
        print("\nload (%s): %d requests in %.1f s, %.0f requests/s; service VmRSS idle %s, "
              "after the run VmRSS %s, VmHWM %s" % (STORE, total, elapsed, total / elapsed,
                                                   idle["VmRSS"], after["VmRSS"], after["VmHWM"]),
              file=sys.stderr)

    def test_kill_9_at_a_random_moment_loses_no_confirmed_upload(self):
        """10 000 distinct uploads at 64 connections; the service is killed
        with SIGKILL at a moment drawn from a seeded generator, restarted, and
        every upload it had answered "OK+" must be in the store."""
        sh = Shared()
        rng = random.Random(4321)
        plains = [sh.plain(b"K%04d" % i, i, b"DE", b"Kill test", i % 3) for i in range(DISTINCT)]
        paths = [upload_path(c) for c in encrypt([(sh.key, p) for p in plains])]
        kill_after = rng.randrange(DISTINCT // 5, DISTINCT * 4 // 5)  # answers before the kill
        args = ["--upload_limit=1000000000", "--max_connections_per_ip=1000", "--threads=4",
                "--timeout_s=10"]
        h = Hiscored(self.location, args, workdir=self.store.dir).start()
        self.addCleanup(h.kill)
        confirmed = set()
        answered = [0]

        async def worker(queue):
            while queue:
                index = queue.pop()
                try:
                    status, body = await request(h.port, paths[index])
                except OSError:
                    continue  # refused once the service is gone
                answered[0] += 1
                if (status, body) == (200, b"OK+"):
                    confirmed.add(index)
                if answered[0] == kill_after and h.proc.poll() is None:
                    h.proc.kill()
                    queue.clear()

        async def run():
            queue = list(range(DISTINCT))
            rng.shuffle(queue)
            await asyncio.gather(*(worker(queue) for _ in range(CONNECTIONS)))

        asyncio.run(asyncio.wait_for(run(), DEADLINE_S))
        h.proc.wait()
        self.assertGreater(len(confirmed), 0)
        # Restarted on the same store: it opens, and every confirmed row is there.
        h2 = Hiscored(self.location, args, workdir=self.store.dir).start()
        self.addCleanup(h2.kill)
        stored = {int(r[0][1:]) for r in self.store.rows("SELECT name FROM scores")}
        self.assertEqual(sorted(confirmed - stored)[:10], [])
        self.assertEqual(h2.stop(), 0)
        print("\nkill -9 (%s): killed after %d answers, %d confirmed, %d stored" %
              (STORE, kill_after, len(confirmed), len(stored)), file=sys.stderr)


if __name__ == "__main__":
    unittest.main(argv=ARGV, verbosity=2)
