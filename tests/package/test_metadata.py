"""The desktop metadata and manual pages pass Debian's own checkers, and every
screenshot the metainfo names is in docs/screens/.
  test_metadata.py SOURCE_DIR METAINFO (the metainfo written by the build)"""
import glob
import os
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

SOURCE, METAINFO = sys.argv[1], sys.argv[2]


class Metadata(unittest.TestCase):
    def run_clean(self, cmd):
        r = subprocess.run(cmd, capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, "%s\n%s%s" % (" ".join(cmd), r.stdout, r.stderr))
        return r

    def test_metainfo_validates_pedantically(self):
        r = self.run_clean(["appstreamcli", "validate", "--pedantic", "--no-net",
                            "--no-color", METAINFO])
        # Pedantic hints are printed but do not fail the command: there must be none.
        self.assertNotRegex(r.stdout, r"^[IPWE]: ", r.stdout)

    def test_desktop_entry_validates(self):
        desktop = os.path.join(SOURCE, "game/shell/install/org.quarx.quarx.desktop")
        r = self.run_clean(["desktop-file-validate", desktop])
        self.assertEqual(r.stdout + r.stderr, "")

    def test_screenshots_exist_in_the_repository(self):
        images = [e.text for e in ET.parse(METAINFO).iter("image")]
        self.assertGreaterEqual(len(images), 3)
        for url in images:
            self.assertTrue(url.startswith("https://"), url)
            name = url.rsplit("/", 1)[1]
            self.assertTrue(os.path.isfile(os.path.join(SOURCE, "docs/screens", name)), url)
        for shot in ET.parse(METAINFO).iter("screenshot"):
            self.assertTrue((shot.findtext("caption") or "").strip())

    def test_manual_pages_render_without_warnings(self):
        pages = sorted(glob.glob(os.path.join(SOURCE, "docs/man/*.[1-8]")))
        names = {os.path.basename(p) for p in pages}
        self.assertLessEqual({"quarx.6", "quarx-hiscored.8", "quarx-replay.6",
                              "quarx-engine.6"}, names)
        for page in pages:
            r = self.run_clean(["groff", "-ww", "-z", "-man", page])
            self.assertEqual(r.stderr, "", page)
            # As man(1) shows a page file, with its own warnings on.
            r = subprocess.run(["man", "--warnings=w", "-l", page], capture_output=True,
                               text=True, env=dict(os.environ, MANPAGER="cat", MANWIDTH="80"))
            self.assertEqual((r.returncode, r.stderr), (0, ""), page)
            self.assertIn("SYNOPSIS", r.stdout, page)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
