"""The service suite: the real quarx-hiscored on 127.0.0.1 over real sockets,
on a temporary SQLite file or on a throw-away PostgreSQL cluster.

    test_service.py --store sqlite|postgresql --service BIN --upload-tool BIN --config CONF

Expected replies are worked out from the wire format by hand: a fetch piece
is "rank,name,score,country,platform", an accepted upload is "OK+".
"""
import os
import re
import select
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest

from hiscored_harness import (Hiscored, Shared, StoreUnderTest, encrypt, fetch_path, get,
                              raw_request, read_to_close, request_bytes, requests_read, split_reply, start_cluster_for, take_paths, upload_path,
                              wait_until)

ARGV, STORE = take_paths(sys.argv)
CLUSTER = None
PLATFORM = b"Linux (DESKTOP)"


def setUpModule():
    global CLUSTER
    CLUSTER = start_cluster_for(STORE)


def tearDownModule():
    if CLUSTER:
        CLUSTER.destroy()


# Sessions of the store's database waiting for a lock.
WAITING = ("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"
           " AND datname = current_database()")


class ServiceCase(unittest.TestCase):
    """Each test gets a fresh store; servers it starts are stopped afterwards."""

    def setUp(self):
        self.shared = Shared()
        self.store = StoreUnderTest(STORE, CLUSTER)
        self.addCleanup(self.store.cleanup)
        self.location = self.store.new()

    def serve(self, *extra, location=None):
        h = Hiscored(location or self.location, ["--upload_limit=100000", "--fetch_cache_ms=0"] + list(extra),
                     workdir=self.store.dir)
        h.start()
        self.addCleanup(h.kill)
        self.addCleanup(lambda: sys.stderr.write(h.log()) if self._failed() else None)
        return h

    def _failed(self):
        outcome = getattr(self, "_outcome", None)
        result = getattr(outcome, "result", None)
        if result is None:
            return False
        return any(t is self for t, _ in result.errors + result.failures)

    def hold_scores(self):
        """Another PostgreSQL session that holds the scores table (every read
        of it waits, up to the store's 2 s limit) until ROLLBACK is written
        to its standard input."""
        lock = subprocess.Popen(
            ["runuser", "-u", "postgres", "--", CLUSTER.bin + "/psql", "-X", "-q", "-h", CLUSTER.socket_dir,
             "-p", str(CLUSTER.port), "-U", "postgres", "-d", self.store.db],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: lock.poll() is None and lock.kill())
        lock.stdin.write(b"BEGIN; LOCK TABLE scores IN ACCESS EXCLUSIVE MODE;\n")
        lock.stdin.flush()
        held = ("SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation"
                " WHERE c.relname = 'scores' AND l.mode = 'AccessExclusiveLock' AND l.granted")
        self.assertTrue(wait_until(lambda: CLUSTER.psql(held, self.store.db).strip() == "1", 20))
        return lock

    def upload(self, h, *plain_args, key=None, **kw):
        cipher = encrypt([(key or self.shared.key, self.shared.plain(*plain_args, **kw))])[0]
        return get(h.port, upload_path(cipher))

    def count_rows(self):
        return int(self.store.rows("SELECT count(*) FROM scores")[0][0])


