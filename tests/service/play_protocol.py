"""Online play against the real quarx-hiscored on 127.0.0.1: rooms, seats,
moves refereed by the rules, long-polls, the turn limit, dropped seats, a
restart in mid-match, limits, and (on PostgreSQL) two instances sharing a room.

    play_protocol.py --store sqlite|postgresql --service BIN --upload-tool BIN --config CONF
                     --engine BIN --replay BIN

The board is 11 x 7; a corner cell holds one ball, so a second ball dropped
there explodes it. Expected answers are worked out from those rules by hand;
whole games played by the engine are checked against quarx-replay, which
reads the stored record with the rules on its own.
"""
import http.client
import json
import os
import signal
import subprocess
import sys
import threading
import time
import unittest

from hiscored_harness import (Hiscored, StoreUnderTest, fetch_path, get, start_cluster_for, take_paths,
                              wait_until)


def take_tools(argv):
    rest, tools = [], {}
    it = iter(argv)
    for arg in it:
        if arg in ("--engine", "--replay"):
            tools[arg[2:]] = next(it)
        else:
            rest.append(arg)
    return rest, tools


ARGV, TOOLS = take_tools(sys.argv)
ARGV, STORE = take_paths(ARGV)
CLUSTER = None


def setUpModule():
    global CLUSTER
    CLUSTER = start_cluster_for(STORE)


def tearDownModule():
    if CLUSTER:
        CLUSTER.destroy()


def call(port, method, path, body=None, raw=None, timeout=40):
    """One request; (status, parsed JSON body or None)."""
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
        headers = {"Content-Type": "application/json"} if data is not None else {}
        c.request(method, path, body=data, headers=headers)
        r = c.getresponse()
        text = r.read()
        try:
            return r.status, json.loads(text) if text else None
        except ValueError:
            return r.status, text
    finally:
        c.close()


class Client:
    """One seat's view of a room."""

    def __init__(self, port, code, token, seat):
        self.port, self.code, self.token, self.seat = port, code, token, seat

    def move(self, number, move, token=None):
        return call(self.port, "POST", "/play/v1/rooms/%s/moves" % self.code,
                    {"token": token or self.token, "number": number, "move": move})

    def poll(self, after, version=None, timeout=40):
        path = "/play/v1/rooms/%s/moves?after=%d&token=%s" % (self.code, after, self.token)
        if version is not None:
            path += "&version=%d" % version
        return call(self.port, "GET", path, timeout=timeout)

    def state(self):
        status, body = self.poll(-1, version=0)
        assert status == 200, (status, body)
        return body


def create(port, seats=2, name="Ann", **settings):
    body = {"seats": seats, "system": "original", "weapons": True, "kind": "single",
            "public": True, "name": name}
    body.update(settings)
    status, reply = call(port, "POST", "/play/v1/rooms", body)
    assert status == 200, (status, reply)
    return Client(port, reply["code"], reply["token"], reply["seat"])


def join(port, code, name="Bob"):
    status, reply = call(port, "POST", "/play/v1/rooms/%s/join" % code, {"name": name})
    assert status == 200, (status, reply)
    return Client(port, code, reply["token"], reply["seat"])


def start(creator, computers=()):
    status, reply = call(creator.port, "POST", "/play/v1/rooms/%s/start" % creator.code,
                         {"token": creator.token,
                          "computers": [{"seat": s, "level": l} for s, l in computers]})
    assert status == 200, (status, reply)
    return reply["next"]


