"""The installed packages as a user and an administrator meet them: the game
from /usr/games to its title menu and out with status 0, every program's
--version, the service started as its system user with the installed
configuration, the rules' replay tool on a worked game, and the manual
pages. Run by scripts/package-test.sh after
`apt-get install ./*.deb`."""
import os
import re
import socket
import subprocess
import sys
import time
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from quarx_run import QuarxRun, loopback_probes  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
GAME = "/usr/games/quarx"
SERVICE = "/usr/bin/quarx-hiscored"
REPLAY = "/usr/games/quarx-replay"
ENGINE = "/usr/games/quarx-engine"
CASES = os.path.join(SOURCE, "tests", "replay", "cases")
CONF = "/etc/quarx-hiscored/quarx-hiscored.conf"


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(Quarx VERSION ([0-9.]+)", f.read()).group(1)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class InstalledGame(unittest.TestCase):
    def test_title_menu_and_quit(self):
        started = time.monotonic()
        run = QuarxRun(GAME, prepare=loopback_probes)
        try:
            # A fresh HOME: nothing but the language choice and the probe ports.
            self.assertTrue(run.wait_for_line("title: menu open", timeout=90), run.output()[-3000:])
            print("first start to the title menu: %.2f s" % (time.monotonic() - started))
            run.window_id()
            self.assertEqual(run.quit_with_alt_f4(), 0, run.output()[-3000:])
            self.assertNotIn("VXL Error", run.output())
            self.assertTrue(os.path.isfile(os.path.join(run.home, ".vexel", "quarx", "OPTIONS.INI")))
        finally:
            run.close()

    def test_every_program_tells_its_version_without_a_display(self):
        version = project_version()
        env = dict(os.environ, DISPLAY="")
        for program in (GAME, SERVICE, REPLAY, ENGINE):
            for switch, want in (("--version", "%s %s\n" % (os.path.basename(program), version)),
                                 ("--help", "Usage: ")):
                r = subprocess.run([program, switch], capture_output=True, text=True, env=env,
                                   timeout=30)
                self.assertEqual(r.returncode, 0, (program, switch, r.stderr))
                self.assertIn(want, r.stdout, (program, switch))
        r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "quarx", "quarx-data",
                            "quarx-hiscored", "quarx-tools"], capture_output=True, text=True,
                           check=True)
        self.assertEqual(r.stdout, version * 4)
        release = ET.parse("/usr/share/metainfo/org.quarx.quarx.metainfo.xml").find(
            "releases/release")
        self.assertEqual(release.get("version"), version)

    def test_manual_pages_are_found(self):
        for name, section in (("quarx", "6"), ("quarx-hiscored", "8"), ("quarx-replay", "6"),
                              ("quarx-engine", "6")):
            r = subprocess.run(["man", "-w", name], capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(r.stdout.strip().startswith("/usr/share/man/man%s/%s.%s"
                                                        % (section, name, section)), r.stdout)
            # Rendered without a warning.
            r = subprocess.run(["man", "--warnings=w", name], capture_output=True, text=True,
                               env=dict(os.environ, MANPAGER="cat", MANWIDTH="80"))
            self.assertEqual((r.returncode, r.stderr), (0, ""), name)
            self.assertIn("SYNOPSIS", r.stdout)


class InstalledTools(unittest.TestCase):
    def test_replay_plays_worked_games_exactly(self):
        # From the tools package, run by anyone from any folder, with no
        # display and a HOME it must not need.
        self.assertEqual(subprocess.run(["dpkg", "-S", REPLAY], capture_output=True, text=True,
                                        check=True).stdout, "quarx-tools: %s\n" % REPLAY)
        env = dict(os.environ, DISPLAY="", HOME="/nonexistent")
        for case in ("original_corner_chain", "weapons_protector_extended"):
            with open(os.path.join(CASES, case + ".in"), "rb") as stdin:
                r = subprocess.run([REPLAY], stdin=stdin, capture_output=True, env=env, cwd="/",
                                   timeout=30)
            with open(os.path.join(CASES, case + ".out"), "rb") as f:
                expected = f.read()
            self.assertEqual((r.returncode, r.stderr), (0, b""), case)
            self.assertEqual(r.stdout, expected, case)
        # A bad line: status 2 and the line named.
        r = subprocess.run([REPLAY], input="game 0\njump 1 2\n", capture_output=True, text=True,
                           env=env, timeout=30)
        self.assertEqual((r.returncode, r.stderr),
                         (2, 'error line 2: unknown command "jump"\n'))

    def test_engine_answers_a_worked_game(self):
        self.assertEqual(subprocess.run(["dpkg", "-S", ENGINE], capture_output=True, text=True,
                                        check=True).stdout, "quarx-tools: %s\n" % ENGINE)
        env = dict(os.environ, DISPLAY="", HOME="/nonexistent")
        # The corner's second ball explodes it into both neighbours, taking
        # player 1's only cell in a chain: player 1 is out.
        r = subprocess.run([ENGINE], input="game 0\ndrop 0 0\ndrop 1 0\ndrop 1 0\ndrop 0 0\n"
                           "jump\n", capture_output=True, text=True, env=env, cwd="/", timeout=30)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertEqual(r.stdout, 'ok\nok next 1\nok next 0\nillegal\nok over 1\n'
                                   'error unknown command "jump"\n')


class InstalledService(unittest.TestCase):
    def test_serves_a_table_as_its_user_with_the_installed_configuration(self):
        st = os.stat(CONF)
        self.assertEqual(st.st_mode & 0o777, 0o640)
        import grp
        import pwd
        self.assertEqual(grp.getgrgid(st.st_gid).gr_name, "quarx-hiscored")
        user = pwd.getpwnam("quarx-hiscored")
        state = os.stat("/var/lib/quarx-hiscored")
        self.assertEqual(state.st_uid, user.pw_uid)

        port = free_port()
        # setpriv executes the service itself (runuser would stay as its
        # parent), so the signal and the exit status are the service's own.
        proc = subprocess.Popen(["setpriv", "--reuid=quarx-hiscored", "--regid=quarx-hiscored",
                                 "--init-groups", SERVICE,
                                 "--config", CONF, "--listen=127.0.0.1:%d" % port],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            line = proc.stdout.readline()
            self.assertEqual(line, "listening on 127.0.0.1:%d\n" % port, proc.stderr.read()
                             if proc.poll() is not None else "")
            with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
                s.sendall(b"GET /hs/get_score.php?data=quarx%2cscore%2c0%2c1 HTTP/1.0\r\n\r\n")
                reply = b""
                while True:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    reply += chunk
            self.assertTrue(reply.startswith(b"HTTP/1.0 200") or reply.startswith(b"HTTP/1.1 200"),
                            reply[:200])
            # The store was created in the state folder, owned by the service.
            self.assertEqual(os.stat("/var/lib/quarx-hiscored/hiscores.db").st_uid, user.pw_uid)
        finally:
            proc.terminate()
            out, err = proc.communicate(timeout=15)
        self.assertEqual(proc.returncode, 0, err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