class Replies(ServiceCase):
    def test_fetch_after_two_uploads_is_byte_exact(self):
        h = self.serve()
        self.assertEqual(get(h.port, fetch_path(1))[2], b"")  # empty table: empty body
        for name, score, country in ((b"Beta", 90, b"US"), (b"Alpha", 120, b"DE")):
            status, headers, body = self.upload(h, name, score, country, PLATFORM, 1)
            self.assertEqual((status, body), (200, b"OK+"))
            self.assertIn(("content-length", "3"), headers)
        raw = raw_request(h.port, b"GET " + fetch_path(1) + b" HTTP/1.0\r\nHost:127.0.0.1\r\n"
                          b"Accept: */*\r\nUser-Agent: Vexel\r\n\r\n")
        status, headers, body = split_reply(raw)
        self.assertTrue(raw.startswith(b"HTTP/1."), raw[:20])
        self.assertEqual(status, 200)
        self.assertEqual(body, b"1,Alpha,120,DE,Linux (DESKTOP)|2,Beta,90,US,Linux (DESKTOP)")
        self.assertEqual(len(body), 59)
        self.assertIn(("content-type", "text/plain; charset=ISO-8859-1"), headers)
        self.assertIn(("content-length", "59"), headers)
        self.assertNotIn("transfer-encoding", [n for n, _ in headers])
        # The other tables stay empty.
        self.assertEqual(get(h.port, fetch_path(0))[:3:2], (200, b""))
        self.assertEqual(get(h.port, fetch_path(2))[:3:2], (200, b""))

    def test_request_forms_and_error_replies(self):
        h = self.serve()
        self.assertEqual(self.upload(h, b"Alpha", 120, b"DE", PLATFORM, 0)[2], b"OK+")
        expected = b"1,Alpha,120,DE,Linux (DESKTOP)"
        q = fetch_path(0)
        cases = [
            # (request bytes, status, body)
            (b"GET " + q + b" HTTP/1.0\r\nHost:x\r\n\r\n", 200, expected),
            (b"GET " + q + b" HTTP/1.0\r\nHost: x\r\n\r\n", 200, expected),
            (b"GET " + q.replace(b"%2c", b"%2C") + b" HTTP/1.0\r\n\r\n", 200, expected),
            (b"GET http://quarx.example.org" + q + b" HTTP/1.0\r\nHost:proxy.lan\r\n\r\n", 200,
             expected),
            (b"GET /hs/get_score.php?data=quarx%2cscore%2c3%2c1 HTTP/1.0\r\n\r\n", 400, b""),
            (b"GET /hs/get_score.php?data=quarz%2cscore%2c1%2c1 HTTP/1.0\r\n\r\n", 400, b""),
            (b"GET /hs/get_score.php?data=quarx%2cscore%2c1%2c1&x=1 HTTP/1.0\r\n\r\n", 400, b""),
            (b"GET /hs/get_score.php HTTP/1.0\r\n\r\n", 400, b""),
            (b"GET /hs/nothing.php HTTP/1.0\r\n\r\n", 404, b""),
            (b"GET http://elsewhere.example/secret HTTP/1.0\r\n\r\n", 404, b""),
            (b"DELETE " + q + b" HTTP/1.0\r\n\r\n", 405, b""),
            (b"POST /hs/new_score.php?send=00 HTTP/1.0\r\nContent-Length: 0\r\n\r\n", 405, b""),
            (b"GET /health HTTP/1.0\r\nContent-Length: 4\r\n\r\nabcd", 413, b""),
            (b"GET /hs/new_score.php?send=" + b"0" * 16 + b" HTTP/1.0\r\nContent-Length: 4\r\n\r\nabcd",
             413, b"ERR"),
            (b"GET /health HTTP/1.0\r\n\r\n", 200, b"ok"),
        ]
        for request, status, body in cases:
            with self.subTest(request=request[:70]):
                raw = raw_request(h.port, request)
                got = split_reply(raw)
                self.assertEqual((got[0], got[2]), (status, body))
                self.assertNotIn(b"\0", raw)
                self.assertIn(("content-length", str(len(body))), got[1])

    def test_head_and_keep_alive(self):
        h = self.serve()
        self.upload(h, b"Alpha", 120, b"DE", PLATFORM, 2)
        status, headers, body = get(h.port, fetch_path(2), method=b"HEAD")
        self.assertEqual((status, body), (200, b""))
        self.assertIn(("content-length", "30"), headers)
        # Two requests on one HTTP/1.1 connection.
        with socket.create_connection(("127.0.0.1", h.port), timeout=10) as s:
            for _ in range(2):
                s.sendall(b"GET " + fetch_path(2) + b" HTTP/1.1\r\nHost: x\r\n\r\n")
                data = b""
                while not data.endswith(b"Linux (DESKTOP)"):
                    chunk = s.recv(4096)
                    self.assertTrue(chunk, "connection closed early: %r" % data)
                    data += chunk
                self.assertEqual(split_reply(data)[2], b"1,Alpha,120,DE,Linux (DESKTOP)")

    def test_fetch_cache_is_dropped_by_an_accepted_upload(self):
        h = Hiscored(self.location, ["--fetch_cache_ms=60000"], workdir=self.store.dir).start()
        self.addCleanup(h.kill)
        self.assertEqual(get(h.port, fetch_path(1))[2], b"")  # now cached for a minute
        # A row written behind the instance's back stays unseen while cached ...
        self.store.rows("INSERT INTO scores(tbl, name, score, country, platform, hostid, client, "
                        "accepted_at) VALUES(1, 'Side', 9, 'GB', 'P', 'X', '-', 0)"
                        if STORE == "sqlite" else
                        "INSERT INTO scores(tbl, name, score, country, platform, hostid, client) "
                        "VALUES(1, 'Side', 9, 'GB', 'P', 'X', '-')")
        self.assertEqual(get(h.port, fetch_path(1))[2], b"")
        # ... and an upload accepted here drops the cache at once.
        self.assertEqual(self.upload(h, b"Fresh", 5, b"DE", PLATFORM, 1)[2], b"OK+")
        self.assertEqual(get(h.port, fetch_path(1))[2],
                         b"1,Side,9,GB,P|2,Fresh,5,DE,Linux (DESKTOP)")

    def test_out_of_date_reply_answers_while_one_request_waits_for_a_stalled_store(self):
        if STORE != "postgresql":
            self.skipTest("SQLite's readers never wait for a writer's lock")
        h = Hiscored(self.location, ["--fetch_cache_ms=1"], workdir=self.store.dir).start()
        self.addCleanup(h.kill)
        self.assertEqual(self.upload(h, b"Kept", 7, b"DE", PLATFORM, 1)[2], b"OK+")
        kept = b"1,Kept,7,DE,Linux (DESKTOP)"
        self.assertEqual(get(h.port, fetch_path(1))[2], kept)
        api = get(h.port, b"/api/v1/tables/1")
        self.assertEqual(api[0], 200)
        # Another session holds the scores table, so every read of it waits.
        lock = self.hold_scores()
        # The kept replies are out of date by now (1 ms): one read of the
        # store waits there (the game's fetch: the service's table reader;
        # the API: the store worker), while the requests are answered what
        # was kept instead of queueing behind it.
        for n, (path, body) in enumerate(((fetch_path(1), kept), (b"/api/v1/tables/1", api[2]))):
            # The game's fetch is read again by the service's table reader
            # after the kept reply has gone out, so the round before may
            # still have a read waiting (until the store's 2 s limit): the
            # request that must be the waiting one starts when none waits.
            self.assertTrue(wait_until(lambda: CLUSTER.psql(WAITING, self.store.db).strip() == "0", 20))
            late = []
            reader = threading.Thread(target=lambda: late.append(get(h.port, path)))
            reader.start()
            self.assertTrue(wait_until(lambda: CLUSTER.psql(WAITING, self.store.db).strip() == "1", 20))
            self.assertEqual(get(h.port, path)[:3:2], (200, body))
            if n == 1:
                lock.stdin.write(b"ROLLBACK;\n")
                lock.stdin.close()
            reader.join(timeout=20)
            # The waiting read ends one way or the other: past the store's
            # time limit it says 503.
            self.assertEqual(len(late), 1)
            self.assertIn(late[0][0], (200, 503))
        lock.wait(timeout=20)
        self.assertEqual(self.upload(h, b"Later", 9, b"GB", PLATFORM, 1)[2], b"OK+")
        self.assertEqual(get(h.port, fetch_path(1))[2], b"1,Later,9,GB,Linux (DESKTOP)|2,Kept,7,DE,Linux (DESKTOP)")

    def test_a_page_read_waiting_for_a_stalled_store_holds_no_other_request(self):
        if STORE != "postgresql":
            self.skipTest("SQLite's readers never wait for a writer's lock")
        # One loop thread, nothing kept: the page must be read from the store.
        h = Hiscored(self.location, ["--fetch_cache_ms=0", "--threads=1"],
                     workdir=self.store.dir).start()
        self.addCleanup(h.kill)
        self.assertEqual(self.upload(h, b"Kept", 7, b"DE", PLATFORM, 1)[2], b"OK+")
        # Another session holds the scores table, so every read of it waits.
        lock = self.hold_scores()
        pages = []
        reader = threading.Thread(target=lambda: pages.append(get(h.port, b"/tables/single")))
        reader.start()
        self.assertTrue(wait_until(lambda: CLUSTER.psql(WAITING, self.store.db).strip() == "1", 20))
        # The page's read waits in the store (until its 2 s limit); the loop
        # that took the page answers the stylesheet, a flag and the country
        # lookup meanwhile.
        for path in (b"/tables.css", b"/flags/DE.png", b"/ip2country/ip2country.php"):
            self.assertEqual(get(h.port, path)[0], 200, path)
        self.assertEqual(pages, [])
        lock.stdin.write(b"ROLLBACK;\n")
        lock.stdin.close()
        lock.wait(timeout=20)
        reader.join(timeout=20)
        # Read once the lock went, or refused past the store's limit.
        self.assertEqual(len(pages), 1)
        self.assertIn(pages[0][0], (200, 503))
        page = get(h.port, b"/tables/single")
        self.assertEqual(page[0], 200)
        self.assertIn(b"Kept", page[2])

    def test_long_url_is_refused(self):
        h = self.serve()
        for path in (b"/hs/get_score.php?data=" + b"a" * 10240, b"/hs/new_score.php?send=" + b"0" * 10240):
            status = get(h.port, path)[0]
            self.assertIn(status, (414, 431))
        # 2049 bytes still fit the 8 KiB of the request head, but not the URL limit.
        self.assertEqual(get(h.port, b"/hs/new_score.php?send=" + b"0" * 2032)[:3:2], (414, b"ERR"))
        self.assertEqual(get(h.port, b"/health")[2], b"ok")


