"""The frame cache seen through the real game: the title menu and the options
dialog opened from it look the same, pixel for pixel, whether the game draws
every frame in full (QUARX_FRAME_CACHE=0) or copies what stays the same from
one frame to the next. Both runs keep the mouse on the same spot, away from
every button, so nothing on either screen moves.

Usage: test_frame_cache.py <path to quarx>"""
import os
import subprocess
import sys
import time
import unittest

from quarx_run import PATIENCE, QuarxRun, latest_layout, loopback_probes

BINARY = None
OPTIONS_BUTTON = (468, 268)  # the title's options button at 640 x 480
REST = (630, 470)  # the lower right corner: no button, no widget
SINGLE_BUTTON = (271, 268)
CELL_00 = (110, 114)
CELL_02 = (110, 198)  # under the menu's panel once it opens
PANELS = ((20, 10), (340, 10))  # seat 1's and seat 2's panels: the one to move opens the menu


def prepare_home(home):
    folder = os.path.join(home, ".vexel", "quarx")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "OPTIONS.INI"), "wb") as f:
        f.write(b"[DISPLAY]\r\nUSESYSTEMPOINTER=0\r\n")
    loopback_probes(home)


def settled_screenshot(run, name):
    """A screenshot once two taken a moment apart agree: whatever was still
    changing (a button shrinking back, the pointer arriving) has come to rest."""
    last = None
    deadline = time.time() + 30
    while time.time() < deadline:
        path = run.screenshot(name)
        with open(path, "rb") as f:
            data = f.read()
        if data == last:
            return path
        last = data
        time.sleep(0.3)
    return path


def differing_pixels(a, b):
    result = subprocess.run(["compare", "-metric", "AE", a, b, "null:"],
                            capture_output=True, text=True)
    return int(float(result.stderr.split()[0]))


class FrameCacheTest(unittest.TestCase):
    def shots(self, cache):
        run = QuarxRun(BINARY, env_extra={"QUARX_FRAME_CACHE": cache}, prepare=prepare_home)
        try:
            self.assertTrue(run.wait_for_line("title: menu open"), run.output()[-2000:])
            run.find_window()
            run.xdotool("mousemove", str(run.origin[0] + REST[0]), str(run.origin[1] + REST[1]))
            title = settled_screenshot(run, "cache%s-title" % cache)
            run.click(OPTIONS_BUTTON)
            run.xdotool("mousemove", str(run.origin[0] + REST[0]), str(run.origin[1] + REST[1]))
            # The dialog is there once the window no longer shows the title.
            self.assertTrue(run.poll(lambda: differing_pixels(
                title, run.screenshot("cache%s-options" % cache)) > 10000, 60))
            options = settled_screenshot(run, "cache%s-options" % cache)
            self.assertEqual(run.quit_with_alt_f4(), 0)
            return title, options
        finally:
            run.close()

    def menu_over_the_board(self, cache):
        """A screenshot of the in-game menu, opened after a move of each seat
        (the second one's ball lies under the menu's panel), while the balls
        behind it keep turning; and the box its buttons span."""
        run = QuarxRun(BINARY, env_extra={"QUARX_FRAME_CACHE": cache, "PEBBL_TRACE_LAYOUT": "1"},
                       prepare=prepare_home)
        try:
            self.assertTrue(run.wait_for_line("title: menu open"), run.output()[-2000:])
            run.find_window()
            time.sleep(0.5)
            run.click(SINGLE_BUTTON)
            run.start_two_humans()
            for cell in (CELL_00, CELL_02):
                run.play(cell)
            run.wait_for_new_turn()
            for panel in PANELS:
                run.click(panel)
            widgets = {}
            deadline = time.time() + PATIENCE
            while "abandonGame" not in widgets and time.time() < deadline:
                widgets = latest_layout(run.lines())[1] if "pebbl layout end" in run.lines() else {}
                time.sleep(0.05)
            self.assertIn("abandonGame", widgets, run.output()[-3000:])
            run.xdotool("mousemove", str(run.origin[0] + REST[0]), str(run.origin[1] + REST[1]))
            time.sleep(1.0)  # the pointer arrived, the dialog's buttons at rest
            shot = run.screenshot("cache%s-game-menu" % cache)
            boxes = [w[:4] for w in widgets.values()]
            left = min(x for x, _, _, _ in boxes)
            top = min(y for _, y, _, _ in boxes)
            right = max(x + w for x, _, w, _ in boxes)
            bottom = max(y + h for _, y, _, h in boxes)
            return shot, (left, top, right - left, bottom - top)
        finally:
            run.close()

    def test_the_game_menu_over_turning_balls_looks_the_same_either_way(self):
        # The menu's panel covers the board where it lies, so within its
        # buttons' span nothing of the balls turning behind it shows: drawn
        # in full or with its unchanged part kept in the cache's picture, the
        # span must be the same pixel for pixel.
        full, box = self.menu_over_the_board("0")
        cached, cached_box = self.menu_over_the_board("1")
        self.assertEqual(box, cached_box)
        crops = []
        for shot in (full, cached):
            crop = shot[:-4] + "-menu.png"
            left, top, width, height = box
            subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (width, height, left, top),
                            "+repage", crop], check=True)
            crops.append(crop)
        self.assertGreater(box[2] * box[3], 10000)
        self.assertEqual(differing_pixels(*crops), 0, "%s and %s differ" % tuple(crops))

    def test_title_and_options_look_the_same_either_way(self):
        full = self.shots("0")
        cached = self.shots("1")
        for name, a, b in zip(("title", "options"), full, cached):
            self.assertEqual(differing_pixels(a, b), 0, "%s: %s and %s differ" % (name, a, b))
        # The options dialog is on the second pair: it differs from the title.
        self.assertGreater(differing_pixels(full[0], full[1]), 10000)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
