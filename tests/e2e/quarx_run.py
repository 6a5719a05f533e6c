"""Helpers for end-to-end tests: start the real quarx binary in a fresh HOME on
the X display the test run provides, read its log, find its window, end it."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

# How long a wait for the game gives up after. Every wait polls and returns as
# soon as what it waits for is there, so a long bound costs a passing run
# nothing; it only has to hold on a busy machine, where a start-up alone has
# taken 27 s (two cores, a dozen compilers beside it).
PATIENCE = 120
# The player set-up at 640 x 480: the first two seats' rows and the start.
SETUP_SEAT_ROW = {1: (160, 88), 2: (160, 187)}
SETUP_START = (480, 460)


class QuarxRun:
    def __init__(self, binary, args=(), env_extra=None, prepare=None, language="en", home=None):
        """prepare(home) runs before the game starts, to put files in place.
        With a language code the options file gets that language as the stored
        choice with "do not ask again" (unless prepare wrote a choice itself),
        so the run starts without the language selection; None leaves it out.
        A given home is used as it is and kept after the run (the caller owns
        it), so several runs can share their files."""
        self.games_over = 0  # "game over" lines taken care of by end_of_game
        self.screens = {}  # how many of each "...: open" line wait_for_screen has waited for
        self.turns = 0  # "turn: " lines waited for by wait_for_new_turn
        self.binary = os.path.abspath(binary)
        self.own_home = home is None
        self.home = home or tempfile.mkdtemp(prefix="quarx-e2e-home-")
        if prepare:
            prepare(self.home)
        if language:
            store_language_choice(self.home, language)
        self.log_path = os.path.join(self.home, "stdout-%d.log" % time.monotonic_ns())
        env = dict(os.environ)
        env["HOME"] = self.home
        env.setdefault("SDL_AUDIODRIVER", "dummy")
        if env_extra:
            env.update(env_extra)
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen([self.binary, *args], stdout=self.log,
                                     stderr=subprocess.STDOUT, env=env,
                                     cwd=self.home)

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("latin-1")

    def lines(self):
        return self.output().splitlines()

    def wait_for_line(self, text, timeout=PATIENCE):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if text in self.lines():
                return True
            if self.proc.poll() is not None:
                return text in self.lines()
            time.sleep(0.1)
        return False

    def window_id(self, timeout=PATIENCE):
        deadline = time.time() + timeout
        while time.time() < deadline:
            r = subprocess.run(["xdotool", "search", "--name", "^Quarx"],
                               capture_output=True, text=True)
            ids = r.stdout.split()
            if ids:
                return ids[0]
            time.sleep(0.2)
        raise AssertionError("no Quarx window appeared")

    def window_geometry(self, wid):
        r = subprocess.run(["xdotool", "getwindowgeometry", wid],
                           capture_output=True, text=True, check=True)
        m = re.search(r"Geometry: (\d+)x(\d+)", r.stdout)
        p = re.search(r"Position: (-?\d+),(-?\d+)", r.stdout)
        return (int(m.group(1)), int(m.group(2)),
                int(p.group(1)) if p else 0, int(p.group(2)) if p else 0)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], check=True)

    def wait_for_count(self, text, n, timeout=PATIENCE):
        """True once the log holds the line `text` at least n times."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.lines().count(text) >= n:
                return True
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        return self.lines().count(text) >= n

    def wait_for_prefix_count(self, prefix, n, timeout=PATIENCE):
        """True once the log holds at least n lines starting with `prefix`."""
        def count():
            return sum(1 for l in self.lines() if l.startswith(prefix))
        deadline = time.time() + timeout
        while time.time() < deadline and count() < n:
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        return count() >= n

    def end_of_game(self, aside):
        """The final board stays with the winner's banner: once the game has
        printed its end, a click at `aside` takes the banner away."""
        self.games_over += 1
        ok = self.wait_for_prefix_count("game over: ", self.games_over)
        self.click(aside)
        return ok

    # A screen that starts, and a turn that begins, reset the pointer, which
    # forgets the clicks made before; the game says when it has done so. A
    # click sent earlier (while music fades out or a chain runs on a busy
    # machine) would be lost, so the clicks on a new screen wait for its line.

    def wait_for_screen(self, line):
        """Waits for the next showing of a screen to take clicks: `line` is
        its "...: open" line (player set-up, standings, podium)."""
        n = self.screens.get(line, 0) + 1
        if not self.wait_for_count(line, n):
            raise AssertionError("no %r (%d):\n%s" % (line, n, self.output()[-3000:]))
        self.screens[line] = n

    def wait_for_setup(self):
        self.wait_for_screen("setup: open")

    def start_two_humans(self):
        """From the player set-up (at 640 x 480): the first two seats made
        human, and the match started."""
        self.wait_for_setup()
        self.click_seat(SETUP_SEAT_ROW[1], 1, "human")
        self.click_seat(SETUP_SEAT_ROW[2], 2, "human")
        self.click(SETUP_START)

    def click_standings(self, point):
        """Clicks the standings between games away once they take clicks."""
        self.wait_for_screen("standings: open")
        self.click(point)

    def click_podium(self, point):
        """Clicks the podium away once it takes clicks."""
        self.wait_for_screen("podium: open")
        self.click(point)

    def wait_for_new_turn(self):
        """Waits for a turn to begin after the last one waited for."""
        if not self.wait_for_prefix_count("turn: ", self.turns + 1):
            raise AssertionError("no turn %d:\n%s" % (self.turns + 1, self.output()[-3000:]))
        self.turns = sum(1 for l in self.lines() if l.startswith("turn: "))

    def play(self, point, settle=0.4):
        """A move: a click at `point` once a new turn has begun."""
        self.wait_for_new_turn()
        self.click(point, settle)

    def try_cell(self, point, timeout=6):
        """A click on a cell of the board; True when the rules took it (a new
        turn began or the game ended within `timeout` seconds), False when
        they refused it (a refused click starts no turn)."""
        turns = self.count("turn: ")
        self.click(point)
        return self.poll(lambda: self.count("turn: ") > turns or self.count("game over: "),
                         timeout)

    def find_window(self):
        """Waits for the window and keeps its origin for `click`."""
        wid = self.window_id()
        _, _, x, y = self.window_geometry(wid)
        self.origin = (x, y)
        return wid

    def click(self, point, settle=0.4, button=1):
        """A click at `point` of the window (find_window first), the left
        button unless told: the pointer moved there, the button held 200 ms,
        so that the game sees it even when the machine is busy (a press and
        its release within one frame are no click), then released; `settle`
        seconds to react."""
        x, y = point
        self.xdotool("mousemove", str(self.origin[0] + x), str(self.origin[1] + y))
        time.sleep(0.15)
        self.xdotool("mousedown", str(button))
        time.sleep(0.2)
        self.xdotool("mouseup", str(button))
        time.sleep(settle)

    def right_click(self, point, settle=0.4):
        self.click(point, settle, button=3)

    def click_seat(self, point, seat, kind, button=1):
        """A click on seat `seat`'s row of the player set-up (at `point`) that
        must turn it into `kind` ("human", "computer1" ... "computer3",
        "inactive"): waits until the game says the seat changed, so the next
        click or the start is never sent before this one landed, and a click
        lost or counted twice fails here instead of as a match that never
        begins."""
        prefix = "setup: seat %d " % seat
        before = self.count(prefix)
        self.click(point, 0.05, button)
        if not self.poll(lambda: self.count(prefix) > before):
            raise AssertionError("seat %d did not change:\n%s" % (seat, self.output()[-3000:]))
        time.sleep(0.1)  # a second line from a click counted twice shows too
        said = [l for l in self.lines() if l.startswith(prefix)]
        if len(said) != before + 1 or said[-1] != prefix + kind:
            raise AssertionError("seat %d: expected one change to %s, the game said %s" %
                                 (seat, kind, said[before:]))

    def screenshot(self, name):
        """The window as it is now, as e2e-<name>.png beside the binary (the
        build folder); the file's path."""
        path = os.path.join(os.path.dirname(self.binary), "e2e-%s.png" % name)
        subprocess.run(["import", "-window", self.window_id(), path], check=True)
        return path

    def count(self, prefix):
        """How many lines of the log start with `prefix`."""
        return sum(1 for l in self.lines() if l.startswith(prefix))

    def poll(self, predicate, timeout=PATIENCE):
        """True once `predicate()` holds; False at the timeout or when the
        game has ended without it."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if predicate():
                return True
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        return bool(predicate())

    def quit_with_alt_f4(self, timeout=PATIENCE):
        """Left Alt + F4; the exit status (the keys are released either way)."""
        self.xdotool("keydown", "Alt_L", "keydown", "F4")
        try:
            return self.wait(timeout=timeout)
        finally:
            self.xdotool("keyup", "F4", "keyup", "Alt_L")

    def terminate(self):
        self.proc.send_signal(signal.SIGTERM)

    def wait(self, timeout=PATIENCE):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("quarx did not end in time:\n" + self.output()[-3000:])

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.log.close()
        if self.own_home:
            shutil.rmtree(self.home, ignore_errors=True)


def store_language_choice(home, code, dont_show=1):
    """Appends the language choice to OPTIONS.INI unless it holds one."""
    folder = os.path.join(home, ".vexel", "quarx")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "OPTIONS.INI")
    if os.path.exists(path):
        with open(path, "rb") as f:
            if b"[LANGUAGECOUNTRY]" in f.read():
                return
    with open(path, "ab") as f:
        f.write(b"\r\n[LANGUAGECOUNTRY]\r\nCONTLANG=%s\r\nDONTSHOW=%d\r\n"
                % (code.encode(), dont_show))


def loopback_probes(home):
    """Points the start-up probe at a loopback port nobody listens on (appended
    to OPTIONS.INI), so a run never tries the public probe hosts."""
    import socket
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    folder = os.path.join(home, ".vexel", "quarx")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "OPTIONS.INI"), "ab") as f:
        f.write(b"\r\n[server]\r\n")
        for n in (1, 2, 3):
            f.write(b"probe%d=127.0.0.1:%d\r\n" % (n, port))


def text_frames(lines):
    """Every frame the QUARX_TRACE_TEXT trace printed: a list of (x, y, width, height, colour, text)."""
    frames, current = [], None
    for line in lines:
        if line == "texts:":
            current = []
        elif line == "texts end" and current is not None:
            frames.append(current)
            current = None
        elif line.startswith("text: ") and current is not None:
            x, y, w, h, colour, text = line[len("text: "):].split(" ", 5)
            current.append((int(x), int(y), int(w), int(h), colour, text))
    return frames


def latest_layout(lines):
    """The widgets of the last dialog layout the game printed (it prints them
    with PEBBL_TRACE_LAYOUT set): (title, {id: (x, y, width, height, select)}),
    a tab strip's headers as "<id>#<k>"."""
    title, widgets, current = None, {}, None
    for line in lines:
        if line.startswith("pebbl layout: "):
            current = (line[len("pebbl layout: "):], {})
        elif line.startswith("pebbl widget: ") and current is not None:
            parts = line[len("pebbl widget: "):].rsplit(" ", 5)
            current[1][parts[0]] = tuple(int(v) for v in parts[1:])
        elif line.startswith("pebbl tab: ") and current is not None:
            # A tab strip's header k, as "<strip>#<k>" with the strip's y and height.
            strip, k, x, w = line[len("pebbl tab: "):].rsplit(" ", 3)
            _, y, _, h, _ = current[1][strip]
            current[1]["%s#%s" % (strip, k)] = (int(x), y, int(w), h, 0)
        elif line == "pebbl layout end" and current is not None:
            title, widgets = current
            current = None
    return title, widgets


def assert_in_order(lines, expected):
    """Every expected line (exact text, or a compiled regex) appears in order."""
    pos = 0
    for want in expected:
        while pos < len(lines):
            line = lines[pos]
            pos += 1
            if (want.fullmatch(line) if hasattr(want, "fullmatch") else line == want):
                break
        else:
            raise AssertionError("missing or out of order: %r\n--- log ---\n%s"
                                 % (getattr(want, "pattern", want), "\n".join(lines)))