class Uploads(ServiceCase):
    def test_every_rejection_answers_err_and_stores_nothing(self):
        h = self.serve()
        sh = self.shared
        good = dict(name=b"Alpha", score=120, country=b"DE", platform=PLATFORM, table=1)

        def plain(**change):
            v = dict(good, **change)
            return sh.plain(v["name"], v["score"], v["country"], v["platform"], v["table"],
                            product=change.get("product", b"quarx"), check=change.get("check"))

        wrong_check = bytes(reversed(sh.check))
        cases = [
            ("wrong check value", sh.key, plain(check=wrong_check)),
            ("unknown HOSTID", b"0BADC0DE" + sh.suffix, plain()),
            ("product quarz", sh.key, plain(product=b"quarz")),
            ("table 3", sh.key, plain(table=b"3")),
            ("table -1", sh.key, plain(table=b"-1")),
            ("table 1x", sh.key, plain(table=b"1x")),
            ("score -5", sh.key, plain(score=b"-5")),
            ("score 1000000", sh.key, plain(score=b"1000000")),
            ("score 12abc", sh.key, plain(score=b"12abc")),
            ("empty score", sh.key, plain(score=b"")),
            ("NUL in the plain text", sh.key, plain(name=b"Al\0ha")),
            ("six fields", sh.key, b"quarx,Alpha,120,DE,1," + sh.check),
            ("empty name", sh.key, plain(name=b"")),
            ("empty platform", sh.key, plain(platform=b"")),
        ]
        ciphers = encrypt([(k, p) for _, k, p in cases])
        requests = [(name, upload_path(c)) for (name, _, _), c in zip(cases, ciphers)]
        valid_hex = ciphers[0]
        requests += [
            ("odd length", upload_path(valid_hex[:-1])),
            ("not hexadecimal", upload_path(valid_hex[:-1] + "g")),
            ("not whole blocks", upload_path(valid_hex[:-8])),
            ("too short", upload_path("")),
            ("too long", upload_path("0" * 1040)),
            ("two arguments", upload_path(valid_hex) + b"&x=1"),
            ("other argument", b"/hs/new_score.php?data=" + valid_hex.encode()),
        ]
        for name, path in requests:
            with self.subTest(name):
                status, headers, body = get(h.port, path)
                self.assertEqual((status, body), (400, b"ERR"))
                self.assertIn(("content-type", "text/plain; charset=ISO-8859-1"), headers)
        self.assertEqual(self.count_rows(), 0)
        for table in range(3):
            self.assertEqual(get(h.port, fetch_path(table))[2], b"")
        log = h.log()
        self.assertNotIn(ciphers[0], log)  # the cipher text never reaches the log
        for reason in ("key", "product", "table", "score", "name", "platform", "hex"):
            self.assertIn(" upload 400 " + reason, log)

    def test_cleaning_country_and_latin1(self):
        h = self.serve()
        uploads = [
            (b"A,B|C", 50, b"DE", PLATFORM, 0),  # the name keeps its commas on the wire
            (b"Nobody", 40, b"", PLATFORM, 0),  # no country chosen yet
            (b"J\xf6rg", 30, b"de", b"Li\x14nux|x", 0),  # only the name may hold ","  
            (b"Max", 999999, b"FR", b"P" * 60, 0),
        ]
        for u in uploads:
            self.assertEqual(self.upload(h, *u)[2], b"OK+", u)
        body = get(h.port, fetch_path(0))[2]
        self.assertEqual(body, b"1,Max,999999,FR," + b"P" * 48 + b"|2,A B C,50,DE,Linux (DESKTOP)"
                         b"|3,Nobod,40,--,Linux (DESKTOP)|4,J\xf6rg,30,--,Li nux x")
        # Stored as UTF-8 text, sent back as the Latin-1 byte.
        self.assertIn(["Jörg"], self.store.rows("SELECT name FROM scores WHERE score = 30"))

    def test_order_cap_and_duplicates(self):
        h = self.serve()
        plains = [self.shared.plain(b"P%02d" % i, 100 - (i % 3), b"GB", PLATFORM, 2) for i in range(30)]
        ciphers = encrypt([(self.shared.key, p) for p in plains])
        for c in ciphers:
            self.assertEqual(get(h.port, upload_path(c))[2], b"OK+")
        # The same upload again, also in upper case: "OK+", no new row.
        self.assertEqual(get(h.port, upload_path(ciphers[0]))[:3:2], (200, b"OK+"))
        self.assertEqual(get(h.port, upload_path(ciphers[1].upper()))[:3:2], (200, b"OK+"))
        self.assertEqual(self.count_rows(), 30)
        self.assertEqual(h.log().count(" upload 200 duplicate"), 2)
        pieces = get(h.port, fetch_path(2))[2].split(b"|")
        self.assertEqual(len(pieces), 25)
        # Scores 100 (i = 0, 3, ..., 27), then 99 (1, 4, ..., 28), then 98; equal
        # scores in the order accepted.
        order = [i for s in (0, 1, 2) for i in range(30) if i % 3 == s][:25]
        expected = [b"%d,P%02d,%d,GB,Linux (DESKTOP)" % (r + 1, i, 100 - i % 3)
                    for r, i in enumerate(order)]
        self.assertEqual(pieces, expected)

    def test_rate_limit_counts_forgeries(self):
        h = Hiscored(self.location, ["--fetch_cache_ms=0"], workdir=self.store.dir).start()
        self.addCleanup(h.kill)
        sh = self.shared
        # 15 good uploads and 5 forgeries use up the 20 of the window.
        plains = [sh.plain(b"R%d" % i, i, b"DE", PLATFORM, 0) for i in range(16)]
        ciphers = encrypt([(sh.key, p) for p in plains] +
                          [(b"0BADC0DE" + sh.suffix, plains[0])] * 5)
        statuses = [get(h.port, upload_path(c))[0] for c in ciphers[:15] + ciphers[16:]]
        self.assertEqual(statuses, [200] * 15 + [400] * 5)
        self.assertEqual(get(h.port, upload_path(ciphers[15]))[:3:2], (429, b"ERR"))
        self.assertEqual(self.count_rows(), 15)
        # Fetches are not limited.
        self.assertEqual(get(h.port, fetch_path(0))[0], 200)


