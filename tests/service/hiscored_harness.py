"""Starts and talks to the real quarx-hiscored for the service tests.

Python standard library only. Every server and database cluster started here
is stopped again by its owner's cleanup, also when a test fails.
"""
import glob
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


class Paths:
    """Filled from the command line by the test scripts."""
    service = None
    upload_tool = None
    config = None


def take_paths(argv):
    """Takes --service, --upload-tool, --config and --store off argv."""
    rest, store = [argv[0]], "sqlite"
    it = iter(argv[1:])
    for arg in it:
        if arg == "--service":
            Paths.service = next(it)
        elif arg == "--upload-tool":
            Paths.upload_tool = next(it)
        elif arg == "--config":
            Paths.config = next(it)
        elif arg == "--store":
            store = next(it)
        else:
            rest.append(arg)
    return rest, store


def read_config(path):
    values = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if "=" in line:
                k, v = line.split("=", 1)
                values[k.strip()] = v.strip()
    return values


def wait_until(predicate, timeout, step=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def requests_read(port, count):
    """True when `count` connections to the service on `port` are open and the
    service has read everything each one sent (nothing left in the kernel's
    receive queues)."""
    read = 0
    with open("/proc/net/tcp") as f:
        next(f)
        for line in f:
            fields = line.split()
            local, state, queues = fields[1], fields[3], fields[4]
            if int(local.split(":")[1], 16) != port or state != "01":
                continue
            if int(queues.split(":")[1], 16) != 0:
                return False
            read += 1
    return read >= count


class Hiscored:
    """One running quarx-hiscored; `port` is set once it listens."""

    def __init__(self, store, extra=(), workdir=None):
        self.store = store
        self.extra = list(extra)
        self.workdir = workdir or tempfile.mkdtemp(prefix="hiscored-")
        self.log_path = os.path.join(self.workdir, "hiscored-%d.log" % id(self))
        self.proc = None
        self.port = None

    def start(self, expect_listen=True, timeout=20):
        args = [Paths.service, "--config", Paths.config, "--listen=127.0.0.1:0",
                "--geoip_db=/usr/share/GeoIP/GeoIP.dat", "--store=" + self.store] + self.extra
        self._log = open(self.log_path, "ab")
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=self._log,
                                     stdin=subprocess.DEVNULL)
        if not expect_listen:
            return self
        line = b""
        deadline = time.monotonic() + timeout
        while not line.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.1)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 256)
                if not chunk:
                    break
                line += chunk
        text = line.decode()
        if not text.startswith("listening on 127.0.0.1:"):
            self.kill()
            raise RuntimeError("no 'listening on' line (got %r); log:\n%s" % (text, self.log()))
        self.port = int(text.strip().rsplit(":", 1)[1])
        return self

    def wait(self, timeout):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self, sig=signal.SIGTERM, timeout=15):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(sig)
        code = self.wait(timeout) if self.proc else None
        if code is None and self.proc:
            self.proc.kill()
            self.proc.wait()
        self._close()
        return code

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
        if self.proc:
            self.proc.wait()
        self._close()

    def _close(self):
        if self.proc and self.proc.stdout:
            self.proc.stdout.close()
        if getattr(self, "_log", None):
            self._log.close()
            self._log = None

    def log(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read().decode("latin-1")
        except OSError:
            return ""


def read_to_close(s):
    """Everything a socket receives until the other side closes, as bytes."""
    out = b""
    while True:
        try:
            chunk = s.recv(65536)
        except ConnectionResetError:
            break
        if not chunk:
            break
        out += chunk
    return out


def raw_request(port, data, timeout=10.0, host="127.0.0.1"):
    """Sends bytes, reads to the close; returns the whole reply as bytes."""
    with socket.create_connection((host, port), timeout=timeout) as s:
        s.sendall(data)
        return read_to_close(s)


def split_reply(raw):
    """(status, headers as a list of (name, value), body) of one HTTP reply."""
    head, sep, body = raw.partition(b"\r\n\r\n")
    if not sep:
        return None, [], b""
    lines = head.split(b"\r\n")
    status = int(lines[0].split(b" ")[1])
    headers = []
    for line in lines[1:]:
        name, _, value = line.partition(b":")
        headers.append((name.decode().lower(), value.strip().decode("latin-1")))
    return status, headers, body


def request_bytes(path, extra_headers=b"", version=b"HTTP/1.0", method=b"GET"):
    """A request the way the game sends it."""
    return (method + b" " + path + b" " + version + b"\r\nHost:127.0.0.1\r\nAccept: */*\r\n"
            b"User-Agent: Vexel\r\n" + extra_headers + b"\r\n")


def get(port, path, extra_headers=b"", version=b"HTTP/1.0", method=b"GET", timeout=10.0):
    """One request the way the game sends it; returns (status, headers, body)."""
    return split_reply(raw_request(port, request_bytes(path, extra_headers, version, method), timeout))


def fetch_path(table, product=b"quarx"):
    query = product + b",score," + str(table).encode() + b",1"
    return b"/hs/get_score.php?data=" + query.replace(b",", b"%2c")


def encrypt(pairs):
    """[(key bytes, plain bytes)] -> [cipher text str], through the game's cipher."""
    if not pairs:
        return []
    lines = b"".join(k + b"\t" + p.hex().encode() + b"\n" for k, p in pairs)
    out = subprocess.run([Paths.upload_tool], input=lines, stdout=subprocess.PIPE, check=True).stdout
    result = out.decode().split("\n")[:-1]
    assert len(result) == len(pairs)
    return result


class Shared:
    """The build's shared values, from the generated configuration."""

    def __init__(self):
        cfg = read_config(Paths.config)
        self.hostid = cfg["hostids"].split(",")[0].encode()
        self.suffix = cfg["key_suffix"].encode()
        self.check = cfg["check_value"].encode()
        self.key = self.hostid + self.suffix

    def plain(self, name, score, country, platform, table, product=b"quarx", check=None):
        fields = [product, name, str(score).encode() if isinstance(score, int) else score,
                  country, platform, str(table).encode() if isinstance(table, int) else table]
        return b",".join(fields) + b"," + (self.check if check is None else check)


def upload_path(cipher):
    return b"/hs/new_score.php?send=" + (cipher.encode() if isinstance(cipher, str) else cipher)


class PgCluster:
    """A throw-away PostgreSQL cluster in a temporary folder, as the postgres user.

    initdb refuses to run as root, so everything runs through runuser. The
    server listens only on a socket in the cluster's own folder.
    """

    def __init__(self):
        bins = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
        if not bins:
            raise RuntimeError("PostgreSQL is not installed (scripts/install-deps.sh)")
        self.bin = os.path.dirname(bins[-1])
        self.dir = tempfile.mkdtemp(prefix="hiscored-pg-")
        os.chmod(self.dir, 0o755)
        shutil.chown(self.dir, "postgres", "postgres")
        self.data = os.path.join(self.dir, "data")
        self.socket_dir = self.dir
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        self.running = False

    def _as_postgres(self, args, **kw):
        return subprocess.run(["runuser", "-u", "postgres", "--"] + args, cwd=self.dir,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kw)

    def init(self):
        r = self._as_postgres([self.bin + "/initdb", "-D", self.data, "-A", "trust", "-U",
                               "postgres", "-E", "UTF8", "--no-sync"])
        if r.returncode != 0:
            raise RuntimeError("initdb failed:\n" + r.stdout.decode(errors="replace"))
        return self

    def start(self):
        opts = "-p %d -k %s -c listen_addresses='' -c fsync=on" % (self.port, self.socket_dir)
        r = self._as_postgres([self.bin + "/pg_ctl", "-D", self.data, "-o", opts, "-l",
                               os.path.join(self.dir, "server.log"), "-w", "-t", "60", "start"])
        if r.returncode != 0:
            raise RuntimeError("pg_ctl start failed:\n" + r.stdout.decode(errors="replace"))
        self.running = True
        return self

    def stop(self):
        if self.running:
            self._as_postgres([self.bin + "/pg_ctl", "-D", self.data, "-m", "fast", "-w", "stop"])
            self.running = False

    def destroy(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def conninfo(self, dbname="postgres"):
        return "host=%s port=%d dbname=%s user=postgres" % (self.socket_dir, self.port, dbname)

    def store(self, dbname="postgres"):
        return "postgresql:" + self.conninfo(dbname)

    def create_db(self, name):
        self.psql("CREATE DATABASE %s" % name)

    def psql(self, sql, dbname="postgres"):
        r = self._as_postgres([self.bin + "/psql", "-X", "-At", "-v", "ON_ERROR_STOP=1", "-h",
                               self.socket_dir, "-p", str(self.port), "-U", "postgres", "-d",
                               dbname, "-c", sql])
        if r.returncode != 0:
            raise RuntimeError("psql failed: " + r.stdout.decode(errors="replace"))
        return r.stdout.decode("utf-8")


def start_cluster_for(store):
    """A started throw-away cluster when the tests run on PostgreSQL, else
    None (a test module's setUpModule). A cluster that fails to start is
    removed before the error goes on."""
    if store != "postgresql":
        return None
    cluster = PgCluster()
    try:
        cluster.init().start()
    except Exception:
        cluster.destroy()
        raise
    return cluster


class StoreUnderTest:
    """A fresh, empty store of the requested kind for each test, and a way to
    look at its rows directly."""

    def __init__(self, kind, cluster=None):
        self.kind = kind
        self.cluster = cluster
        self.dir = tempfile.mkdtemp(prefix="hiscored-store-")

    created = 0  # databases made in this process's cluster so far

    def new(self):
        StoreUnderTest.created += 1
        if self.kind == "sqlite":
            self.path = os.path.join(self.dir, "hs%d.db" % StoreUnderTest.created)
            self.location = "sqlite:" + self.path
        else:
            self.db = "hs%d" % StoreUnderTest.created
            self.cluster.create_db(self.db)
            self.location = self.cluster.store(self.db)
        return self.location

    def rows(self, sql):
        """Rows of a query as lists of text."""
        if self.kind == "sqlite":
            import sqlite3
            con = sqlite3.connect(self.path, timeout=10)
            try:
                rows = [[str(v) for v in row] for row in con.execute(sql).fetchall()]
                con.commit()
                return rows
            finally:
                con.close()
        out = self.cluster.psql(sql, self.db)
        return [line.split("|") for line in out.split("\n") if line]

    def cleanup(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class StoreCase(unittest.TestCase):
    """One test on a fresh, empty store of the module's kind; the service's
    log is printed when the test fails. The module sets `kind` and `cluster`
    (in its setUpModule)."""

    kind = None
    cluster = None

    def setUp(self):
        self.shared = Shared()
        self.store = StoreUnderTest(self.kind, self.cluster)
        self.addCleanup(self.store.cleanup)
        self.location = self.store.new()

    def start_service(self, args):
        h = Hiscored(self.location, args, workdir=self.store.dir).start()
        self.addCleanup(h.kill)
        self.addCleanup(lambda: sys.stderr.write(h.log()) if self._failed() else None)
        return h

    def _failed(self):
        result = getattr(getattr(self, "_outcome", None), "result", None)
        return result is not None and any(t is self for t, _ in result.errors + result.failures)

    def count_rows(self):
        return int(self.store.rows("SELECT count(*) FROM scores")[0][0])


def lock_sqlite(path):
    """Holds an exclusive lock on a SQLite store, so its writer waits (and
    gives up after its busy time); returns the function that releases it
    (safe to call twice)."""
    import sqlite3
    con = sqlite3.connect(path, timeout=1, isolation_level=None)
    con.execute("BEGIN EXCLUSIVE")
    released = []

    def release():
        if not released:
            released.append(True)
            con.execute("ROLLBACK")
            con.close()
    return release


def module_fixtures(kind):
    """setUpModule and tearDownModule of a test module on `kind`: the cluster
    of a PostgreSQL run is started once and handed to StoreCase."""
    def set_up():
        StoreCase.kind, StoreCase.cluster = kind, start_cluster_for(kind)

    def tear_down():
        if StoreCase.cluster:
            StoreCase.cluster.destroy()
    return set_up, tear_down
