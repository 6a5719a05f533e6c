"""The end of games and matches as a player meets it, in the real game under
Xvfb: from the title through the set-up to a league of three games with the
standings before, between and after them, the final board with the winner's
banner, the podium; a single game of three players whose two losers share
their place; a first-to-three series' standings. Once in English at 640 x 480
and once in German at 1440 x 900.

The game runs with QUARX_TRACE_TEXT set: it then prints the texts of each
shown frame (place, size, colour, words) whenever they change, and where the
board's cells are. The words are read from that trace; each traced text is
also looked for on a screenshot of the real screen, which must have ink of
the text's colour in the text's rectangle. Screenshots of the title, the
banners, the standings and the podiums are left in the build folder
(e2e-*.png); the README's pictures of the title, play, the league and the
podium are the English ones.

With three players the starter wins in four clicks: the corner (0, 0), the
next players (1, 0) and (0, 1) beside it, the corner again, which explodes
into both neighbours and captures them. The two losers placed one ball each
and score alike. With two players: (0, 0), (1, 0), (0, 0).

Usage: test_standings_podium.py <path to quarx>"""
import os
import re
import subprocess
import sys
import time
import unittest

from quarx_run import (PATIENCE, QuarxRun, latest_layout, loopback_probes, store_language_choice,
                       text_frames)

BINARY = None

# The title's buttons: league, single game, first to three (found by hovering
# them: the hovered button's name shows at the bottom).
TITLE_BUTTONS = {
    (640, 480): {"league": (172, 268), "single": (271, 268), "series": (369, 268)},
    (1440, 900): {"league": (449, 545), "single": (630, 545), "series": (811, 545)},
}

# The top colour of each seat's texts (the banner takes its winner's): yellow,
# green, red and blue seats.
SEAT_TOP_COLOURS = {1: "ffff80", 2: "80ff80", 3: "ff8080", 4: "c0c0ff"}


def read_language_words(code):
    """The shipped words of a language, for the texts the screens must show."""
    path = os.path.join(os.path.dirname(os.path.abspath(BINARY)), "Media", "Language.INI")
    words, section = {}, None
    with open(path, "rb") as f:
        for raw in f.read().decode("latin-1").splitlines():
            line = raw.strip()
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1]
            elif section == code and "=" in line:
                key, value = line.split("=", 1)
                words.setdefault(key, value)

    def expand(text):
        return re.sub(r"\{\{(\w+)\}\}", lambda m: expand(words.get(m.group(1), "")), text)

    return {key: expand(value) for key, value in words.items()}


def places_of(values):
    """Standard competition places: equal values share the better place."""
    return [1 + sum(1 for v in values if v > value) for value in values]