class GroupedUploads(ServiceCase):
    """Uploads arriving together are decided together; each must still get
    the answer it would have had alone."""

    def start_burst(self, ports, paths, go=None):
        """Sends every path at once, each on its own connection, spread over
        the given ports; returns the threads and the (status, body) pairs in
        path order, filled as the answers come, and a list that gets an entry
        as each request has gone out. With an event `go`, each connection is
        opened at once but sends its request only when `go` is set."""
        results = [None] * len(paths)
        sent = []
        start = threading.Barrier(len(paths))

        def send(i):
            try:
                with socket.create_connection(("127.0.0.1", ports[i % len(ports)]), timeout=30) as s:
                    start.wait(30)
                    if go is not None and not go.wait(60):
                        raise OSError("never told to send")
                    s.sendall(request_bytes(paths[i]))
                    sent.append(i)
                    status, _, body = split_reply(read_to_close(s))
                results[i] = (status, body)
            except (OSError, threading.BrokenBarrierError) as e:
                results[i] = ("error", repr(e))

        threads = [threading.Thread(target=send, args=(i,)) for i in range(len(paths))]
        for t in threads:
            t.start()
        return threads, results, sent

    def burst(self, h, ports, paths):
        """start_burst, with the SQLite file's write lock held by the test
        until the service has read every request: the store's writer waits on
        the lock with the first upload, the rest queue up behind it and are
        decided as one group. The writer gives up on the lock after two
        seconds, so the connections are all open before the lock is taken and
        the requests then go out together: a busy machine's slow connects do
        not count against those two seconds. On PostgreSQL the uploads group
        as they come."""
        if STORE != "sqlite":
            threads, results, _ = self.start_burst(ports, paths)
            for t in threads:
                t.join(60)
            return results
        import sqlite3
        go = threading.Event()
        threads, results, sent = self.start_burst(ports, paths, go)
        holder = None
        try:
            self.assertTrue(wait_until(lambda: requests_read(h.port, len(paths)), 20))
            holder = sqlite3.connect(self.store.path, timeout=10, isolation_level=None)
            holder.execute("BEGIN IMMEDIATE")
            # The writer's first group: one upload, held at the lock.
            blocker = encrypt([(self.shared.key, self.shared.plain(b"First", 1, b"DE", PLATFORM, 2))])
            first, first_result, first_sent = self.start_burst(ports, [upload_path(blocker[0])])
            # Open is not sent: only once the upload has gone out does an empty
            # queue mean the service has read it.
            self.assertTrue(wait_until(lambda: len(first_sent) == 1, 20))
            self.assertTrue(wait_until(lambda: requests_read(h.port, len(paths) + 1), 20))
            go.set()
            self.assertTrue(wait_until(lambda: len(sent) == len(paths), 20))
            self.assertTrue(wait_until(lambda: requests_read(h.port, len(paths) + 1), 20))
        finally:
            go.set()
            if holder:
                holder.execute("ROLLBACK")
                holder.close()
        for t in threads + first:
            t.join(60)
        self.assertEqual(first_result, [(200, b"OK+")])
        return results

    def test_same_upload_sent_at_once_stores_one_row(self):
        hosts = [self.serve("--max_connections_per_ip=200")]
        if STORE == "postgresql":  # and across two instances on one database
            hosts.append(self.serve("--max_connections_per_ip=200"))
        cipher = encrypt([(self.shared.key, self.shared.plain(b"Same", 4242, b"DE", PLATFORM, 0))])[0]
        # Upper and lower case are one cipher text.
        paths = [upload_path(cipher if i % 2 else cipher.upper()) for i in range(80)]
        self.assertEqual(self.burst(hosts[0], [h.port for h in hosts], paths), [(200, b"OK+")] * 80)
        self.assertEqual(self.store.rows("SELECT name, score FROM scores WHERE tbl = 0"), [["Same", "4242"]])
        log = "".join(h.log() for h in hosts)
        self.assertEqual(log.count(" upload 200 accepted table=0"), 1)
        self.assertEqual(log.count(" upload 200 duplicate"), 79)
        self.assertEqual(get(hosts[-1].port, fetch_path(0))[2], b"1,Same,4242,DE,Linux (DESKTOP)")

    def test_repeats_and_new_records_mixed_at_once_store_each_record_once(self):
        # Five records stored earlier, five new ones each sent three times
        # (once in upper case), all at once: 20 times "OK+", five new rows,
        # however the writers split them into groups.
        hosts = [self.serve("--max_connections_per_ip=200")]
        if STORE == "postgresql":
            hosts.append(self.serve("--max_connections_per_ip=200"))
        ciphers = encrypt([(self.shared.key, self.shared.plain(b"M%d" % i, 500 + i, b"DE", PLATFORM, 1))
                           for i in range(10)])
        for c in ciphers[:5]:
            self.assertEqual(get(hosts[0].port, upload_path(c))[2], b"OK+")
        paths = [upload_path(c) for c in ciphers[:5]]
        for c in ciphers[5:]:
            paths += [upload_path(c), upload_path(c.upper()), upload_path(c)]
        results = self.burst(hosts[0], [h.port for h in hosts], paths)
        self.assertEqual(results, [(200, b"OK+")] * 20)
        names = sorted(r[0] for r in self.store.rows("SELECT name FROM scores WHERE tbl = 1"))
        self.assertEqual(names, ["M%d" % i for i in range(10)])
        log = "".join(h.log() for h in hosts)
        self.assertEqual(log.count(" upload 200 accepted table=1"), 10)
        self.assertEqual(log.count(" upload 200 duplicate"), 15)

    def test_a_row_the_store_refuses_fails_its_group_without_a_false_ok(self):
        # The store refuses one row (a trigger here; in life a constraint or
        # a broken table). Its group commits nothing and every upload of it
        # is answered 503; no "OK+" goes out without its row, and the uploads
        # sent again alone go in once each.
        h = self.serve("--max_connections_per_ip=200")
        if STORE == "sqlite":
            self.store.rows("CREATE TRIGGER refuse BEFORE INSERT ON scores WHEN NEW.name = 'Bad'"
                            " BEGIN SELECT RAISE(ABORT, 'refused'); END")
        else:
            self.store.cluster.psql(
                "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                " IF NEW.name = 'Bad' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$;"
                " CREATE TRIGGER refuse BEFORE INSERT ON scores FOR EACH ROW EXECUTE FUNCTION refuse()",
                self.store.db)
        names = [b"G%d" % i for i in range(5)] + [b"Bad"] + [b"G%d" % i for i in range(5, 10)]
        ciphers = encrypt([(self.shared.key, self.shared.plain(n, 70, b"DE", PLATFORM, 0)) for n in names])
        results = self.burst(h, [h.port], [upload_path(c) for c in ciphers])
        self.assertEqual(results[5], (503, b"ERR"))
        self.assertTrue(all(r in ((200, b"OK+"), (503, b"ERR")) for r in results), results)
        if STORE == "sqlite":  # the burst made them one group
            self.assertEqual(results, [(503, b"ERR")] * 11)
        stored = sorted(r[0] for r in self.store.rows("SELECT name FROM scores WHERE tbl = 0"))
        self.assertEqual(stored, sorted(n.decode() for n, r in zip(names, results) if r[0] == 200))
        for n, c, r in zip(names, ciphers, results):
            if n != b"Bad":
                self.assertEqual(get(h.port, upload_path(c))[:3:2], (200, b"OK+"))
        self.assertEqual(get(h.port, b"/health")[2], b"ok")
        stored = sorted(r[0] for r in self.store.rows("SELECT name FROM scores WHERE tbl = 0"))
        self.assertEqual(stored, sorted(n.decode() for n in names if n != b"Bad"))
        self.assertEqual(get(h.port, upload_path(ciphers[5]))[:3:2], (503, b"ERR"))

    def test_rate_limit_holds_for_uploads_sent_at_once(self):
        # 30 distinct uploads and 10 forgeries from one address at once, 26
        # allowed (the first being the SQLite run's lock holder, if any):
        # whichever arrive first, exactly 25 of these are let through to the
        # decoder and 15 get 429; only good uploads among the 25 store a row.
        limit = 26 if STORE == "sqlite" else 25
        h = Hiscored(self.location, ["--upload_limit=%d" % limit, "--max_connections_per_ip=200",
                                     "--fetch_cache_ms=0"], workdir=self.store.dir).start()
        self.addCleanup(h.kill)
        plains = [self.shared.plain(b"G%02d" % i, i, b"DE", PLATFORM, 1) for i in range(30)]
        ciphers = encrypt([(self.shared.key, p) for p in plains] +
                          [(b"0BADC0DE" + self.shared.suffix, plains[i]) for i in range(10)])
        results = self.burst(h, [h.port], [upload_path(c) for c in ciphers])
        good, forged = results[:30], results[30:]
        self.assertEqual(len([r for r in results if r[0] == 429]), 15, results)
        self.assertTrue(all(r in ((200, b"OK+"), (429, b"ERR")) for r in good), good)
        self.assertTrue(all(r in ((400, b"ERR"), (429, b"ERR")) for r in forged), forged)
        self.assertEqual(int(self.store.rows("SELECT count(*) FROM scores WHERE tbl = 1")[0][0]),
                         good.count((200, b"OK+")))
        # The window is used up.
        self.assertEqual(self.upload(h, b"Late", 1, b"DE", PLATFORM, 1)[0], 429)


