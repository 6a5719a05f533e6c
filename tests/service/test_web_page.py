"""The public tables page and the JSON API of the real quarx-hiscored on
127.0.0.1, read over raw HTTP and in Debian's headless Chromium.

    test_web_page.py --store sqlite|postgresql --service BIN --upload-tool BIN --config CONF

The expected tables are worked out by hand from the seeded uploads: highest
score first, names as the game shows them (five Latin-1 bytes), the country's
name from the game's country table, a neutral flag for a code it does not
have. Screenshots of the page at 1280 x 800 and 390 x 844 go to the build
folder (beside CONF).
"""
import json
import os
import re
import struct
import sys
import unittest

from headless_browser import Browser
from hiscored_harness import (Hiscored, Paths, PgCluster, Shared, StoreUnderTest, encrypt, fetch_path,
                              get, read_config, take_paths, upload_path)

ARGV, STORE = take_paths(sys.argv)
CLUSTER = None
BROWSER = None
PC = b"Linux (DESKTOP)"

# (table, name as the game sends it in Latin-1, score, country, platform)
SEED = [
    (1, b"Alpha", 9120, b"DE", PC),
    (1, b"<&\"'>", 8800, b"FR", b"Linux & <BSD>"),
    (1, b"Bj\xf6rn", 7350, b"SE", b"Windows"),
    (1, b"Zed", 5000, b"XX", PC),
    (1, b"Mika", 4200, b"FI", PC),
    (1, b"Ana", 3900, b"BR", PC),
    (0, b"Lena", 12040, b"AT", PC),
    (0, b"Kai", 15300, b"JP", PC),
    (0, b"Omar", 9990, b"EG", b"Windows"),
    (2, b"Noor", 2400, b"NL", PC),
    (2, b"Eve", 1800, b"GB", b"Windows"),
    (2, b"Sam", 2100, b"US", PC),
]

# What each table shows: rank, name, score, country name, platform.
EXPECTED = {
    0: [["1", "Kai", "15300", "Japan", "Linux (DESKTOP)"],
        ["2", "Lena", "12040", "\u00d6sterreich", "Linux (DESKTOP)"],
        ["3", "Omar", "9990", "Egypt", "Windows"]],
    1: [["1", "Alpha", "9120", "Bundesrepublik Deutschland", "Linux (DESKTOP)"],
        ["2", "<&\"'>", "8800", "France", "Linux & <BSD>"],
        ["3", "Bj\u00f6rn", "7350", "Sverige", "Windows"],
        ["4", "Zed", "5000", "Unknown", "Linux (DESKTOP)"],
        ["5", "Mika", "4200", "Suomi", "Linux (DESKTOP)"],
        ["6", "Ana", "3900", "Brasil", "Linux (DESKTOP)"]],
    2: [["1", "Noor", "2400", "Nederland", "Linux (DESKTOP)"],
        ["2", "Sam", "2100", "United States", "Linux (DESKTOP)"],
        ["3", "Eve", "1800", "United Kingdom", "Windows"]],
}
CAPTIONS = ["League", "Single game", "First to three wins"]
PUBLIC = "https://hiscores.example.net"


def setUpModule():
    global CLUSTER, BROWSER
    if STORE == "postgresql":
        CLUSTER = PgCluster()
        try:
            CLUSTER.init().start()
        except Exception:
            CLUSTER.destroy()
            raise
    BROWSER = Browser().open_page()


def tearDownModule():
    if BROWSER:
        BROWSER.close()
    if CLUSTER:
        CLUSTER.destroy()


def header(headers, name):
    values = [v for k, v in headers if k == name]
    return values[0] if len(values) == 1 else values or None


