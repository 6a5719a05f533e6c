"""The game's own hiscore client against the real quarx-hiscored, fake-free:
TalkToService, TransferTable (internet source) and LookUpCountry from
quarx_game, over the runtime's sockets, to the service on 127.0.0.1 on a
temporary SQLite file or a throw-away PostgreSQL cluster.

    test_game_client.py --store sqlite|postgresql --service BIN --client BIN --config CONF

The client reads the "server" keys from the OPTIONS.INI of its HOME, so each
test writes them: "host" for the direct way, "proxy" and "port" for the way
through a proxy (the service takes the absolute form a proxy forwards).
Expected tables are worked out by hand from the uploads: best score first,
names cleaned and cut by the service, an empty country stored as "--", and
the game's empty rows ("-----", 0, the client's country and platform) after
them up to 25.

It also prints, as figures, the wall time of one upload and one fetch as the
game waits for them (median of several); nothing is asserted about speed.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import unittest

from hiscored_harness import Hiscored, StoreUnderTest, get, start_cluster_for, take_paths

ARGV, STORE = take_paths(sys.argv)
CLIENT = None
if "--client" in ARGV:
    at = ARGV.index("--client")
    CLIENT = ARGV[at + 1]
    del ARGV[at:at + 2]
CLUSTER = None
PLATFORM = "Linux (DESKTOP)"
UNABLE = "message {{unabletouploaddata}}"


def setUpModule():
    global CLUSTER
    CLUSTER = start_cluster_for(STORE)


def tearDownModule():
    if CLUSTER:
        CLUSTER.destroy()


def empty_rows(count, country):
    return [("-----", 0, country, PLATFORM)] * count


def table(rows, country):
    """The 25 rows the game shows: the service's rows, then empty ones."""
    return list(rows) + empty_rows(25 - len(rows), country)