class Connections(ServiceCase):
    def test_half_request_line_is_closed_after_the_timeout(self):
        h = self.serve("--timeout_s=1")
        with socket.create_connection(("127.0.0.1", h.port), timeout=10) as slow:
            slow.sendall(b"GET /hs/get_sc")
            start = time.monotonic()
            # Meanwhile fetches are answered.
            for _ in range(3):
                self.assertEqual(get(h.port, fetch_path(1))[0], 200)
            slow.settimeout(8)
            try:
                data = slow.recv(100)
            except ConnectionResetError:
                data = b""
            self.assertLess(time.monotonic() - start, 6)
            self.assertEqual(data, b"")

    def test_connections_per_address_are_limited(self):
        h = self.serve("--max_connections_per_ip=4")
        held = [socket.create_connection(("127.0.0.1", h.port), timeout=10) for _ in range(4)]
        try:
            # One answered keep-alive request each: all four are surely counted.
            for s in held:
                s.sendall(b"GET /health HTTP/1.1\r\nHost: x\r\n\r\n")
                data = b""
                while not data.endswith(b"\r\n\r\nok"):
                    chunk = s.recv(4096)
                    self.assertTrue(chunk, data)
                    data += chunk
            extra = socket.create_connection(("127.0.0.1", h.port), timeout=10)
            try:
                try:
                    extra.sendall(b"GET /health HTTP/1.0\r\n\r\n")
                    data = extra.recv(100)
                except (ConnectionResetError, BrokenPipeError):
                    data = b""
                self.assertEqual(data, b"")  # closed without an answer
            finally:
                extra.close()
        finally:
            for s in held:
                s.close()
        # Once they are gone, the address is served again.
        def served():
            try:
                return get(h.port, b"/health")[2] == b"ok"
            except OSError:
                return False
        self.assertTrue(wait_until(served, 10))


