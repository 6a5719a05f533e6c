"""A fresh HOME for the figure scripts: the language already chosen (no
selection screen) and every connectivity probe pointed at a closed port, so a
start never waits on the network."""
import os
import socket


def refused_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def prepare(home):
    folder = os.path.join(home, ".vexel", "quarx")
    os.makedirs(folder)
    port = refused_port()
    with open(os.path.join(folder, "OPTIONS.INI"), "wb") as f:
        f.write(b"[LANGUAGECOUNTRY]\r\nCONTLANG=en\r\nDONTSHOW=1\r\n[server]\r\n")
        for n in (1, 2, 3):
            f.write(b"probe%d=127.0.0.1:%d\r\n" % (n, port))


def stop(proc):
    """Ends the game started as `proc`: asked first, killed when it does not go."""
    import subprocess

    proc.terminate()
    try:
        proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def run_to_title(game, at_title, env=None, timeout=60):
    """Starts the game in a fresh HOME (prepared as above) and, once its log
    says the title menu is open, calls at_title(pid, seconds since the start)
    while it is still running; then ends it. Returns what at_title returned
    (None when the title was never reached) and the game's output."""
    import shutil
    import subprocess
    import tempfile
    import time

    home = tempfile.mkdtemp(prefix="quarx-figures-")
    try:
        prepare(home)
        log_path = os.path.join(home, "stdout.log")
        environment = dict(os.environ, HOME=home, **(env or {}))
        environment.setdefault("SDL_AUDIODRIVER", "dummy")
        result = None
        with open(log_path, "wb") as log:
            start = time.monotonic()
            proc = subprocess.Popen([game], stdout=log, stderr=subprocess.STDOUT,
                                    env=environment)
            while time.monotonic() - start < timeout and proc.poll() is None:
                with open(log_path, "rb") as f:
                    if b"title: menu open" in f.read():
                        result = at_title(proc.pid, time.monotonic() - start)
                        break
                time.sleep(0.005)
            stop(proc)
        with open(log_path, "rb") as f:
            return result, f.read()
    finally:
        shutil.rmtree(home, ignore_errors=True)