class StandingsPodiumTest(unittest.TestCase):
    def start(self, language, size):
        width, height = size

        def prepare(home):
            folder = os.path.join(home, ".vexel", "quarx")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "OPTIONS.INI"), "wb") as f:
                f.write(b"[DISPLAY]\r\nUSESYSTEMPOINTER=0\r\nSCREENWIDTH=%d\r\nSCREENHEIGHT=%d\r\n"
                        % (width, height))
            loopback_probes(home)
            store_language_choice(home, language)

        run = QuarxRun(BINARY, prepare=prepare, language=None,
                       env_extra={"QUARX_TRACE_TEXT": "1", "PEBBL_TRACE_LAYOUT": "1",
                                  # The window opens at 640 x 480 and grows;
                                  # without a window manager it would keep the
                                  # centred place of the small one and reach
                                  # past the screen's edge.
                                  "SDL_VIDEO_WINDOW_POS": "0,0"})
        self.addCleanup(run.close)
        self.run_ = run
        self.size = size
        self.words = read_language_words(language)
        self.tag = "%s-%dx%d" % (language, width, height)
        self.aside = (width - 20, height // 2 + 20)
        self.assertTrue(run.wait_for_count("title: menu open", 1), run.output())
        run.find_window()
        time.sleep(0.5)
        self.screenshot("title-%s" % self.tag)
        return run

    # ---- reading the screen ------------------------------------------------------------------

    def frames(self):
        return text_frames(self.run_.lines())

    def wait_frame(self, predicate, after=0, timeout=PATIENCE, what=""):
        """The first traced frame after the `after`-th that satisfies predicate."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            frames = self.frames()
            for frame in frames[after:]:
                if predicate(frame):
                    return frame
            time.sleep(0.1)
        self.fail("no frame with %s; the last ones:\n%s" % (what, "\n".join(
            repr(f) for f in self.frames()[-4:])))

    def wait_texts(self, texts, after=0, timeout=PATIENCE):
        return self.wait_frame(lambda f: all(any(t[5] == want for t in f) for want in texts),
                               after, timeout, "texts %r" % (texts,))

    def screenshot(self, name=None):
        """The window's pixels now, as a dict lookup function; kept in the build
        folder under `name`."""
        build = os.path.dirname(os.path.abspath(BINARY))
        path = os.path.join(build, "e2e-%s.png" % (name or "shot"))
        wid = self.run_.window_id()
        subprocess.run(["import", "-window", wid, path], check=True)
        width, height = self.size
        raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                             capture_output=True).stdout
        self.assertEqual(len(raw), width * height * 3, "screenshot of %s" % path)

        def pixel(x, y):
            i = (y * width + x) * 3
            return raw[i], raw[i + 1], raw[i + 2]
        return pixel

    def ink(self, pixel, item):
        """Pixels of the text's top colour in its traced rectangle."""
        x, y, w, h, colour, text = item
        want = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
        found = 0
        for yy in range(max(y, 0), min(y + h, self.size[1])):
            for xx in range(max(x, 0), min(x + w, self.size[0]), 1):
                p = pixel(xx, yy)
                if all(abs(p[i] - want[i]) <= 60 for i in range(3)):
                    found += 1
        return found

    def assert_on_screen(self, pixel, item):
        self.assertGreater(self.ink(pixel, item), 3, "%r is not on the screen" % (item,))

    def screenshot_showing(self, items, name=None, timeout=PATIENCE):
        """The window's pixels once every traced item shows on them. A text is
        traced when its frame is drawn; on a busy machine the X server may show
        that frame a moment later, so the picture is taken again until it does."""
        deadline = time.time() + timeout
        while True:
            pixel = self.screenshot(name)
            missing = [item for item in items if self.ink(pixel, item) <= 3]
            if not missing:
                return pixel
            if time.time() > deadline:
                self.fail("%r is not on the screen" % (missing[0],))
            time.sleep(0.2)

    def item(self, frame, text):
        found = [t for t in frame if t[5] == text]
        self.assertTrue(found, "%r missing from %r" % (text, frame))
        return found[0]

    def wait_for_count_prefix(self, prefix, n, timeout=PATIENCE):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if sum(1 for l in self.run_.lines() if l.startswith(prefix)) >= n:
                return True
            time.sleep(0.1)
        return False

    # ---- playing -----------------------------------------------------------------------------

    def board(self, count):
        self.assertTrue(self.wait_for_count_prefix("board: ", count), self.run_.output())
        line = [l for l in self.run_.lines() if l.startswith("board: ")][count - 1]
        self.origin_x, self.origin_y, self.cell_w, self.cell_h, _, _ = map(int, line.split()[1:])

    def cell(self, column, row):
        return (self.origin_x + column * self.cell_w + self.cell_w // 2,
                self.origin_y + row * self.cell_h + self.cell_h // 2)

    def take_seats(self, seats, toggle, back=(), mark=None):
        """In the set-up: `toggle` seat rows clicked, `back` seat rows clicked
        with the right button (a human's seat back to inactive: the left button
        would move it on to the computer), then the start button. `mark`: the
        log's length before the set-up opened, when other steps came first."""
        mark = len(self.run_.lines()) if mark is None else mark
        title = self.words["whoisplaying"]
        frame = self.wait_texts([title], after=len(self.frames()) - 1)
        self.run_.wait_for_setup()
        # The kind of each seat stands at the left of its row, top to bottom.
        rows = sorted((t for t in frame if t[5] in (self.words["inactive"], self.words["human"])),
                      key=lambda t: t[1])
        self.assertEqual(len(rows), 4, frame)
        for seat in toggle:
            x, y, w, h = rows[seat - 1][:4]
            self.run_.click((self.size[0] // 4, y + h // 2))
        for seat in back:
            x, y, w, h = rows[seat - 1][:4]
            self.run_.right_click((self.size[0] // 4, y + h // 2))
        deadline = time.time() + 10
        widgets = {}
        while time.time() < deadline and "startgame" not in widgets:
            _, widgets = latest_layout(self.run_.lines()[mark:])
            time.sleep(0.1)
        start = [k for k in widgets if k == "startgame"]
        self.assertTrue(start, widgets)
        x, y, w, h, _ = widgets[start[0]]
        self.run_.click((x + w // 2, y + h // 2))
        self.seats = seats

    def check_computer_kind_clear_of_the_ball(self):
        """In the set-up: seat 4's row clicked on to "Computer (medium)", whose
        text must end clear of the seat's ball in the middle of the row (the
        nearest ink right of the text, in the text's band, is the ball's); then
        clicked back to "not playing" with the right button."""
        w = self.words
        medium = "%s (%s)" % (w["computer"], w["strengthmedium"])
        # The set-up's opening, left counted for take_seats to wait for.
        opened = self.run_.screens.get("setup: open", 0) + 1
        self.assertTrue(self.run_.wait_for_count("setup: open", opened), self.run_.output()[-3000:])
        frame = self.wait_texts([w["whoisplaying"], w["inactive"]], after=len(self.frames()) - 1)
        row = max((t for t in frame if t[5] == w["inactive"]), key=lambda t: t[1])
        at = (self.size[0] // 4, row[1] + row[3] // 2)
        for _ in range(3):
            self.run_.click(at)
        # Away from every row, so that no highlight lies under the texts.
        self.run_.click((self.size[0] // 2, 2), settle=0.2)
        kind = self.item(self.wait_texts([medium], after=max(len(self.frames()) - 3, 0)), medium)
        pixel = self.screenshot_showing([kind], "setup-computer-%s" % self.tag)
        x, y, width, height = kind[:4]
        ball_left = None
        for xx in range(x + width, self.size[0] // 2 + 1):
            if any(max(pixel(xx, yy)) > 40 for yy in range(y, y + height)):
                ball_left = xx
                break
        self.assertIsNotNone(ball_left, "no ball right of %r" % (kind,))
        self.assertGreaterEqual(ball_left - (x + width), 3, "%r runs into the ball" % (kind,))
        for _ in range(3):
            self.run_.right_click(at)

    def play_starter_wins(self, games_over):
        cells = [(0, 0), (1, 0), (0, 0)] if self.seats == 2 else [(0, 0), (1, 0), (0, 1), (0, 0)]
        for c in cells:
            self.run_.play(self.cell(*c))
        self.assertTrue(self.wait_for_count_prefix("game over: ", games_over),
                        self.run_.output()[-3000:])

    def check_banner(self, shot):
        frame = self.wait_frame(lambda f: any(t[5].startswith(self.words["winner"] + ": ")
                                              for t in f), max(len(self.frames()) - 3, 0),
                                what="the banner")
        banner = [t for t in frame if t[5].startswith(self.words["winner"] + ": ")][0]
        line = [l for l in self.run_.lines() if l.startswith("game over: ")][-1]
        self.assertEqual(banner[5], self.words["winner"] + ": " + line.split(" ", 4)[4])
        self.assertEqual(banner[4], SEAT_TOP_COLOURS[int(line.split()[3])], banner)
        # Centred across the screen.
        self.assertLessEqual(abs(banner[0] + banner[2] / 2 - self.size[0] / 2), 2, banner)
        self.screenshot_showing([banner], shot)
        self.assertIn(self.run_.proc.poll(), (None,), "the game ended")
        return banner

    def click_title(self, button):
        """A title button, once its name shows under the pointer."""
        word = {"league": "leaguegame", "single": "singlegame", "series": "upto3"}[button]
        x, y = TITLE_BUTTONS[self.size][button]
        mark = len(self.frames())
        self.run_.xdotool("mousemove", str(self.run_.origin[0] + x), str(self.run_.origin[1] + y))
        self.wait_texts([self.words[word]], after=mark)
        self.run_.click((x, y))

    def click_aside(self):
        self.run_.click(self.aside)

    # ---- the screens' checks ------------------------------------------------------------------

    def check_league_standings(self, games_left, shot=None):
        w = self.words
        count = "%02d" % games_left if games_left else w["finalresults"]
        wanted = [w["leaguegame"].upper(), count, w["pressbutton"]]
        if games_left:
            wanted.append(w["roundstogo"] + " :")
        frame = self.wait_texts(wanted, after=max(len(self.frames()) - 3, 0))
        if not games_left:
            self.assertNotIn(w["roundstogo"] + " :", [t[5] for t in frame])
        pixel = self.screenshot_showing([self.item(frame, text) for text in wanted], shot)
        # The rows: place, name, points, top to bottom; equal points share the
        # better place.
        places = sorted((t for t in frame if re.fullmatch(r"\d\.", t[5])), key=lambda t: t[1])
        points = sorted((t for t in frame if re.fullmatch(r"\d{6}", t[5])), key=lambda t: t[1])
        self.assertEqual(len(places), self.seats, frame)
        self.assertEqual(len(points), self.seats, frame)
        values = [int(p[5]) for p in points]
        self.assertEqual(values, sorted(values, reverse=True), "not ranked")
        self.assertEqual([int(p[5][0]) for p in places], places_of(values))
        for p in places:
            self.assert_on_screen(pixel, p)
        return values

    def check_podium(self, shot, winner=None):
        """The podium's texts on screen, the best in the middle, the second
        left and the third right. With `winner` (a single game's) the winner
        stands in the middle whatever the points, the rest by points; without,
        all by points (a league's table ranks by them)."""
        w = self.words
        frame = self.wait_texts([w["thewinners"]], after=max(len(self.frames()) - 3, 0))
        pixel = self.screenshot_showing([self.item(frame, w["thewinners"])], shot)
        ranks = [t for t in frame if t[5].startswith(w["rank"] + " : ")]
        scores = [t for t in frame if re.fullmatch(r"\d{6}", t[5])]
        places = [t for t in frame if re.fullmatch(r"\d\.", t[5])]
        self.assertEqual(len(ranks), min(self.seats, 3), frame)
        self.assertEqual(len(scores), len(ranks), frame)
        self.assertEqual(len(places), len(ranks), frame)
        for item in ranks + scores + places:
            self.assert_on_screen(pixel, item)
        # Each block's place matches its score: by x, the left block holds the
        # second entry, the middle the first, the right the third.
        by_x = lambda items: sorted(items, key=lambda t: t[0])
        left_mid_right = [int(s[5]) for s in by_x(scores)]
        order = [1, 0, 2][:len(scores)]
        values = [0] * len(scores)
        for position, k in enumerate(order):
            values[k] = left_mid_right[position]
        shown = [0] * len(places)
        for position, k in enumerate(order):
            shown[k] = int(by_x(places)[position][5][0])
        if winner is None:
            self.assertEqual(values, sorted(values, reverse=True), "best not in the middle")
            self.assertEqual(shown, places_of(values))
            return values, shown
        # The name over the middle block: the text nearest above its score.
        middle = by_x(scores)[1] if len(scores) > 1 else by_x(scores)[0]
        centre = middle[0] + middle[2] / 2
        above = [t for t in frame if t[1] < middle[1] and t not in ranks + places
                 and t[5] != w["thewinners"]]
        name = min(above, key=lambda t: (abs(t[0] + t[2] / 2 - centre), middle[1] - t[1]))
        self.assertEqual(name[5], winner, "the winner is not on the top block: %r" % (frame,))
        self.assertEqual(values[1:], sorted(values[1:], reverse=True), "the rest not by points")
        self.assertEqual(shown, [1] + [p + 1 for p in places_of(values[1:])])
        return values, shown

    # ---- the runs ------------------------------------------------------------------------------

    def play_everything(self, language, size):
        self.start(language, size)
        w = self.words

        # A league of three games between three players.
        self.click_title("league")
        self.take_seats(3, toggle=(1, 2, 3))
        self.board(1)
        self.check_league_standings(3)
        self.click_aside()
        for game in range(1, 4):
            self.play_starter_wins(game)
            self.check_banner("banner-%s" % self.tag if game == 1 else None)
            self.click_aside()  # the final board goes
            self.check_league_standings(3 - game, "league-%s" % self.tag if game == 3 else None)
            self.click_aside()
        values, _ = self.check_podium("league-podium-%s" % self.tag)
        self.assertEqual(len(values), 3)
        self.click_aside()
        self.assertTrue(self.run_.wait_for_count("title: menu open", 2), self.run_.output())

        # A single game of the same three: the losers share the second place.
        time.sleep(0.5)
        self.click_title("single")
        self.take_seats(3, toggle=())
        self.board(2)
        self.play_starter_wins(4)
        self.check_banner(None)
        self.click_aside()
        winner = [l for l in self.run_.lines() if l.startswith("game over: ")][-1].split(" ", 4)[4]
        values, shown = self.check_podium("podium-%s" % self.tag, winner)
        self.assertEqual(values[1], values[2], "the losers scored alike")
        self.assertEqual(shown, [1, 2, 2])
        self.click_aside()
        self.assertTrue(self.run_.wait_for_count("title: menu open", 3), self.run_.output())

        # A series of two: its standings before and after the first game. On
        # its set-up, a computer's kind first, clear of the ball.
        time.sleep(0.5)
        self.click_title("series")
        mark = len(self.run_.lines())
        self.check_computer_kind_clear_of_the_ball()
        self.take_seats(2, toggle=(), back=(3,), mark=mark)
        self.board(3)
        frame = self.wait_texts([w["upto3wins"], w["pressbutton"]],
                                after=max(len(self.frames()) - 3, 0))
        self.screenshot_showing([self.item(frame, text)
                                 for text in (w["upto3wins"], w["pressbutton"])])
        self.assertEqual(sorted(t[5] for t in frame if re.fullmatch(r"\d\d", t[5])), ["00", "00"])
        self.click_aside()
        self.play_starter_wins(5)
        self.check_banner(None)
        self.click_aside()
        frame = self.wait_texts([w["upto3wins"], w["pressbutton"], "01"],
                                after=max(len(self.frames()) - 3, 0))
        self.screenshot_showing([self.item(frame, text)
                                 for text in (w["upto3wins"], w["pressbutton"], "01")],
                                "series-%s" % self.tag)
        self.assertEqual(self.run_.quit_with_alt_f4(), 0)

    def test_english_at_640_by_480(self):
        self.play_everything("en", (640, 480))

    def test_german_at_1440_by_900(self):
        self.play_everything("de", (1440, 900))


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)
