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

from quarx_run import QuarxRun, loopback_probes

BINARY = None
OPTIONS_BUTTON = (468, 268)  # the title's options button at 640 x 480
REST = (630, 470)  # the lower right corner: no button, no widget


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