class Engine:
    """quarx-engine following one room's list, to choose a person's moves."""

    def __init__(self, players, system="original", weapons=True):
        self.proc = subprocess.Popen([TOOLS["engine"]], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        for line in ("players %d" % players, "system " + system,
                     "weapons " + ("on" if weapons else "off")):
            assert self.ask(line) == "ok"
        self.game = -1

    def ask(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        return self.proc.stdout.readline().strip()

    def begin(self, game, first_index):
        if game != self.game:
            self.game = game
            assert self.ask("game %d" % first_index) == "ok"

    def follow(self, entry, first_index):
        self.begin(entry["game"], first_index)
        answer = self.ask(entry["move"])
        assert answer.startswith("ok"), (entry, answer)

    def choose(self):
        answer = self.ask("go level 1")
        assert answer.startswith("move "), answer
        return answer[5:]

    def close(self):
        self.ask("quit")
        self.proc.wait(timeout=10)
        self.proc.stdin.close()
        self.proc.stdout.close()


class PlayCase(unittest.TestCase):
    """A fresh store for each test; servers it starts are stopped afterwards."""

    def setUp(self):
        self.store = StoreUnderTest(STORE, CLUSTER)
        self.addCleanup(self.store.cleanup)
        self.location = self.store.new()
        self.services = []

    def serve(self, *extra, location=None):
        h = Hiscored(location or self.location, ["--play_poll_s=20", "--fetch_cache_ms=0"] +
                     list(extra), workdir=self.store.dir)
        h.start()
        self.services.append(h)
        self.addCleanup(h.kill)
        self.addCleanup(lambda: sys.stderr.write(h.log()) if self._failed() else None)
        return h

    def _failed(self):
        outcome = getattr(self, "_outcome", None)
        errors = getattr(outcome, "errors", None) or []
        result = getattr(outcome, "result", None)
        if result is not None:
            errors = list(errors) + [e for e in result.errors + result.failures if e[0] is self]
        return any(e[1] for e in errors)

    def pair(self, port, **settings):
        """A started two-seat room: (first mover, other)."""
        a = create(port, **settings)
        b = join(port, a.code)
        first = start(a)
        return (a, b) if first == a.seat else (b, a)


class Lobby(PlayCase):
    def test_create_join_list_start_and_refusals(self):
        port = self.serve().port
        a = create(port, seats=3, name="Ann")
        self.assertEqual(a.seat, 1)
        self.assertEqual(len(a.code), 6)
        self.assertTrue(set(a.code) <= set("ABCDEFGHJKMNPQRSTUVWXYZ"), a.code)
        self.assertEqual(len(a.token), 32)
        hidden = create(port, name="Hid", public=False)
        status, listed = call(port, "GET", "/play/v1/rooms?open=1")
        self.assertEqual(status, 200)
        codes = [r["code"] for r in listed["rooms"]]
        self.assertIn(a.code, codes)
        self.assertNotIn(hidden.code, codes)
        b = join(port, a.code, "Bob")
        self.assertEqual(b.seat, 2)
        self.assertNotEqual(a.token, b.token)
        # Only the creator starts; nobody reads a token back.
        status, reply = call(port, "POST", "/play/v1/rooms/%s/start" % a.code, {"token": b.token})
        self.assertEqual((status, reply["error"]), (403, "only the room's creator starts the match"))
        room = a.state()
        self.assertNotIn(a.token, json.dumps(room))
        self.assertNotIn(b.token, json.dumps(room))
        self.assertEqual([(s["seat"], s["kind"]) for s in room["seats"]],
                         [(1, "human"), (2, "human"), (3, "empty")])
        self.assertEqual(room["state"], "waiting")

        # A lone creator cannot start; the room waits for a second seat.
        status, reply = call(port, "POST", "/play/v1/rooms/%s/start" % hidden.code,
                             {"token": hidden.token})
        self.assertEqual(status, 409)
        first = start(a, computers=[(3, 2)])
        self.assertIn(first, (1, 2, 3))
        status, listed = call(port, "GET", "/play/v1/rooms?open=1")
        self.assertNotIn(a.code, [r["code"] for r in listed["rooms"]])
        status, reply = call(port, "POST", "/play/v1/rooms/%s/join" % a.code, {"name": "Cid"})
        self.assertEqual(status, 409)

        bad = [
            ("POST", "/play/v1/rooms", {"seats": 5, "name": "Ann"}, 400),
            ("POST", "/play/v1/rooms", {"seats": 1, "name": "Ann"}, 400),
            ("POST", "/play/v1/rooms", {"seats": 2, "name": "Annabel"}, 400),
            ("POST", "/play/v1/rooms", {"seats": 2, "name": ""}, 400),
            ("POST", "/play/v1/rooms", {"seats": 2, "name": "Ann", "system": "hex"}, 400),
            ("POST", "/play/v1/rooms", {"seats": 2, "name": "Ann", "kind": "league"}, 400),
            ("POST", "/play/v1/rooms", {"seats": 2, "name": "Ann", "weapons": "yes"}, 400),
            ("POST", "/play/v1/rooms", {"seats": "2", "name": "Ann"}, 400),
            ("POST", "/play/v1/rooms/QQQQQQ/join", {"name": "Bob"}, 404),
            ("POST", "/play/v1/rooms/qqqqqq/join", {"name": "Bob"}, 404),
            ("POST", "/play/v1/rooms/%s/start" % hidden.code,
             {"token": hidden.token, "computers": [{"seat": 2, "level": 4}]}, 400),
            ("POST", "/play/v1/rooms/%s/start" % hidden.code,
             {"token": hidden.token, "computers": [{"seat": 3, "level": 1}]}, 400),
            ("GET", "/play/v1/rooms", None, 400),
            ("DELETE", "/play/v1/rooms", None, 405),
            ("GET", "/play/v1/nothing", None, 404),
        ]
        for method, path, body, expected in bad:
            status, reply = call(port, method, path, body)
            self.assertEqual(status, expected, (method, path, body, reply))
            self.assertIsInstance(reply.get("error"), str, (path, reply))
        nasty = (b"{", b"[1]", b'{"seats": 2, "seats": 3, "name": "A"}', b"\xff", b'{"a": "\x01"}',
                 b"[" * 2000, b'{"seats": ' + b"9" * 60 + b"}", b'{"name": "\xc0\xaf"}',
                 b'{"name": "\\ud800"}', b'{"a": 1} x', b"\x00" * 100)
        for raw in nasty:
            status, reply = call(port, "POST", "/play/v1/rooms", raw=raw)
            self.assertEqual(status, 400, raw)
            self.assertTrue(reply["error"].startswith("bad JSON"), (raw, reply))
        self.assertEqual(get(port, b"/health")[0], 200)

    def test_leave(self):
        port = self.serve().port
        a = create(port)
        b = join(port, a.code)
        status, _ = call(port, "POST", "/play/v1/rooms/%s/leave" % a.code, {"token": b.token})
        self.assertEqual(status, 200)
        self.assertEqual([s["kind"] for s in a.state()["seats"]], ["human", "empty"])
        c = join(port, a.code, "Cid")
        self.assertEqual(c.seat, 2)
        status, _ = call(port, "POST", "/play/v1/rooms/%s/leave" % a.code, {"token": "0" * 32})
        self.assertEqual(status, 403)
        # The creator leaving closes the room.
        status, _ = call(port, "POST", "/play/v1/rooms/%s/leave" % a.code, {"token": a.token})
        self.assertEqual(status, 200)
        self.assertEqual(c.state()["state"], "over")
        status, _ = call(port, "POST", "/play/v1/rooms/%s/join" % a.code, {"name": "Dan"})
        self.assertEqual(status, 409)
        # In a match a seat that leaves is out of the game at once: the
        # referee's "leave S" in the list; of two seats the other one wins,
        # and the stored record says so to quarx-replay.
        first, other = self.pair(port)
        status, _ = call(port, "POST", "/play/v1/rooms/%s/leave" % first.code, {"token": first.token})
        self.assertEqual(status, 200)
        room = wait_until(lambda: (lambda r: r if r["count"] == 1 else None)(other.state()), 5, 0.05)
        self.assertEqual([(m["seat"], m["move"]) for m in room["moves"]],
                         [(first.seat, "leave %d" % first.seat)])
        self.assertEqual([s["gone"] for s in room["seats"] if s["seat"] == first.seat], [True])
        self.assertEqual((room["state"], room["next"], room["winner"]), ("over", None, other.seat))
        self.assertEqual(first.move(1, "skip")[0], 409)
        self.assertEqual(other.move(1, "skip")[0], 409)
        query = "FROM play_records WHERE code = '%s'" % first.code
        if STORE == "sqlite":
            record = self.store.rows("SELECT record " + query)[0][0]
        else:
            record = self.store.cluster.psql("SELECT record " + query,
                                             self.store.db).rstrip("\n") + "\n"
        self.assertIn("\nleave %d\n" % first.seat, record)
        out = subprocess.run([TOOLS["replay"]], input=record.encode(), stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout.decode().strip().split("\n")[-1], "over %d" % other.seat)
        # A seat may not send the referee's word, for itself or another.
        a, b = self.pair(port)
        for token, seat in ((a.token, a.seat), (a.token, b.seat), (b.token, a.seat)):
            self.assertEqual(a.move(0, "leave %d" % seat, token=token)[0], 400)
        # When the last person leaves (only computers would be left), the
        # match ends without a winner.
        solo = create(port, name="Solo")
        start(solo, computers=[(2, 1)])
        status, _ = call(port, "POST", "/play/v1/rooms/%s/leave" % solo.code, {"token": solo.token})
        self.assertEqual(status, 200)
        room = solo.state()
        self.assertEqual((room["state"], room["next"], room["winner"]), ("over", None, None))


class Moves(PlayCase):
    def test_legal_and_refused_moves(self):
        port = self.serve().port
        first, other = self.pair(port)
        status, reply = other.move(0, "drop 5 3")
        self.assertEqual(status, 409, reply)
        self.assertTrue(reply["error"].startswith("not your turn"), reply)
        for token in ("0123456789abcdef" * 2, other.token.upper(), "x", other.token + "0"):
            status, reply = first.move(0, "drop 5 3", token=token)
            self.assertEqual((status, reply["error"]), (403, "wrong token"), token)
        for move, expected in (("drop 11 0", 422), ("drop 0 7", 422), ("drop 5", 400),
                               ("jump 1 1", 400), ("use 3 1 1", 400), ("use 0 4 4", 422)):
            status, reply = first.move(0, move)
            self.assertEqual(status, expected, (move, reply))
        status, reply = first.move(0, "drop 0 0")
        self.assertEqual((status, reply), (200, {"number": 0, "next": other.seat, "over": None}))
        # The same send again, or a late one: refused, never applied twice.
        status, reply = first.move(0, "drop 0 0")
        self.assertEqual(status, 409, reply)
        # The other seat's ball cannot go into the first seat's cell.
        status, reply = other.move(1, "drop 0 0")
        self.assertEqual(status, 422, reply)
        status, reply = other.move(1, "drop 10 6")
        self.assertEqual((status, reply), (200, {"number": 1, "next": first.seat, "over": None}))
        status, reply = first.move(5, "drop 3 3")
        self.assertEqual(status, 409, reply)
        # Two sends of one move at the same moment: one is taken.
        results = []
        threads = [threading.Thread(target=lambda: results.append(first.move(2, "drop 0 0")))
                   for _ in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(sorted(r[0] for r in results), [200, 409], results)
        # The second ball in the full corner exploded it: one ball each to
        # (1,0) and (0,1), both the first seat's. Points: 1 for the first
        # ball, 5 for the explosion, 1 for each ball landing in an empty cell.
        room = first.state()
        self.assertEqual([(m["number"], m["seat"], m["move"], m["game"]) for m in room["moves"]],
                         [(0, first.seat, "drop 0 0", 0), (1, other.seat, "drop 10 6", 0),
                          (2, first.seat, "drop 0 0", 0)])
        scores = {s["seat"]: s["score"] for s in room["seats"]}
        self.assertEqual(scores, {first.seat: 8, other.seat: 1})
        self.assertEqual(room["next"], other.seat)
        self.assertEqual(room["count"], 3)
        # Catching up after a lost connection: what came after the last seen.
        status, caught = other.poll(0)
        self.assertEqual([m["number"] for m in caught["moves"]], [1, 2])

    def test_long_poll(self):
        short = self.serve("--play_poll_s=2").port
        first, other = self.pair(short)
        # Nothing happens: the poll comes back empty once its time is up.
        began = time.monotonic()
        status, body = other.poll(-1)
        self.assertGreaterEqual(time.monotonic() - began, 1.9)
        self.assertEqual((status, body["moves"]), (200, []))
        # A move wakes the waiting poll with it (the poll's own time is 20 s).
        h = self.serve()
        port = h.port
        first, other = self.pair(port)
        got = []
        t = threading.Thread(target=lambda: got.append(other.poll(-1)))
        t.start()
        self.assertFalse(wait_until(lambda: not t.is_alive(), 0.5))
        self.assertEqual(first.move(0, "drop 4 4")[0], 200)
        t.join(10)
        self.assertFalse(t.is_alive())
        self.assertEqual([m["move"] for m in got[0][1]["moves"]], ["drop 4 4"])
        # A seat joining wakes a poll that waits on the room's version.
        a = create(port)
        version = a.state()["version"]
        got = []
        t = threading.Thread(target=lambda: got.append(a.poll(-1, version=version)))
        t.start()
        self.assertFalse(wait_until(lambda: not t.is_alive(), 0.5))
        join(port, a.code)
        t.join(10)
        self.assertEqual([s["kind"] for s in got[0][1]["seats"]], ["human", "human"])
        # A stop answers the polls still waiting at once, and ends in time.
        got = []
        t = threading.Thread(target=lambda: got.append(other.poll(first.state()["count"] - 1)))
        t.start()
        self.assertFalse(wait_until(lambda: not t.is_alive(), 0.5))
        began = time.monotonic()
        self.assertEqual(h.stop(), 0)
        t.join(10)
        self.assertLess(time.monotonic() - began, 5)
        self.assertEqual((got[0][0], got[0][1]["moves"]), (200, []))


class Referee(PlayCase):
    def test_turn_limit_plays_a_skip(self):
        port = self.serve().port
        began = time.monotonic()  # the turn's clock starts later, with the match
        first, other = self.pair(port, turn_s=2)
        status, body = other.poll(-1)
        waited = time.monotonic() - began
        self.assertEqual([(m["seat"], m["move"]) for m in body["moves"]], [(first.seat, "skip")])
        self.assertGreaterEqual(waited, 1.9)
        self.assertEqual(body["next"], other.seat)
        self.assertEqual(body["turn_ms"], 2000)
        # The clock runs for the next seat from the skip on.
        status, body = first.poll(0)
        self.assertEqual([(m["number"], m["seat"], m["move"]) for m in body["moves"]],
                         [(1, other.seat, "skip")])

    def test_a_series_next_game_grants_its_first_turn_the_standings_time(self):
        """The players are still on the last game's winner and standings when
        the next game of a series begins: its first turn has 20 s more than
        the room's limit; the game's later turns have the limit alone."""
        port = self.serve().port
        first, other = self.pair(port, turn_s=5, kind="series")
        # The corner's second ball bursts onto the other's only ball: game 0
        # is over, game 1 begins.
        for number, (seat, move) in enumerate([(first, "drop 0 0"), (other, "drop 1 0"),
                                               (first, "drop 0 0")]):
            status, reply = seat.move(number, move)
            self.assertEqual(status, 200, reply)
        self.assertEqual(reply["over"], first.seat)
        room = first.state()
        self.assertEqual((room["game"], room["state"], room["turn_ms"]), (1, "playing", 5000))
        self.assertGreater(room["turn_left_ms"], 5000 + 20000 - 3000)
        self.assertLessEqual(room["turn_left_ms"], 5000 + 20000)
        mover = first if room["next"] == first.seat else other
        status, reply = mover.move(3, "drop 5 3")
        self.assertEqual(status, 200, reply)
        self.assertLessEqual(first.state()["turn_left_ms"], 5000)

    def test_silent_seat_is_dropped_and_the_game_goes_on(self):
        port = self.serve("--play_drop_s=3").port
        a = create(port, seats=3)
        b = join(port, a.code)
        c = join(port, a.code, "Cid")
        start(a)
        # Seats 1 and 2 keep asking; seat 3 says nothing.
        stop = threading.Event()

        def keep_polling(seat):
            while not stop.is_set():
                seat.poll(-1, version=0)
                stop.wait(0.5)
        threads = [threading.Thread(target=keep_polling, args=(s,)) for s in (a, b)]
        for t in threads:
            t.start()
        self.addCleanup(lambda: [stop.set()] + [t.join() for t in threads])
        gone = wait_until(lambda: [s["seat"] for s in a.state()["seats"] if s["gone"]], 15, 0.2)
        self.assertEqual(gone, [3])
        # Seat 3 is out of the game: the referee's "leave 3" is the list's
        # first move (nobody has moved), whoever was to move.
        room = wait_until(lambda: (lambda r: r if r["count"] == 1 else None)(a.state()), 5, 0.05)
        self.assertTrue(room, "seat 3 was not taken out")
        self.assertEqual([(m["number"], m["seat"], m["move"]) for m in room["moves"]],
                         [(0, 3, "leave 3")])
        self.assertEqual(room["state"], "playing")
        # Seats 1 and 2 play on by turns; seat 3 never moves again.
        cells = {1: ["drop 0 0", "drop 1 1"], 2: ["drop 10 6", "drop 9 6"]}
        last = None
        while cells[1] or cells[2]:
            room = a.state()
            self.assertIn(room["next"], (1, 2))
            self.assertNotEqual(room["next"], last)
            last = room["next"]
            mover = {1: a, 2: b}[room["next"]]
            self.assertEqual(mover.move(room["count"], cells[mover.seat].pop(0))[0], 200)
        room = a.state()
        self.assertEqual(room["count"], 5)
        self.assertEqual([m["seat"] for m in room["moves"]].count(3), 1)
        self.assertEqual(room["state"], "playing")
        status, reply = c.move(room["count"], "skip")
        self.assertEqual(status, 409, reply)


class Whole(PlayCase):
    def play_out(self, human, engine, limit=400):
        """Plays the human's turns with the engine until the match is over;
        returns the final room."""
        seen = -1
        room = human.state()
        players = [s["seat"] for s in room["seats"] if s["kind"] != "empty"]
        for _ in range(limit):
            status, room = human.poll(seen, version=0)
            self.assertEqual(status, 200, room)
            for m in room["moves"]:
                self.assertEqual(m["number"], seen + 1)
                engine.follow(m, players.index(room["firsts"][m["game"]]))
                seen = m["number"]
            if room["state"] == "over":
                return room
            if room["next"] == human.seat:
                engine.begin(room["game"], players.index(room["firsts"][room["game"]]))
                status, reply = human.move(seen + 1, engine.choose())
                self.assertEqual(status, 200, reply)
            else:
                human.poll(seen)
        self.fail("the match did not end")

    def test_series_against_the_computer_record_and_hiscore(self):
        h = self.serve()
        human = create(h.port, name="Hanna", kind="series")
        start(human, computers=[(2, 1)])
        engine = Engine(2)
        self.addCleanup(engine.close)
        room = self.play_out(human, engine, limit=2000)
        winner = room["winner"]
        self.assertIn(winner, (1, 2))
        wins = {s["seat"]: s["wins"] for s in room["seats"]}
        self.assertEqual(wins[winner], 3)
        self.assertLess(wins[3 - winner], 3)
        self.assertEqual(room["game"] + 1, wins[1] + wins[2])
        self.assertEqual(len(room["firsts"]), room["game"] + 1)
        scores = {s["seat"]: s["score"] for s in room["seats"]}
        query = "FROM play_records WHERE code = '%s'" % human.code
        self.assertEqual(self.store.rows("SELECT count(*) " + query), [["1"]])
        if STORE == "sqlite":
            record = self.store.rows("SELECT record " + query)[0][0]
        else:
            record = self.store.cluster.psql("SELECT record " + query,
                                             self.store.db).rstrip("\n") + "\n"
        self.assertIn("mode series\n", record)
        self.assertIn('seat 1 human "Hanna"', record)
        self.assertIn('seat 2 computer1 "CPU2"', record)
        # quarx-replay reads the record with the rules on its own and ends
        # where the service ended.
        out = subprocess.run([TOOLS["replay"]], input=record.encode(), stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        self.assertEqual(out.returncode, 0, out.stderr)
        lines = out.stdout.decode().strip().split("\n")
        self.assertEqual(lines[-1], "over %d" % winner)
        players = [l for l in lines if l.startswith("player ")][-2:]
        for line in players:
            words = line.split()
            self.assertEqual(int(words[7]), scores[int(words[3])], line)  # match score
        # The person's result is in the series table like an upload.
        status, _, body = get(h.port, fetch_path(2))
        self.assertEqual(status, 200)
        if scores[1] > 0:
            self.assertIn(b"1,Hanna,%d," % scores[1], body)
        # A move after the end is refused.
        self.assertEqual(human.move(room["count"], "skip")[0], 409)

    def test_restart_in_mid_match_loses_nothing(self):
        h = self.serve()
        first, other = self.pair(h.port)
        played = [(first, "drop 0 0"), (other, "drop 10 6"), (first, "drop 5 3")]
        for number, (seat, move) in enumerate(played):
            self.assertEqual(seat.move(number, move)[0], 200)
        before = first.state()
        h.kill()  # SIGKILL: no goodbye
        h2 = self.serve()
        for seat in (first, other):
            seat.port = h2.port
        after = first.state()
        for key in ("moves", "next", "seats", "count", "state", "firsts"):
            self.assertEqual(after[key], before[key], key)
        self.assertEqual(other.move(2, "drop 9 6")[0], 409)
        self.assertEqual(other.move(3, "drop 9 6")[0], 200)
        self.assertEqual(first.state()["count"], 4)


class Limits(PlayCase):
    def test_rooms_per_address_rate_body_and_idle_rooms(self):
        port = self.serve("--play_rooms_per_address=2", "--play_requests_per_s=1",
                          "--play_idle_s=2").port
        a = create(port)
        create(port)
        status, reply = call(port, "POST", "/play/v1/rooms", {"seats": 2, "name": "Cid"})
        self.assertEqual((status, reply["error"]), (429, "too many open rooms from this address"))
        # A token sends one a second at most (bursts of two).
        began = time.monotonic()
        statuses = [a.move(0, "skip")[0] for _ in range(30)]
        allowed = 2 + int(time.monotonic() - began) + 1
        self.assertIn(429, statuses)
        self.assertEqual(set(statuses), {409, 429})  # 409: the match has not started
        self.assertLessEqual(statuses.count(409), allowed)
        # A body over 4 KiB is refused before it is read.
        status, reply = call(port, "POST", "/play/v1/rooms",
                             raw=json.dumps({"seats": 2, "name": "A", "x": "y" * 5000}).encode())
        self.assertEqual(status, 413)
        # Untouched rooms go after the idle time (checked every 5 s).
        gone = wait_until(lambda: call(port, "GET", "/play/v1/rooms/%s/moves" % a.code)[0] == 404,
                          20, 0.5)
        self.assertTrue(gone)


@unittest.skipUnless(STORE == "postgresql", "two instances share a room on PostgreSQL")
class TwoInstances(PlayCase):
    def test_a_room_shared_by_two_instances(self):
        one = self.serve()
        two = self.serve()
        a = create(one.port)
        b = join(two.port, a.code)
        first = start(a)
        mover, waiter = (a, b) if first == a.seat else (b, a)
        # The waiting seat polls the instance the mover does not send to.
        waiter.port = two.port if mover.port == one.port else one.port
        got = []
        t = threading.Thread(target=lambda: got.append(waiter.poll(-1)))
        t.start()
        self.assertFalse(wait_until(lambda: not t.is_alive(), 1.0))
        began = time.monotonic()
        self.assertEqual(mover.move(0, "drop 3 3")[0], 200)
        t.join(15)
        self.assertFalse(t.is_alive())
        self.assertLess(time.monotonic() - began, 10)  # the poll's own time is 20 s
        self.assertEqual([m["move"] for m in got[0][1]["moves"]], ["drop 3 3"])
        # The move number is one list for both: a repeat through the other
        # instance is refused.
        mover.port = waiter.port
        self.assertEqual(mover.move(0, "drop 3 3")[0], 409)
        self.assertEqual(waiter.move(1, "drop 7 5")[0], 200)


if __name__ == "__main__":
    unittest.main(argv=ARGV, verbosity=2)
