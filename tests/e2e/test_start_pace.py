"""The start-up logos skipped by clicks, and the vertical-sync choice of the
display dialog, with the real game under Xvfb in one run.

The first probe host is a listener whose accept queue is full (it can only
time out, after 5 s), the second one answers: the clicks end the logos long
before the probe has its answer, so the game must wait for it and still take
it over (the options' upload box, which follows the probe on a first start).
Then the vertical-sync box is switched off and saved: the file holds it and
the screen is opened again without asking for vertical sync.

Usage: test_start_pace.py <path to quarx>"""
import os
import shutil
import sys
import tempfile
import time
import unittest

from quarx_run import PATIENCE, QuarxRun, latest_layout, loopback_probes
from test_logos_probe import CountingListener, FullListener

BINARY = None
TITLE_OPTIONS = (468, 268)


def options_file(home):
    with open(os.path.join(home, ".vexel", "quarx", "OPTIONS.INI"), "rb") as f:
        return f.read()


class StartPaceTest(unittest.TestCase):
    def wait_line(self, run, line, count=1):
        if not run.wait_for_count(line, count):
            self.fail("no %r (%d) in:\n%s" % (line, count, run.output()[-3000:]))

    def layout_with(self, run, widget, after=0):
        deadline = time.time() + PATIENCE
        while time.time() < deadline:
            lines = run.lines()
            if lines.count("pebbl layout end") > after:
                _, widgets = latest_layout(lines)
                if widget in widgets:
                    return widgets
            time.sleep(0.05)
        self.fail("no layout with %r:\n%s" % (widget, run.output()[-3000:]))

    def click_widget(self, run, widget, after=0, settle=0.4):
        x, y, w, h, _ = self.layout_with(run, widget, after)[widget]
        run.click((x + w // 2, y + h // 2), settle)

    def test_clicks_skip_the_logos_and_the_probe_still_answers(self):
        slow, answering = FullListener(), CountingListener()
        home = tempfile.mkdtemp(prefix="quarx-e2e-pace-")
        self.addCleanup(shutil.rmtree, home, True)
        folder = os.path.join(home, ".vexel", "quarx")
        os.makedirs(folder)
        with open(os.path.join(folder, "OPTIONS.INI"), "wb") as f:
            f.write(b"[DISPLAY]\r\nUSESYSTEMPOINTER=0\r\n[server]\r\n")
            f.write(b"probe1=127.0.0.1:%d\r\nprobe2=127.0.0.1:%d\r\nprobe3=127.0.0.1:%d\r\n"
                    % (slow.port, answering.port, answering.port))
        run = QuarxRun(BINARY, home=home, env_extra={"PEBBL_TRACE_LAYOUT": "1"})
        self.addCleanup(run.close)
        self.addCleanup(slow.close)
        self.addCleanup(answering.close)

        self.wait_line(run, "Init Finalized")
        run.find_window()
        # A click for each logo; the probe's first host holds the probe for
        # five seconds, so the logos are gone long before its answer.
        started = time.time()
        for _ in range(3):
            run.click((320, 240), settle=0.1)
        self.wait_line(run, "probe: internet reachable")
        lines = run.lines()
        skipped = [l for l in lines if l.startswith("logos: ")]
        self.assertEqual(len(skipped), 1, run.output()[-3000:])
        self.assertGreaterEqual(int(skipped[0].split()[1]), 1)
        # The skip was printed before the probe's answer: the logos were gone
        # while the probe still waited.
        self.assertLess(lines.index(skipped[0]),
                        next(i for i, l in enumerate(lines) if l.startswith("probe time: ")))
        took = [l for l in lines if l.startswith("probe time: ")]
        print("figure: %s; the game took %.1f s from its window to the probe's answer"
              % (took[0], time.time() - started))
        self.assertGreaterEqual(int(took[0].split()[2]), 4000)  # the slow host's time-out
        self.assertEqual(answering.count, 1)

        # The probe's answer was kept: a first start's upload box follows it.
        self.wait_line(run, "title: menu open")
        time.sleep(0.5)
        mark = run.lines().count("pebbl layout end")
        run.click(TITLE_OPTIONS)
        self.layout_with(run, "tab#3", after=mark)
        time.sleep(0.5)
        self.assertEqual(self.layout_with(run, "upl")["upl"][4], 1)

        # The display dialog's vertical sync, on by default, switched off and
        # saved: the file keeps it and the screen is opened without it.
        mark = run.lines().count("pebbl layout end")
        self.click_widget(run, "dsp")
        x, y, w, h, select = self.layout_with(run, "vSy", after=mark)["vSy"]
        self.assertEqual(select, 1)
        self.assertIn("Vertical sync: requested 1", "\n".join(run.lines()))
        run.click((x + 8, y + h // 2))
        self.click_widget(run, "bck")
        self.click_widget(run, "tab#3")
        self.click_widget(run, "sav", settle=0.1)
        self.wait_line(run, "options: saved")
        self.wait_line(run, "title: menu open", 2)
        self.assertIn(b"VSYNC=0\r\n", options_file(home))
        self.assertIn(b"WEBUPLOAD=1\r\n", options_file(home))
        self.assertTrue(any(l.startswith("Vertical sync: requested 0") for l in run.lines()))
        self.assertEqual(run.quit_with_alt_f4(), 0)

    def test_the_last_logo_keeps_its_second_and_its_skip_with_the_load_behind_it(self):
        """Refused probes answer before the last logo shows, so the start-up
        loads behind that logo: untouched, the three logos still take their
        three seconds before the title; clicked through, each of the three,
        the last one too, is skipped."""
        for clicking in (False, True):
            with self.subTest(clicking=clicking):
                run = QuarxRun(BINARY, prepare=loopback_probes)
                self.addCleanup(run.close)
                self.wait_line(run, "Init Finalized")
                began = time.time()
                if clicking:
                    run.find_window()
                    # Clicks in a corner of the title where nothing is, until
                    # the logos are gone.
                    while not any(l.startswith("logos: ") for l in run.lines()):
                        if time.time() - began > PATIENCE:
                            self.fail("no skip line:\n" + run.output()[-3000:])
                        run.click((2, 2), settle=0.05)
                self.wait_line(run, "title: menu open")
                took = time.time() - began
                skips = [l for l in run.lines() if l.startswith("logos: ")]
                lines = run.lines()
                self.assertLess(lines.index("probe: internet not reachable"),
                                lines.index("title: menu open"))
                if clicking:
                    self.assertEqual(skips, ["logos: 3 skipped"], run.output()[-3000:])
                    print("figure: clicked through, the title %.1f s after the start-up" % took)
                else:
                    self.assertEqual(skips, [])
                    # Lines are read every tenth of a second: the start's
                    # line may be seen that much late.
                    self.assertGreaterEqual(took, 3.0 - 0.1)
                self.assertEqual(run.quit_with_alt_f4(), 0)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)