class Country(ServiceCase):
    def test_country_replies(self):
        h = self.serve()
        path = b"/ip2country/ip2country.php?ignored=1"
        self.assertEqual(get(h.port, path)[:3:2], (200, b"unknown"))
        # X-Forwarded-For from an untrusted peer is ignored.
        self.assertEqual(get(h.port, path, b"X-Forwarded-For: 8.8.8.8\r\n")[2], b"unknown")

        h2 = self.serve("--fallback_country=DE")
        self.assertEqual(get(h2.port, path)[2], b"127.0.0.1+DE+fallback+1")

        h3 = self.serve("--trusted_proxies=127.0.0.1")
        public = "8.8.8.8"
        out = subprocess.run(["geoiplookup", public], stdout=subprocess.PIPE).stdout.decode()
        code = out.split(":", 1)[1].strip().split(",")[0]
        self.assertRegex(code, "^[A-Z][A-Z]$", out)
        got = get(h3.port, path, b"X-Forwarded-For: 10.1.2.3, " + public.encode() + b"\r\n")[2]
        self.assertEqual(got, ("%s+%s+geoip+1" % (public, code)).encode())
        # A private address behind the proxy has no country.
        self.assertEqual(get(h3.port, path, b"X-Forwarded-For: 192.168.1.9\r\n")[2], b"unknown")


class Lifecycle(ServiceCase):
    def test_configuration_and_store_failures(self):
        bad = [["--hostids=XYZ"], ["--check_value=abc"], ["--listen=nowhere"], ["--unknown_key=1"],
               ["--fallback_country=A1"]]
        for extra in bad:
            with self.subTest(extra):
                h = Hiscored(self.location, extra, workdir=self.store.dir).start(expect_listen=False)
                self.assertEqual(h.wait(15), 1)
                h.kill()
        if STORE == "sqlite":
            unopenable = "sqlite:/nonexistent-folder/x/hs.db"
        else:
            unopenable = CLUSTER.store("no_such_database")
        h = Hiscored(unopenable, workdir=self.store.dir).start(expect_listen=False)
        self.assertEqual(h.wait(15), 2)
        h.kill()
        # A store of an unknown schema version refuses to start.
        self.serve().stop()
        if STORE == "sqlite":
            import sqlite3
            con = sqlite3.connect(self.store.path)
            con.execute("UPDATE meta SET value = '99' WHERE key = 'schema_version'")
            con.commit()
            con.close()
        else:
            self.store.rows("UPDATE meta SET value = '99' WHERE key = 'schema_version'")
        h = Hiscored(self.location, workdir=self.store.dir).start(expect_listen=False)
        self.assertEqual(h.wait(15), 2)
        h.kill()
        self.assertIn("schema version", h.log())

    def test_sigterm_exits_zero_and_keeps_rows(self):
        h = self.serve()
        self.assertEqual(self.upload(h, b"Keep", 7, b"DE", PLATFORM, 1)[2], b"OK+")
        self.assertEqual(h.stop(signal.SIGTERM), 0)
        h2 = self.serve()
        self.assertEqual(get(h2.port, fetch_path(1))[2], b"1,Keep,7,DE,Linux (DESKTOP)")
        self.assertEqual(h2.stop(signal.SIGINT), 0)

    def test_kill_during_a_burst_loses_no_confirmed_upload(self):
        h = self.serve("--threads=4")
        plains = [self.shared.plain(b"K%04d" % i, i, b"DE", PLATFORM, i % 3) for i in range(400)]
        ciphers = encrypt([(self.shared.key, p) for p in plains])
        confirmed, lock = [], threading.Lock()
        stop = threading.Event()

        def sender(part):
            for i in part:
                if stop.is_set():
                    return
                try:
                    status, _, body = get(h.port, upload_path(ciphers[i]), timeout=5)
                except OSError:
                    continue
                if status == 200 and body == b"OK+":
                    with lock:
                        confirmed.append(i)

        threads = [threading.Thread(target=sender, args=(range(k, 400, 8),)) for k in range(8)]
        for t in threads:
            t.start()
        wait_until(lambda: len(confirmed) >= 60, 30)
        h.proc.kill()  # kill -9 in the middle of the burst
        stop.set()
        for t in threads:
            t.join(30)
        h.kill()
        self.assertGreaterEqual(len(confirmed), 60)
        h2 = self.serve()
        names = {r[0] for r in self.store.rows("SELECT name FROM scores")}
        missing = [i for i in confirmed if ("K%04d" % i) not in names]
        self.assertEqual(missing, [])
        self.assertEqual(get(h2.port, b"/health")[2], b"ok")


