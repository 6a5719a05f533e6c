"""Online play as two players meet it: two real `quarx` processes, two windows
under one X server, and the real quarx-hiscored on loopback (SQLite) as the
lobby and referee. Everything is done with real clicks and keys (xdotool) in
the two windows; one run covers the whole path:

1. Alice (window A) goes from the title's single game to the set-up, presses
   "Online" and creates a public two-seat room: the waiting room shows its
   code.
2. Bruno (window B) opens the lobby, sees the room on the public rooms' tab,
   and joins it by typing the code on the join tab. Alice's waiting room
   shows him; she starts the match.
3. The service draws who begins. The starter drops into the corner (0, 0);
   the move arrives in the other window through the service and is played
   there like a computer's (the pointer glides to the cell).
4. The service is stopped: both windows say "reconnecting"; it is started
   again on the same port and store, and both go on with nothing lost.
5. The other player drops beside the corner, the starter's second ball
   bursts the corner and takes it: the starter is the last one standing.
   Both windows print the same final board; the podium; the results are in
   the service's single-game table (platform "Online") and were not uploaded
   by the game itself.

Beside it, one window with clients of the service's API as the other seats:
a seat that leaves a game of two (the window wins), then the window closed
during a match (its seat is given up on the way out); and a first-to-three
series on a service with a short turn limit (a skip of the service arriving
in the window, the standings between games, each game begun by the seat the
service drew), then a room of three where a seat leaves during the game (the
banner) and the window leaves by the in-game menu (the last seat wins).

Screenshots in the build folder: e2e-online-lobby.png (the create/join
dialog), e2e-online-waiting.png (the waiting room with both seats),
e2e-online-remote-move.png (a remote move arriving), e2e-online-reconnect.png.

Usage: test_online_match.py <path to quarx>"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from quarx_run import PATIENCE, QuarxRun, latest_layout, loopback_probes, text_frames

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
import hiscored_harness  # noqa: E402  (the service tests' own harness)

BINARY = None

# 640 x 480: the title's single-game button, the board's corner cells
# (42 pixels, cell (0, 0) centred at 110, 114), a place away from everything.
SINGLE_GAME_BUTTON = (271, 268)
SERIES_BUTTON = (369, 268)
CELL_00 = (110, 114)
CELL_10 = (152, 114)
ASIDE = (620, 300)
NAMES = {"A": "Alice", "B": "Bruno"}
# The turn limit of the series' service: long enough for a click after the
# standings on a busy machine, short enough to wait out once.
TURN_S = 15
# Where the two windows are put, side by side on the 1600 x 1200 screen.
PLACES = {"A": (0, 0), "B": (800, 0)}


def prepare(home, name, port):
    folder = os.path.join(home, ".vexel", "quarx")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "OPTIONS.INI"), "wb") as f:
        f.write(b"[DISPLAY]\r\nUSESYSTEMPOINTER=0\r\n[NAMES]\r\nNAME1=%s\r\n"
                b"[INTERNET]\r\nWEBUPLOAD=1\r\n" % name.encode())
    loopback_probes(home)
    with open(os.path.join(folder, "OPTIONS.INI"), "ab") as f:
        f.write(b"host=127.0.0.1:%d\r\n" % port)


class Player(QuarxRun):
    """A QuarxRun whose window is told apart from the other's by its process."""

    def window_id(self, timeout=PATIENCE):
        deadline = time.time() + timeout
        while time.time() < deadline:
            r = subprocess.run(["xdotool", "search", "--all", "--pid", str(self.proc.pid), "--name",
                                "^Quarx"], capture_output=True, text=True)
            ids = r.stdout.split()
            if ids:
                return ids[0]
            time.sleep(0.2)
        raise AssertionError("no Quarx window of process %d appeared" % self.proc.pid)

    def place(self, x, y):
        """Moves the window to (x, y) and waits until it is there."""
        wid = self.window_id()
        deadline = time.time() + PATIENCE
        while time.time() < deadline:
            subprocess.run(["xdotool", "windowmove", wid, str(x), str(y)], check=True)
            _, _, wx, wy = self.window_geometry(wid)
            if (wx, wy) == (x, y):
                break
            time.sleep(0.2)
        self.origin = (x, y)

    def click(self, point, settle=0.4, button=1):
        """A player clicks into the window: it gets the keyboard focus first,
        as a window manager gives it on a click (there is none under Xvfb),
        so the game that loses it is the other one."""
        wid = self.window_id()
        paused = self.paused()
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=False)
        if paused:
            # Off the set-up's path the game pauses without the focus; the
            # click waits until its frames run again.
            if not self.poll(lambda: not self.paused()):
                raise AssertionError("the game stayed paused:\n" + self.output()[-3000:])
            time.sleep(0.5)
        super().click(point, settle, button)

    def quit_with_alt_f4(self, timeout=PATIENCE):
        """The keys go to the focused window: this one's first."""
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window_id()], check=False)
        return super().quit_with_alt_f4(timeout)

    def paused(self):
        lines = self.lines()
        return lines.count("pause loop in showscreen/hibernate") > lines.count("pause loop ended")

    def layouts(self):
        return self.lines().count("pebbl layout end")

    def click_widget(self, widget, after):
        """A widget of a dialog laid out after the first `after` layouts."""
        def found():
            lines = self.lines()
            return (lines.count("pebbl layout end") > after
                    and widget in latest_layout(lines)[1])
        if not self.poll(found):
            raise AssertionError("no layout with %r:\n%s" % (widget, self.output()[-3000:]))
        # A dialog settles its sizes in its first frames: the layout to click
        # is the one that no longer changes.
        settled = self.layouts()
        while True:
            time.sleep(0.3)
            if self.layouts() == settled:
                break
            settled = self.layouts()
        x, y, w, h, _ = latest_layout(self.lines())[1][widget]
        self.click((x + w // 2, y + h // 2))

    def need(self, line, n=1):
        if not self.wait_for_count(line, n):
            raise AssertionError("no %r:\n%s" % (line, self.output()[-4000:]))

    def need_prefix(self, prefix, n=1):
        if not self.wait_for_prefix_count(prefix, n):
            raise AssertionError("no %r:\n%s" % (prefix, self.output()[-4000:]))

    def first(self, pattern):
        for line in self.lines():
            m = re.fullmatch(pattern, line)
            if m:
                return m
        return None

    def finals(self):
        return [l for l in self.lines() if l.startswith("final: ")]


class LonePlayer(Player):
    """The only window on the screen: it has the focus from its start, and
    taking it again (as Player does for one of two windows) would only pause
    it; clicks and keys go to it as they are."""

    def click(self, point, settle=0.4, button=1):
        QuarxRun.click(self, point, settle, button)

    def quit_with_alt_f4(self, timeout=PATIENCE):
        return QuarxRun.quit_with_alt_f4(self, timeout)


class OnlineMatchTest(unittest.TestCase):
    def create_room(self, run, button=SINGLE_GAME_BUTTON):
        """A room made in the lobby with its settings as they come (the
        match kind from the title's `button`); its code once the waiting
        room shows."""
        self.open_lobby(run, button)
        run.click_widget("onCreate", run.layouts() - 1)
        run.need_prefix("online: waiting room ")
        return run.first(r"online: waiting room ([A-Z]{6}) creator").group(1)

    def service_folder(self, prefix):
        """A fresh folder for the service built beside the game, removed at
        the end."""
        build = os.path.dirname(os.path.abspath(BINARY))
        hiscored_harness.Paths.service = os.path.join(build, "quarx-hiscored")
        hiscored_harness.Paths.config = os.path.join(build, "quarx-hiscored.conf")
        folder = tempfile.mkdtemp(prefix=prefix)
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def brunos_room(self, port, seats):
        """A private single-game room of `seats` made by Bruno through the
        API, with turns long enough never to run out here."""
        status, made = api(port, "POST", "/play/v1/rooms",
                           {"seats": seats, "system": "original", "weapons": True,
                            "kind": "single", "public": False, "name": "Bruno", "turn_s": 600})
        self.assertEqual(status, 200, made)
        return made

    def type_code(self, run, code, mark):
        """The lobby's join tab, the code typed in lower case as a player
        might."""
        run.click_widget("onTab#1", mark - 1)
        run.click_widget("onCode", mark - 1)
        run.xdotool("type", "--delay", "80", code.lower())

    def start_service(self, folder, port=0, turn_s=0):
        extra = ["--listen=127.0.0.1:%d" % port] if port else []
        if turn_s:
            extra.append("--play_turn_s=%d" % turn_s)
        service = hiscored_harness.Hiscored("sqlite:" + os.path.join(folder, "hiscores.db"),
                                            extra=extra, workdir=folder).start()
        self.addCleanup(service.stop)
        return service

    def start_player(self, key, port):
        run = Player(BINARY, prepare=lambda home: prepare(home, NAMES[key], port),
                     env_extra={"PEBBL_TRACE_LAYOUT": "1"})
        self.addCleanup(run.close)
        run.need("title: menu open")
        run.place(*PLACES[key])
        time.sleep(0.5)
        return run

    def open_lobby(self, run, button=SINGLE_GAME_BUTTON):
        run.click(button)
        run.wait_for_setup()
        run.click_widget("online", run.layouts() - 1)
        run.need("online: lobby open")

    def test_two_windows_play_a_single_game_through_the_service(self):
        folder = self.service_folder("quarx-e2e-online-")
        service = self.start_service(folder)
        port = service.port

        a = self.start_player("A", port)
        b = self.start_player("B", port)

        # 1. Alice creates a public room for two.
        code = self.create_room(a)

        # 2. Bruno finds it among the public rooms, then joins by its code.
        self.open_lobby(b)
        mark = b.layouts()
        b.click_widget("onTab#2", mark - 1)
        b.need_prefix("online: rooms ")
        self.assertTrue(b.poll(lambda: "online: rooms 1" in b.lines()), b.output()[-3000:])
        self.type_code(b, code, mark)
        time.sleep(0.5)
        b.screenshot("online-lobby")
        b.click_widget("onJoin", mark - 1)
        b.need("online: waiting room %s guest" % code)
        a.need("online: seats taken 2")
        a.screenshot("online-waiting")
        a.click_widget("wrStart", a.layouts() - 1)
        for run in (a, b):
            run.need("online: match %s players 2" % code)
            run.need_prefix("turn: seat ")

        # 3. Who begins is the service's draw; both windows agree on it.
        starter = int(a.first(r"turn: seat (\d)").group(1))
        self.assertEqual(starter, int(b.first(r"turn: seat (\d)").group(1)))
        first, second = (a, b) if starter == 1 else (b, a)
        first.click(CELL_00)
        first.need("online: sent drop 0 0")
        for run in (a, b):
            run.need("online: move 0 seat %d game 0 drop 0 0" % starter)
        second.screenshot("online-remote-move")
        for run in (a, b):
            run.need_prefix("turn: seat ", 2)

        # 4. The service goes away for a while: both windows say so, and
        # carry on once it is back on the same port and store.
        service.stop()
        for run in (a, b):
            run.need("online: reconnecting")
        second.screenshot("online-reconnect")
        self.start_service(folder, port)
        for run in (a, b):
            run.need("online: connected")

        # 5. The other player drops beside the corner; the starter's second
        # ball bursts the corner and takes that ball: the starter wins.
        second.click(CELL_10)
        for run in (a, b):
            run.need("online: move 1 seat %d game 0 drop 1 0" % (3 - starter))
            run.need_prefix("turn: seat ", 3)
        first.click(CELL_00)
        for run in (a, b):
            run.need("online: move 2 seat %d game 0 drop 0 0" % starter)
            run.need_prefix("game over: seat %d " % starter)
        self.assertTrue(a.finals())
        self.assertEqual(a.finals(), b.finals())
        for run in (a, b):
            run.click(ASIDE)
            run.need("results: local only, the service entered them")
            run.click_podium(ASIDE)
            run.need("title: menu open", 2)

        # The referee entered both people's results in the single-game table.
        def rows():
            status, _, body = hiscored_harness.get(port, hiscored_harness.fetch_path(1))
            if status != 200 or not body:
                return []
            return [piece.split(b",") for piece in body.split(b"|")]
        deadline = time.time() + 30
        while time.time() < deadline and len(rows()) < 2:
            time.sleep(0.2)
        found = rows()
        self.assertEqual({r[1] for r in found}, {b"Alice", b"Bruno"}, found)
        self.assertEqual({r[4] for r in found}, {b"Online"}, found)
        winner = NAMES["A"] if starter == 1 else NAMES["B"]
        self.assertEqual(found[0][1], winner.encode(), found)
        for run in (a, b):
            self.assertEqual(run.quit_with_alt_f4(), 0)

    def test_a_seat_that_leaves_loses_and_the_other_wins(self):
        """Alice plays in her window; Bruno is a client of the service's own
        API (no window) who drops a ball and then leaves the room. The
        referee takes his seat out with "leave 2": Alice's window plays that
        word from the list, shows that he has left, and Alice has won; her
        result is in the internet table, and her record holds the word."""
        folder = self.service_folder("quarx-e2e-online-leave-")
        port = self.start_service(folder).port
        a = LonePlayer(BINARY, prepare=lambda home: prepare(home, NAMES["A"], port),
                       env_extra={"PEBBL_TRACE_LAYOUT": "1"})
        self.addCleanup(a.close)
        a.need("title: menu open")
        a.find_window()

        code = self.create_room(a)
        status, joined = api(port, "POST", "/play/v1/rooms/%s/join" % code, {"name": "Bruno"})
        self.assertEqual(status, 200, joined)
        a.need("online: seats taken 2")
        a.click_widget("wrStart", a.layouts() - 1)
        a.need("online: match %s players 2" % code)
        a.need_prefix("turn: seat ")
        starter = int(a.first(r"turn: seat (\d)").group(1))

        def bruno_drops(number):
            status, reply = api(port, "POST", "/play/v1/rooms/%s/moves" % code,
                                {"token": joined["token"], "number": number, "move": "drop 10 6"})
            self.assertEqual(status, 200, reply)
            a.need("online: move %d seat 2 game 0 drop 10 6" % number)

        # A ball each, in the order the service drew.
        if starter == 2:
            bruno_drops(0)
            a.need_prefix("turn: seat 1")
        a.click(CELL_00)
        a.need("online: move %d seat 1 game 0 drop 0 0" % (0 if starter == 1 else 1))
        if starter == 1:
            bruno_drops(1)
        a.need_prefix("turn: seat 1", 2 if starter == 1 else 1)

        # Bruno leaves: the game ends at once, Alice the winner.
        status, _ = api(port, "POST", "/play/v1/rooms/%s/leave" % code, {"token": joined["token"]})
        self.assertEqual(status, 200)
        a.need("online: move 2 seat 2 game 0 leave 2")
        a.need("online: seat 2 left, next -1")
        a.need("online: notice Bruno has left the room")
        a.need_prefix("game over: seat 1 ")
        a.screenshot("online-seat-left")
        a.click(ASIDE)
        a.need("results: local only, the service entered them")
        a.click_podium(ASIDE)
        a.need("title: menu open", 2)

        records = os.path.join(a.home, ".vexel", "quarx", "records")
        texts = [open(os.path.join(records, f)).read() for f in os.listdir(records)]
        self.assertEqual(len(texts), 1)
        self.assertTrue(texts[0].endswith("drop 0 0\nleave 2\n") or
                        texts[0].endswith("drop 10 6\nleave 2\n"), texts[0])

        def alice_listed():
            status, _, body = hiscored_harness.get(port, hiscored_harness.fetch_path(1))
            return status == 200 and b",Alice," in body
        self.assertTrue(a.poll(alice_listed), "Alice's result is not in the table")

        # Bruno makes a room; Alice joins it by its code and Enter. Once the
        # match has begun she closes the window (Alt+F4): the seat is given
        # up on the way out, so the room hears of it at once instead of
        # waiting out her turn clocks until the service drops a silent seat.
        made = self.brunos_room(port, 2)
        code = made["code"]
        self.open_lobby(a)
        mark = a.layouts()
        self.type_code(a, code, mark)
        a.xdotool("key", "Return")
        a.need("online: waiting room %s guest" % code)
        status, reply = api(port, "POST", "/play/v1/rooms/%s/start" % code,
                            {"token": made["token"], "computers": []})
        self.assertEqual(status, 200, reply)
        a.need("online: match %s players 2" % code)
        self.assertEqual(a.quit_with_alt_f4(), 0)
        self.assertIn("online: left at the end", a.lines())

        def over():
            room = room_of(port, code, made["token"])
            return room if room["state"] == "over" else None
        # The window is gone, so a plain bounded wait (far below the service's
        # three minutes for a silent seat).
        deadline = time.time() + 10
        while time.time() < deadline and not over():
            time.sleep(0.2)
        room = over()
        self.assertTrue(room, "the room was not told")
        self.assertEqual([(m["seat"], m["move"]) for m in room["moves"]], [(2, "leave 2")])
        self.assertEqual(room["winner"], 1)

    def test_a_series_the_turn_limit_and_leaving_by_the_menu(self):
        """Alice plays in her window; Bruno and Cleo are clients of the API.
        The service's turns last TURN_S seconds.

        1. Alice creates a first-to-three room from the title's series
           button; Bruno joins and she starts it. The standings show before
           every game; each game begins with the seat the service drew. In
           the first game Bruno lets his first turn run out: the service's
           skip arrives in the window. Alice wins every game (her corner's
           second ball bursts onto Bruno's only ball), the series 3-0, and
           the podium follows.
        2. Bruno creates a room of three, Alice joins it by its code, Cleo
           too, and Bruno starts. Cleo leaves: the window plays the referee's
           "leave 3", says "Cleo has left the room" over the board, and the
           game goes on. Alice leaves by the in-game menu's "Leave the room":
           the referee takes her seat out too, and Bruno, left alone, wins."""
        folder = self.service_folder("quarx-e2e-online-series-")
        port = self.start_service(folder, turn_s=TURN_S).port
        a = LonePlayer(BINARY, prepare=lambda home: prepare(home, NAMES["A"], port),
                       env_extra={"PEBBL_TRACE_LAYOUT": "1", "QUARX_TRACE_TEXT": "1"})
        self.addCleanup(a.close)
        a.need("title: menu open")
        a.find_window()

        def texts_after(mark, wanted):
            """A frame drawn after line `mark` that shows every text `wanted` holds (a
            predicate on the frame's texts); None while there is none."""
            for frame in reversed(text_frames(a.lines()[mark:])):
                if wanted([t[5] for t in frame]):
                    return frame
            return None

        # 1. The series.
        code = self.create_room(a, SERIES_BUTTON)
        status, bruno = api(port, "POST", "/play/v1/rooms/%s/join" % code, {"name": "Bruno"})
        self.assertEqual(status, 200, bruno)
        a.need("online: seats taken 2")
        # The texts are traced when they change: the standings' are looked
        # for from the line count before they could show.
        mark = len(a.lines())
        a.click_widget("wrStart", a.layouts() - 1)
        a.need("online: match %s players 2" % code)
        self.assertEqual(room_of(port, code, bruno["token"])["kind"], "series")

        # Bruno's turns in each game: None lets the clock run out. Alice
        # always drops into the corner (0, 0): whoever began, her second ball
        # bursts it onto Bruno's only ball (or, after his skips, onto nothing
        # of his at all), and a player without balls after a chain is out.
        plans = [[None, "drop 1 0"], ["drop 1 0", "skip"], ["drop 1 0", "skip"]]
        alice_turns = 0
        for game, plan in enumerate(plans):
            turns = a.count("turn: ")
            a.click_standings(ASIDE)
            # The standings showed Alice's wins so far and Bruno's none.
            wins = sorted(["%02d" % game, "00"])
            self.assertTrue(a.poll(lambda: texts_after(mark, lambda texts: sorted(
                t for t in texts if re.fullmatch(r"\d\d", t)) == wins), 10),
                "no standings with %s" % wins)
            room = room_of(port, code, bruno["token"])
            while len(room["firsts"]) <= game:
                time.sleep(0.1)
                room = room_of(port, code, bruno["token"])
            a.need_prefix("turn: ", turns + 1)
            self.assertEqual([l for l in a.lines() if l.startswith("turn: ")][turns],
                             "turn: seat %d" % room["firsts"][game])
            while True:
                room = room_of(port, code, bruno["token"])
                if room["state"] == "over" or room["game"] != game:
                    break
                count = room["count"]
                if room["next"] == 2:
                    move = plan.pop(0)
                    if move is None:
                        # Nobody moves for Bruno: the service passes for him.
                        a.need("online: move %d seat 2 game %d skip" % (count, game))
                        continue
                    status, reply = api(port, "POST", "/play/v1/rooms/%s/moves" % code,
                                        {"token": bruno["token"], "number": count, "move": move})
                    self.assertEqual(status, 200, reply)
                    a.need("online: move %d seat 2 game %d %s" % (count, game, move))
                else:
                    alice_turns += 1
                    a.need("turn: seat 1", alice_turns)
                    if game == 0 and alice_turns == 1:
                        # The turn's clock is on the screen (seconds left).
                        self.assertTrue(a.poll(lambda: texts_after(mark, lambda texts: any(
                            re.fullmatch(r"0:\d\d", t) for t in texts)), 10),
                            "no clock on the board")
                    a.click(CELL_00)
                    a.need("online: move %d seat 1 game %d drop 0 0" % (count, game))
            # Alice's three balls, with Bruno's one turn between them, or
            # his two when he began.
            played = [m for m in room_of(port, code, bruno["token"])["moves"] if m["game"] == game]
            self.assertEqual(len(played), 3 if room["firsts"][game] == 1 else 4, played)
            a.need_prefix("game over: seat 1 ", game + 1)
            mark = len(a.lines())
            a.click(ASIDE)
        self.assertEqual(sum(1 for l in a.lines() if re.fullmatch(
            r"online: move \d+ seat 2 game 0 skip", l)), 1)
        room = room_of(port, code, bruno["token"])
        self.assertEqual((room["state"], room["winner"]), ("over", 1))
        self.assertEqual([s["wins"] for s in room["seats"]], [3, 0])
        a.click_standings(ASIDE)
        self.assertTrue(a.poll(lambda: texts_after(mark, lambda texts: sorted(
            t for t in texts if re.fullmatch(r"\d\d", t)) == ["00", "03"]), 10))
        a.need("online: match over")
        a.click_podium(ASIDE)
        a.need("title: menu open", 2)

        # 2. A room of three that Cleo and then Alice leave.
        made = self.brunos_room(port, 3)
        code = made["code"]
        self.open_lobby(a)
        mark = a.layouts()
        self.type_code(a, code, mark)
        time.sleep(0.5)
        a.click_widget("onJoin", mark - 1)
        a.need("online: waiting room %s guest" % code)
        status, cleo = api(port, "POST", "/play/v1/rooms/%s/join" % code, {"name": "Cleo"})
        self.assertEqual((status, cleo["seat"]), (200, 3), cleo)
        turns = a.count("turn: ")
        status, reply = api(port, "POST", "/play/v1/rooms/%s/start" % code,
                            {"token": made["token"], "computers": []})
        self.assertEqual(status, 200, reply)
        a.need("online: match %s players 3" % code)
        a.need_prefix("turn: ", turns + 1)
        mark = len(a.lines())
        status, _ = api(port, "POST", "/play/v1/rooms/%s/leave" % code, {"token": cleo["token"]})
        self.assertEqual(status, 200)
        a.need("online: move 0 seat 3 game 0 leave 3")
        a.need_prefix("online: seat 3 left, next ")
        self.assertTrue(a.poll(lambda: texts_after(
            mark, lambda texts: "Cleo has left the room" in texts)), "no banner")
        a.screenshot("online-seat-left-of-three")
        self.assertEqual(room_of(port, code, made["token"])["state"], "playing")

        # Escape opens the menu on any seat's turn; leaving is asked first.
        layouts = a.layouts()
        a.xdotool("key", "Escape")
        a.click_widget("abandonGame", layouts)
        a.click_widget("yesB", layouts + 1)
        a.need("online: match left")
        a.need("title: menu open", 3)

        def over():
            room = room_of(port, code, made["token"])
            return room if room["state"] == "over" else None
        self.assertTrue(a.poll(over, 30), "the room did not end")
        room = over()
        self.assertEqual([(m["seat"], m["move"]) for m in room["moves"]],
                         [(3, "leave 3"), (2, "leave 2")])
        self.assertEqual((room["winner"], room["next"]), (1, None))
        self.assertEqual([s["gone"] for s in room["seats"]], [False, True, True])
        self.assertEqual(a.quit_with_alt_f4(), 0)


def room_of(port, code, token):
    """The room as its seat `token` sees it now (no waiting)."""
    status, room = api(port, "GET", "/play/v1/rooms/%s/moves?after=-1&token=%s&version=0"
                       % (code, token))
    assert status == 200, (status, room)
    return room


def api(port, method, path, body=None):
    """One request of the play API, as any client of it sends it."""
    import http.client
    import json
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        if body is None:
            c.request(method, path)
        else:
            c.request(method, path, json.dumps(body), {"Content-Type": "application/json"})
        r = c.getresponse()
        text = r.read()
        return r.status, json.loads(text) if text else None
    finally:
        c.close()


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