class GameClientCase(unittest.TestCase):
    """A fresh store and service per test; a fresh HOME per client run."""

    def setUp(self):
        self.store = StoreUnderTest(STORE, CLUSTER)
        self.addCleanup(self.store.cleanup)
        self.service = Hiscored(self.store.new(),
                                ["--upload_limit=100000", "--fetch_cache_ms=0",
                                 "--fallback_country=GB"], workdir=self.store.dir)
        self.service.start()
        self.addCleanup(self.service.kill)
        self.addCleanup(lambda: sys.stderr.write(self.service.log()) if self._failed() else None)

    def _failed(self):
        outcome = getattr(self, "_outcome", None)
        result = getattr(outcome, "result", None)
        if result is None:
            return False
        return any(test is self for test, _ in result.failures + result.errors)

    def home(self, server_keys):
        """A HOME whose OPTIONS.INI holds the given "server" keys."""
        home = tempfile.mkdtemp(prefix="quarx-client-")
        self.addCleanup(shutil.rmtree, home, True)
        folder = os.path.join(home, ".vexel", "quarx")
        os.makedirs(folder)
        with open(os.path.join(folder, "OPTIONS.INI"), "wb") as f:
            f.write(b"[server]\r\n" + "".join("%s=%s\r\n" % kv for kv in server_keys).encode())
        return home

    def direct(self):
        return self.home([("host", "127.0.0.1:%d" % self.service.port)])

    def via_proxy(self):
        # No "host": the absolute form names the built-in service host, and
        # the service serves its own paths whatever the authority says.
        return self.home([("proxy", "127.0.0.1"), ("port", str(self.service.port))])

    def run_client(self, home, commands, timeout=120):
        env = dict(os.environ, HOME=home, TMPDIR=home, LANG="fr_FR.UTF-8", DISPLAY="")
        script = "".join(c + "\n" for c in commands).encode("latin-1")
        done = subprocess.run([CLIENT], input=script, stdout=subprocess.PIPE, env=env,
                              timeout=timeout, check=True)
        return done.stdout.decode("latin-1").splitlines()

    @staticmethod
    def rows(lines):
        """The fetched tables in the client's output, in order."""
        tables, current = [], []
        for line in lines:
            if line.startswith("row "):
                name, score, country, platform = line[4:].split("\t")
                current.append((name, int(score), country, platform))
            elif line == "end":
                tables.append(current)
                current = []
        return tables

    def uploads(self, uploads):
        """Commands for (table, score, name, country) uploads."""
        out = []
        for t, score, name, country in uploads:
            out += ["country-code " + country, "send %d %d %s" % (t, score, name)]
        return out

    def test_uploads_to_all_three_tables_come_back_directly(self):
        uploads = [(0, 300, "Ann", "DE"), (0, 500, "Bob", "US"), (0, 120, "A,B|C", "FR"),
                   (1, 120, "Alpha", "DE"), (1, 90, "Beta", "US"), (1, 95, "J\xf6rg", ""),
                   (2, 7, "Zed", "GB"), (2, 7, "Yve", "SE")]
        out = self.run_client(self.direct(), self.uploads(uploads) + [
            "country-code NL", "fetch 0", "fetch 1", "fetch 2", "country 1", "country 0"])
        self.assertEqual([l for l in out if l.startswith("send")], ["send 1"] * len(uploads))
        self.assertNotIn(UNABLE, out)
        self.assertEqual(self.rows(out), [
            table([("Bob", 500, "US", PLATFORM), ("Ann", 300, "DE", PLATFORM),
                   ("A B C", 120, "FR", PLATFORM)], "NL"),
            table([("Alpha", 120, "DE", PLATFORM), ("J\xf6rg", 95, "--", PLATFORM),
                   ("Beta", 90, "US", PLATFORM)], "NL"),
            # Equal scores in the order the service accepted them.
            table([("Zed", 7, "GB", PLATFORM), ("Yve", 7, "SE", PLATFORM)], "NL"),
        ])
        # From 127.0.0.1 the service answers its fallback; not reachable asks
        # nothing and keeps the locale's code.
        self.assertEqual([l for l in out if l.startswith("country")],
                         ["country GB", "country FR"])
        # The public JSON API shows the game's uploads as the game fetched them.
        fetched = self.rows(out)
        for t in range(3):
            status, _, body = get(self.service.port, b"/api/v1/tables/%d" % t)
            self.assertEqual(status, 200)
            api = [(r["name"], r["score"], r["country"], r["platform"])
                   for r in json.loads(body.decode("utf-8"))["rows"]]
            self.assertEqual(api, [r for r in fetched[t] if r[0] != "-----"])

    def test_a_full_table_is_the_best_25(self):
        uploads = [(1, 1000 + i, "n%d" % i, "DE") for i in range(27)]
        out = self.run_client(self.direct(), self.uploads(uploads) + ["fetch 1"])
        self.assertEqual([l for l in out if l.startswith("send")], ["send 1"] * 27)
        self.assertEqual(self.rows(out), [
            [("n%d" % i, 1000 + i, "DE", PLATFORM) for i in range(26, 1, -1)]])

    def test_uploads_and_fetches_through_the_proxy_keys(self):
        uploads = [(2, 40, "Prox", "SE"), (0, 12, "Pia", "DK"), (1, 33, "Pit", "NO")]
        out = self.run_client(self.via_proxy(), self.uploads(uploads) + [
            "country-code NL", "fetch 2", "fetch 0", "fetch 1", "country 0"])
        self.assertEqual([l for l in out if l.startswith("send")], ["send 1"] * 3)
        self.assertEqual(self.rows(out), [
            table([("Prox", 40, "SE", PLATFORM)], "NL"),
            table([("Pia", 12, "DK", PLATFORM)], "NL"),
            table([("Pit", 33, "NO", PLATFORM)], "NL"),
        ])
        self.assertIn("country FR", out)
        # The same rows are there for a player without a proxy.
        out = self.run_client(self.direct(), ["country-code NL", "fetch 2"])
        self.assertEqual(self.rows(out), [table([("Prox", 40, "SE", PLATFORM)], "NL")])

    def test_a_rejected_upload_shows_the_message(self):
        # A score above the service's cap and a table it does not have are
        # refused; the game shows its message once each and stores nothing.
        out = self.run_client(self.direct(), [
            "country-code DE", "send 1 1000000 Over", "send 3 10 Tab", "send 1 999999 Max",
            "fetch 1"])
        self.assertEqual([l for l in out if not l.startswith("row")],
                         [UNABLE, "send 0", UNABLE, "send 0", "send 1", "end"])
        self.assertEqual(self.rows(out), [table([("Max", 999999, "DE", PLATFORM)], "DE")])
        # With the service gone the upload fails the same way and the fetch is empty.
        self.service.stop()
        out = self.run_client(self.direct(), ["country-code DE", "send 1 5 Gone", "fetch 1"])
        self.assertEqual([l for l in out if not l.startswith("row")], [UNABLE, "send 0", "end"])
        self.assertEqual(self.rows(out), [empty_rows(25, "DE")])

    def test_figures_upload_and_fetch_as_the_game_waits(self):
        uploads, fetches = 25, 9
        commands = ["country-code DE"]
        commands += ["time-send 0 %d Fig%d" % (100 + i, i) for i in range(uploads)]
        commands += ["time-fetch 0" for _ in range(fetches)]
        out = self.run_client(self.direct(), commands)
        times = [float(l.split()[1]) for l in out if l.startswith("ms ")]
        self.assertEqual(len(times), uploads + fetches)
        self.assertTrue(all(t >= 0 for t in times[:uploads]),
                        "every timed upload must be confirmed")
        fetched = [l.split()[2] for l in [l for l in out if l.startswith("ms ")][uploads:]]
        self.assertEqual(fetched, ["25"] * fetches)
        sys.stderr.write("figure (%s): TalkToService upload median %.2f ms (of %d), fetch of "
                         "the full 25-row table median %.2f ms (of %d)\n"
                         % (STORE, statistics.median(times[:uploads]), uploads,
                            statistics.median(times[uploads:]), fetches))

if __name__ == "__main__":
    if not CLIENT:
        sys.exit("test_game_client.py: --client BIN is needed")
    unittest.main(argv=ARGV, verbosity=2)