@unittest.skipUnless(STORE == "postgresql", "needs the shared PostgreSQL store")
class SharedStore(ServiceCase):
    def test_two_instances_share_duplicates_and_the_rate_limit(self):
        a = Hiscored(self.location, ["--upload_limit=3", "--fetch_cache_ms=0"], workdir=self.store.dir)
        b = Hiscored(self.location, ["--upload_limit=3", "--fetch_cache_ms=0"], workdir=self.store.dir)
        for h in (a, b):
            h.start()
            self.addCleanup(h.kill)
        plains = [self.shared.plain(b"Two%d" % i, 10 + i, b"DE", PLATFORM, 1) for i in range(3)]
        c = encrypt([(self.shared.key, p) for p in plains])
        self.assertEqual(get(a.port, upload_path(c[0]))[2], b"OK+")
        self.assertEqual(get(b.port, upload_path(c[0]))[2], b"OK+")  # duplicate across instances
        self.assertEqual(self.count_rows(), 1)
        self.assertIn(" upload 200 duplicate", b.log())
        # Three uploads of the window are used; the fourth, on either instance, is refused.
        self.assertEqual(get(a.port, upload_path(c[1]))[2], b"OK+")
        self.assertEqual(get(b.port, upload_path(c[2]))[:3:2], (429, b"ERR"))
        self.assertEqual(get(a.port, upload_path(c[2]))[0], 429)
        self.assertEqual(get(b.port, fetch_path(1))[2],
                         b"1,Two1,11,DE,Linux (DESKTOP)|2,Two0,10,DE,Linux (DESKTOP)")

    def test_store_down_answers_503_and_recovers(self):
        h = self.serve()
        plains = [self.shared.plain(b"Dn%d" % i, i, b"DE", PLATFORM, 0) for i in range(2)]
        c = encrypt([(self.shared.key, p) for p in plains])
        self.assertEqual(get(h.port, upload_path(c[0]))[2], b"OK+")
        CLUSTER.stop()
        try:
            self.assertEqual(get(h.port, upload_path(c[1]))[:3:2], (503, b"ERR"))
            self.assertEqual(get(h.port, fetch_path(0))[:3:2], (503, b""))
            self.assertEqual(get(h.port, b"/health")[:3:2], (503, b""))
        finally:
            CLUSTER.start()
        self.assertEqual(get(h.port, upload_path(c[1]))[2], b"OK+")
        self.assertEqual(get(h.port, fetch_path(0))[2],
                         b"1,Dn1,1,DE,Linux (DESKTOP)|2,Dn0,0,DE,Linux (DESKTOP)")
        self.assertIn("store error", h.log())


# The store as every earlier build made it (schema version 1), written out
# here so that no old binary is needed: the same tables, the same version row.
OLD_SQLITE = """
PRAGMA journal_mode=WAL;
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO meta(key, value) VALUES('schema_version', '1');
CREATE TABLE scores(id INTEGER PRIMARY KEY,
 tbl INTEGER NOT NULL CHECK (tbl BETWEEN 0 AND 2), name TEXT NOT NULL,
 score INTEGER NOT NULL CHECK (score >= 0), country TEXT NOT NULL,
 platform TEXT NOT NULL, hostid TEXT NOT NULL, client TEXT NOT NULL,
 accepted_at INTEGER NOT NULL);
CREATE INDEX scores_rank ON scores(tbl, score DESC, id);
CREATE TABLE seen(cipher TEXT PRIMARY KEY, first_seen INTEGER NOT NULL);
CREATE TABLE rate(client TEXT NOT NULL, window_start INTEGER NOT NULL, count INTEGER NOT NULL,
 PRIMARY KEY (client, window_start));
"""
OLD_POSTGRES = """
CREATE TABLE meta(key text PRIMARY KEY, value text NOT NULL);
INSERT INTO meta(key, value) VALUES('schema_version', '1');
CREATE TABLE scores(id bigserial PRIMARY KEY,
 tbl smallint NOT NULL CHECK (tbl BETWEEN 0 AND 2), name text NOT NULL,
 score integer NOT NULL CHECK (score >= 0), country text NOT NULL,
 platform text NOT NULL, hostid text NOT NULL, client text NOT NULL,
 accepted_at timestamptz NOT NULL DEFAULT now());
CREATE INDEX scores_rank ON scores(tbl, score DESC, id);
CREATE TABLE seen(cipher text PRIMARY KEY, first_seen bigint NOT NULL);
CREATE TABLE rate(client text NOT NULL, window_start bigint NOT NULL,
 count integer NOT NULL, PRIMARY KEY (client, window_start));
"""
# Rows in the order they were accepted: (table, name, score, country).
OLD_ROWS = [(0, "Alpha", 500, "DE"), (0, "Bravo", 500, "GB"), (0, "\u00c9mile", 900, "FR"),
            (1, "Delta", 10, "US"), (2, "Echo", 0, "DE")]