def png_size(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", data[:8]
    return struct.unpack(">II", data[16:24])


def get11(port, path, extra=b"", method=b"GET"):
    """A browser's HTTP/1.1 request, closing after the reply."""
    return get(port, path, extra_headers=extra + b"Connection: close\r\n", version=b"HTTP/1.1",
               method=method)


def upload_all(port, shared, rows):
    ciphers = encrypt([(shared.key, shared.plain(name, score, country, platform, table))
                       for table, name, score, country, platform in rows])
    for cipher in ciphers:
        status, _, body = get(port, upload_path(cipher))
        assert (status, body) == (200, b"OK+"), (status, body)


def fetch_rows(port, table):
    """The game's fetch reply of `table` as JSON-like rows, in UTF-8."""
    status, _, body = get(port, fetch_path(table))
    assert status == 200, status
    rows = []
    for piece in body.decode("latin-1").split("|") if body else []:
        rank, name, score, country, platform = piece.split(",")
        rows.append({"rank": int(rank), "name": name, "score": int(score), "country": country,
                     "platform": platform})
    return rows


class Served(unittest.TestCase):
    """One service with the seeded tables for the whole class."""

    @classmethod
    def setUpClass(cls):
        cls.shared = Shared()
        cls.store = StoreUnderTest(STORE, CLUSTER)
        # A trailing slash, as an operator may well write it.
        cls.service = Hiscored(cls.store.new(), ["--upload_limit=100000", "--public_url=" + PUBLIC + "/"],
                               workdir=cls.store.dir)
        cls.service.start()
        cls.port = cls.service.port
        cls.base = "http://127.0.0.1:%d" % cls.port
        upload_all(cls.port, cls.shared, SEED)

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        cls.store.cleanup()

    def page(self, path=b"/", extra=b"", method=b"GET"):
        return get11(self.port, path, extra, method)


class OverHttp(Served):
    def test_page_headers_and_conditional_requests(self):
        for path, kind in ((b"/", "text/html; charset=utf-8"),
                           (b"/tables/series", "text/html; charset=utf-8"),
                           (b"/api/v1/tables/1", "application/json; charset=utf-8")):
            with self.subTest(path=path):
                status, headers, body = self.page(path)
                self.assertEqual(status, 200)
                self.assertEqual(header(headers, "content-type"), kind)
                self.assertEqual(header(headers, "content-security-policy"), "default-src 'self'")
                self.assertEqual(header(headers, "x-content-type-options"), "nosniff")
                etag, modified = header(headers, "etag"), header(headers, "last-modified")
                self.assertRegex(etag, r'^"[^"]+"$')
                self.assertRegex(modified, r"^\w{3}, \d\d \w{3} \d{4} \d\d:\d\d:\d\d GMT$")
                # nothing new: 304 without a body, by tag (also weak or in a list) or by date
                for extra in (b"If-None-Match: " + etag.encode() + b"\r\n",
                              b'If-None-Match: "other", W/' + etag.encode() + b"\r\n",
                              b"If-Modified-Since: " + modified.encode() + b"\r\n"):
                    status2, headers2, body2 = self.page(path, extra)
                    self.assertEqual((status2, body2), (304, b""), extra)
                    self.assertEqual(header(headers2, "etag"), etag)
                # a stale tag or an older date: the whole body again
                for extra in (b'If-None-Match: "stale"\r\n',
                              b"If-Modified-Since: Sat, 01 Jan 2000 00:00:00 GMT\r\n"):
                    self.assertEqual(self.page(path, extra)[::2], (200, body), extra)
                # HEAD: the headers of GET, no body
                status3, headers3, body3 = self.page(path, method=b"HEAD")
                self.assertEqual((status3, body3, header(headers3, "etag")), (200, b"", etag))

    def test_names_platforms_and_countries_are_escaped(self):
        body = self.page(b"/")[2].decode("utf-8")
        self.assertNotIn("<&\"'>", body)
        self.assertNotIn("<BSD>", body)
        self.assertIn("&lt;&amp;&quot;&#39;&gt;", body)
        self.assertIn("Linux &amp; &lt;BSD&gt;", body)
        self.assertIn("Bj\u00f6rn", body)  # Latin-1 from the game, UTF-8 on the page
        for tag in ('<html lang="en">', "<title>Quarx internet hiscores</title>",
                    '<meta name="description"', '<meta property="og:title"',
                    '<meta property="og:description"', '<meta property="og:type"'):
            self.assertIn(tag, body)

    def test_api_matches_the_fetch_reply_of_each_table(self):
        for table in range(3):
            with self.subTest(table=table):
                status, headers, body = self.page(b"/api/v1/tables/%d" % table)
                self.assertEqual(status, 200)
                parsed = json.loads(body.decode("utf-8"))
                self.assertEqual(parsed, {"table": table, "rows": fetch_rows(self.port, table)})
                shown = [[str(r["rank"]), r["name"], str(r["score"])] for r in parsed["rows"]]
                self.assertEqual(shown, [row[:3] for row in EXPECTED[table]])
        status, headers, body = self.page(b"/api/v1/health")
        self.assertEqual((status, json.loads(body)), (200, {"status": "ok"}))

    def test_sharing_card_links_and_picture(self):
        def meta(body, prop):
            found = re.findall(r'<meta property="%s" content="([^"]*)">' % re.escape(prop), body.decode())
            return found[0] if len(found) == 1 else found

        for path, url in ((b"/", PUBLIC + "/"), (b"/tables/series", PUBLIC + "/tables/series")):
            with self.subTest(path=path):
                body = self.page(path)[2]
                self.assertEqual(meta(body, "og:url"), url)
                self.assertEqual(meta(body, "og:image"), PUBLIC + "/og-image.png")
                self.assertEqual((meta(body, "og:image:width"), meta(body, "og:image:height")),
                                 ("1200", "630"))
        status, headers, card = self.page(b"/og-image.png")
        self.assertEqual((status, header(headers, "content-type")), (200, "image/png"))
        self.assertEqual(png_size(card), (1200, 630))
        self.assertEqual(self.page(b"/og-image.png", b"If-None-Match: " +
                                   header(headers, "etag").encode() + b"\r\n")[0], 304)
        # Without public_url the page names no absolute address at all.
        store = StoreUnderTest(STORE, CLUSTER)
        self.addCleanup(store.cleanup)
        plain = Hiscored(store.new(), [], workdir=store.dir).start()
        self.addCleanup(plain.stop)
        body = get11(plain.port, b"/")[2]
        self.assertIn(b'property="og:title"', body)
        self.assertNotIn(b"og:url", body)
        self.assertNotIn(b"og:image", body)
        self.assertNotIn(b"https://", body)
        # An address that would not be a safe attribute, or no http(s) at all, is refused at start.
        for bad in ("ftp://hiscores.example.net", "https://x\"onload=\"y", "https://a b", "https://",
                    "https://host/?q=1"):
            with self.subTest(public_url=bad):
                refused = Hiscored(store.location, ["--public_url=" + bad], workdir=store.dir)
                refused.start(expect_listen=False)
                self.assertEqual(refused.wait(20), 1)
                self.assertIn("public_url", refused.log())
                refused.stop()

    def test_flags_stylesheet_and_unknown_paths(self):
        flags_dir = read_config(Paths.config)["flags_dir"]
        with open(os.path.join(flags_dir, "DE.png"), "rb") as f:
            germany = f.read()
        status, headers, body = self.page(b"/flags/DE.png")
        self.assertEqual((status, header(headers, "content-type"), body), (200, "image/png", germany))
        neutral = self.page(b"/flags/XX.png")[2]
        self.assertEqual(png_size(neutral), png_size(germany))  # same size as the game's flags
        self.assertNotEqual(neutral, germany)
        self.assertEqual(self.page(b"/flags/--.png")[2], neutral)
        status, headers, _ = self.page(b"/tables.css")
        self.assertEqual((status, header(headers, "content-type")), (200, "text/css; charset=utf-8"))
        cases = [(b"/flags/de.png", 404), (b"/flags/../quarx-hiscored.conf", 404),
                 (b"/flags/DEU.png", 404), (b"/tables/", 404), (b"/tables/cup", 404),
                 (b"/api/v1/tables/3", 404), (b"/api/v1/tables/01", 404), (b"/api/v2/tables/1", 404)]
        for path, expected in cases:
            with self.subTest(path=path):
                status, headers, body = self.page(path)
                self.assertEqual(status, expected)
                if path.startswith(b"/api/v1/"):
                    self.assertIn("error", json.loads(body))
        # only GET and HEAD
        self.assertEqual(self.page(b"/", method=b"POST")[0], 405)


class InBrowser(Served):
    """The page as Chromium shows it."""

    def shot(self, name):
        folder = os.path.dirname(os.path.abspath(Paths.config))
        path = os.path.join(folder, "web-page-%s-%s.png" % (STORE, name))
        BROWSER.screenshot(path)
        with open(path, "rb") as f:
            self.assertEqual(png_size(f.read()), tuple(int(v) for v in name.split("x")))

    def load(self, path, width, height, mobile=False):
        BROWSER.viewport(width, height, mobile)
        since = BROWSER.navigate(self.base + path)
        return since

    def check_clean(self, since):
        requests = [p["request"]["url"] for p in BROWSER.page_events("Network.requestWillBeSent", since)]
        self.assertTrue(requests)
        outside = [u for u in requests if not u.startswith(self.base + "/")]
        self.assertEqual(outside, [])
        errors = [p["entry"] for p in BROWSER.page_events("Log.entryAdded", since)
                  if p["entry"]["level"] == "error"]
        errors += [p for p in BROWSER.page_events("Runtime.consoleAPICalled", since)
                   if p["type"] == "error"]
        errors += BROWSER.page_events("Runtime.exceptionThrown", since)
        self.assertEqual(errors, [])

    def dom(self):
        return BROWSER.evaluate("""(() => {
          const tables = [...document.querySelectorAll('table')].map(t => ({
            caption: t.caption ? t.caption.textContent.trim() : null,
            rows: [...t.tBodies[0].rows].filter(r => !r.classList.contains('empty')).map(r =>
              [...r.cells].map(c => c.textContent.trim())),
            flags: [...t.querySelectorAll('img')].map(i => ({
              src: new URL(i.src).pathname, ok: i.complete && i.naturalWidth > 0 && i.naturalHeight > 0})),
          }));
          const boards = [...document.querySelectorAll('section.board')].map(b => {
            const r = b.getBoundingClientRect();
            return {left: Math.round(r.left), top: Math.round(r.top), right: Math.round(r.right)};
          });
          return {tables, boards, lang: document.documentElement.lang, title: document.title,
                  injected: document.querySelectorAll('b, bsd').length,
                  scrollWidth: document.documentElement.scrollWidth,
                  background: getComputedStyle(document.body).backgroundColor};
        })()""")

    def check_tables(self, dom):
        self.assertEqual([t["caption"] for t in dom["tables"]], CAPTIONS)
        self.assertEqual([t["rows"] for t in dom["tables"]], [EXPECTED[0], EXPECTED[1], EXPECTED[2]])
        flags = [f for t in dom["tables"] for f in t["flags"]]
        self.assertEqual(len(flags), 12)
        self.assertTrue(all(f["ok"] for f in flags), flags)
        self.assertIn("/flags/DE.png", [f["src"] for f in flags])
        self.assertEqual(dom["injected"], 0)
        self.assertEqual(dom["lang"], "en")
        self.assertEqual(dom["title"], "Quarx internet hiscores")
        self.assertEqual(dom["background"], "rgb(11, 14, 26)")  # the stylesheet applied

    def test_wide_and_narrow_screens(self):
        since = self.load("/", 1280, 800)
        dom = self.dom()
        self.check_tables(dom)
        self.check_clean(since)
        self.assertLessEqual(dom["scrollWidth"], 1280)
        # side by side on a wide screen
        self.assertEqual(dom["boards"][0]["top"], dom["boards"][1]["top"])
        self.shot("1280x800")

        since = self.load("/", 390, 844, mobile=True)
        dom = self.dom()
        self.check_tables(dom)
        self.check_clean(since)
        self.assertLessEqual(dom["scrollWidth"], 390)
        # one column on a phone
        boards = dom["boards"]
        self.assertEqual(len({b["left"] for b in boards}), 1, boards)
        self.assertTrue(boards[0]["top"] < boards[1]["top"] < boards[2]["top"], boards)
        self.assertTrue(all(b["right"] <= 390 for b in boards), boards)
        self.shot("390x844")

    def test_one_table_page(self):
        since = self.load("/tables/single", 1280, 800)
        dom = self.dom()
        self.assertEqual([t["caption"] for t in dom["tables"]], ["Single game"])
        self.assertEqual(dom["tables"][0]["rows"], EXPECTED[1])
        self.check_clean(since)

    def test_api_in_the_browser_matches_the_fetch_reply(self):
        for table in range(3):
            self.load("/api/v1/tables/%d" % table, 1280, 800)
            parsed = BROWSER.evaluate("JSON.parse(document.body.innerText)")
            self.assertEqual(parsed, {"table": table, "rows": fetch_rows(self.port, table)})


class ReloadAndUpload(unittest.TestCase):
    """A reload that finds nothing new is a 304; an upload changes the page."""

    def setUp(self):
        self.shared = Shared()
        self.store = StoreUnderTest(STORE, CLUSTER)
        self.addCleanup(self.store.cleanup)
        self.service = Hiscored(self.store.new(), ["--upload_limit=100000"], workdir=self.store.dir)
        self.service.start()
        self.addCleanup(self.service.stop)
        self.base = "http://127.0.0.1:%d" % self.service.port
        upload_all(self.service.port, self.shared, SEED[:2])

    def document_status(self, since):
        """The status the service sent for the page's own request."""
        ids = [p["requestId"] for p in BROWSER.page_events("Network.requestWillBeSent", since)
               if p.get("type") == "Document"]
        self.assertEqual(len(ids), 1)
        extra = BROWSER.wait_event("Network.responseReceivedExtraInfo", since,
                                   lambda p: p["requestId"] == ids[0])
        return extra["statusCode"]

    def names(self):
        return BROWSER.evaluate(
            "[...document.querySelectorAll('#single tbody td.name')].map(c => c.textContent)")

    def test_reload_is_304_and_an_upload_changes_the_page(self):
        BROWSER.viewport(1280, 800)
        BROWSER.navigate(self.base + "/")
        self.assertEqual(self.names(), ["Alpha", "<&\"'>"])
        headers = get11(self.service.port, b"/")[1]
        etag, modified = header(headers, "etag"), header(headers, "last-modified")

        since = BROWSER.reload()
        self.assertEqual(self.document_status(since), 304)
        self.assertEqual(self.names(), ["Alpha", "<&\"'>"])

        upload_all(self.service.port, self.shared, [(1, b"Neo", 9500, b"CA", PC)])
        status, headers, _ = get11(self.service.port, b"/",
                                   b"If-None-Match: " + etag.encode() + b"\r\n")
        self.assertEqual(status, 200)
        self.assertNotEqual(header(headers, "etag"), etag)
        # asked by date alone, even within the second of the first answer
        status, _, _ = get11(self.service.port, b"/", b"If-Modified-Since: " + modified.encode() + b"\r\n")
        self.assertEqual(status, 200)
        since = BROWSER.reload()
        self.assertEqual(self.document_status(since), 200)
        self.assertEqual(self.names(), ["Neo", "Alpha", "<&\"'>"])


if __name__ == "__main__":
    unittest.main(argv=ARGV, verbosity=2)