class OldStores(ServiceCase):
    """A store written by an earlier build opens with every score, seen record
    and rate count kept."""

    def make_old_store(self, extra_sql=""):
        now = int(time.time())
        window = now - now % 600
        values = ",".join("(%d,'%s',%d,'%s','Linux (DESKTOP)','51A7C0DE','10.0.0.%d',%s)" % (
            t, n, s, c, i, "%d" % now if STORE == "sqlite" else "now()")
            for i, (t, n, s, c) in enumerate(OLD_ROWS))
        # Alpha's upload was seen an hour ago; 127.0.0.1 has used 3 uploads of this window.
        sql = ("INSERT INTO scores(tbl, name, score, country, platform, hostid, client, accepted_at)"
               " VALUES %s;" % values +
               "INSERT INTO seen(cipher, first_seen) VALUES('quarx' || %s || '0' || %s || '500' || %s"
               " || 'DE' || %s || 'Alpha' || %s || 'Linux (DESKTOP)', %d);" % ((
                   ("char(10)",) * 5 if STORE == "sqlite" else ("chr(10)",) * 5) + (now - 3600,)) +
               "INSERT INTO rate(client, window_start, count) VALUES('127.0.0.1', %d, 3);" % window +
               extra_sql)
        if STORE == "sqlite":
            import sqlite3
            con = sqlite3.connect(self.store.path, isolation_level=None)
            con.executescript(OLD_SQLITE + "BEGIN;" + sql + "COMMIT;")
            con.close()
        else:
            CLUSTER.psql(OLD_POSTGRES + sql, self.store.db)

    def test_old_store_opens_with_every_score_kept(self):
        self.make_old_store()
        h = self.serve("--upload_limit=5")
        self.assertEqual(get(h.port, fetch_path(0))[2],
                         "1,\u00c9mile,900,FR,Linux (DESKTOP)|2,Alpha,500,DE,Linux (DESKTOP)|"
                         "3,Bravo,500,GB,Linux (DESKTOP)".encode("latin-1"))
        self.assertEqual(get(h.port, fetch_path(1))[2], b"1,Delta,10,US,Linux (DESKTOP)")
        self.assertEqual(get(h.port, fetch_path(2))[2], b"1,Echo,0,DE,Linux (DESKTOP)")
        # The seen record holds: Alpha again is a duplicate. The rate count
        # holds: it is the fourth upload of the window, the new one the fifth,
        # and a sixth is refused.
        self.assertEqual(self.upload(h, b"Alpha", 500, b"DE", PLATFORM, 0)[2], b"OK+")
        self.assertIn(" upload 200 duplicate", h.log())
        self.assertEqual(self.upload(h, b"Bravo", 500, b"DE", PLATFORM, 0)[2], b"OK+")
        self.assertEqual(self.upload(h, b"Late", 1, b"DE", PLATFORM, 1)[0], 429)
        self.assertEqual(h.stop(), 0)
        # Opened a second time: nothing more to migrate, nothing lost; the new
        # row ranks after the old ones of its score.
        h2 = self.serve()
        self.assertEqual(get(h2.port, fetch_path(0))[2],
                         "1,\u00c9mile,900,FR,Linux (DESKTOP)|2,Alpha,500,DE,Linux (DESKTOP)|"
                         "3,Bravo,500,GB,Linux (DESKTOP)|4,Bravo,500,DE,Linux (DESKTOP)"
                         .encode("latin-1"))
        self.assertEqual(self.count_rows(), 6)
        if STORE == "sqlite":
            self.assertIn("schema migrated from version 1 to 2", h.log())
            self.assertNotIn("schema migrated", h2.log())
            self.assertEqual(self.store.rows("SELECT value FROM meta WHERE key = 'schema_version'"),
                             [["2"]])
            self.assertIn("WITHOUT ROWID",
                          self.store.rows("SELECT sql FROM sqlite_master WHERE name = 'seen'")[0][0])
            self.assertEqual(int(self.store.rows("SELECT count(*) FROM seen")[0][0]), 2)

    @unittest.skipUnless(STORE == "sqlite", "only the SQLite schema has changed")
    def test_failed_migration_leaves_the_file_as_it_was(self):
        # A seen record without a key: version 1 let it in, version 2 cannot.
        self.make_old_store("INSERT INTO seen(cipher, first_seen) VALUES(NULL, 1);")
        with open(self.store.path, "rb") as f:
            before = f.read()
        h = Hiscored(self.location, workdir=self.store.dir).start(expect_listen=False)
        self.assertEqual(h.wait(15), 2)
        h.kill()
        self.assertIn("cannot migrate the schema from version 1 to 2", h.log())
        with open(self.store.path, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(self.store.rows("SELECT value FROM meta WHERE key = 'schema_version'"), [["1"]])
        self.assertEqual(self.count_rows(), len(OLD_ROWS))


@unittest.skipUnless(STORE == "sqlite", "the SQLite log is synced by the service itself")
class Durability(ServiceCase):
    def test_ok_goes_out_only_after_the_log_reached_the_disk(self):
        """strace watches the service: before every "OK+" goes out, the log
        frames its commit wrote must have been synced by a sync that began
        after them and ended before the answer."""
        h = self.serve()
        # A first upload makes the log file and its descriptor exist.
        self.assertEqual(self.upload(h, b"Warm", 1, b"DE", PLATFORM, 0)[2], b"OK+")
        trace = os.path.join(self.store.dir, "trace.txt")
        tracer = subprocess.Popen(
            ["strace", "-f", "-p", str(h.proc.pid), "-y", "-ttt", "-T", "-s", "4096", "-o", trace,
             "-e", "trace=pwrite64,write,writev,fdatasync,fsync,send,sendto,sendmsg"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(lambda: tracer.poll() is None and (tracer.kill(), tracer.wait()))
        said = [b""]

        def attached():  # "Process N attached with K threads"
            ready, _, _ = select.select([tracer.stderr], [], [], 0.05)
            if ready:
                said[0] += os.read(tracer.stderr.fileno(), 65536)
            return b"attached" in said[0]
        self.assertTrue(wait_until(attached, 20), said[0])
        plains = [self.shared.plain(b"Dur%02d" % i, 100 + i, b"DE", PLATFORM, 1) for i in range(10)]
        for c in encrypt([(self.shared.key, p) for p in plains]):
            self.assertEqual(get(h.port, upload_path(c))[2], b"OK+")
        tracer.send_signal(signal.SIGINT)
        tracer.wait(20)
        events = []  # (start, end, kind) in the order they began
        pending = {}
        with open(trace, encoding="latin-1") as f:
            for line in f:
                m = re.match(r"(\d+) +([\d.]+) (<\.\.\. )?(\w+)(.*)", line)
                if not m:
                    continue
                pid, stamp, resumed, call, rest = m.groups()
                stamp = float(stamp)
                if resumed:
                    start, head = pending.pop((pid, call), (stamp, ""))
                    rest = head + rest
                elif rest.endswith("<unfinished ...>"):
                    pending[(pid, call)] = (stamp, rest)
                    continue
                else:
                    start = stamp
                took = re.search(r"<([\d.]+)>\s*$", rest)
                end = start + float(took.group(1)) if took else stamp
                if call in ("pwrite64", "write") and "-wal>" in rest.split(",")[0]:
                    events.append((start, end, "log write"))
                elif call in ("fdatasync", "fsync") and "-wal>" in rest:
                    events.append((start, end, "log sync"))
                elif call in ("send", "sendto", "sendmsg", "writev", "write") and "OK+" in rest:
                    events.append((start, end, "answer"))
        events.sort()
        answers = [e for e in events if e[2] == "answer"]
        self.assertEqual(len(answers), 10, events)
        previous = 0.0
        for answer in answers:
            writes = [e for e in events if previous <= e[0] < answer[0] and e[2] == "log write"]
            self.assertTrue(writes, "no commit before the answer at %f" % answer[0])
            last_write = max(e[1] for e in writes)
            syncs = [e for e in events if e[2] == "log sync" and e[0] >= last_write and e[1] <= answer[0]]
            self.assertTrue(syncs, "answer at %f before its log was synced: %r" % (
                answer[0], [e for e in events if previous <= e[0] <= answer[1]]))
            previous = answer[1]


if __name__ == "__main__":
    unittest.main(argv=ARGV, verbosity=2)
