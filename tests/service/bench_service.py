"""Benchmark driver for scripts/bench_service.sh: wrk against quarx-hiscored
and against nginx serving static files of the same sizes, on loopback.
Prints requests/s, p99 latency, the ratio to nginx and the service's memory.
Each service run is paired with an nginx run beside it; --repeat N runs every
pair N times and reports medians (BENCH_ONLY=fetch,upload and
BENCH_STORES=sqlite narrow the runs).
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

from hiscored_harness import (Hiscored, PgCluster, Shared, StoreUnderTest, encrypt, fetch_path, get,
                              take_paths, upload_path)

CONNECTIONS, THREADS = 64, 2
# e.g. BENCH_SERVICE_ARGS="--threads=16" to compare worker counts
EXTRA = os.environ.get("BENCH_SERVICE_ARGS", "").split()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def memory(pid):
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(("VmRSS", "VmHWM")):
                k, v = line.split(":")
                values[k] = v.strip()
    return values


def cpu_ticks(pids):
    """Processor time (user and system, in clock ticks) of each process so far."""
    ticks = {}
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks[pid] = int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            pass
    return ticks


class CpuMeter:
    """Processor time spent by groups of processes while it runs: each group
    a function giving its current pids (a process that starts meanwhile counts
    from zero, one that ends before the end loses its share)."""

    def __init__(self, groups):
        self.groups = groups
        self.start = {name: cpu_ticks(pids()) for name, pids in groups.items()}

    def stop(self):
        hz = os.sysconf("SC_CLK_TCK")
        spent = {}
        for name, pids in self.groups.items():
            end = cpu_ticks(pids())
            before = self.start[name]
            spent[name] = sum(t - before.get(pid, 0) for pid, t in end.items()) / float(hz)
        return spent


def process_tree(root):
    """A process and all of its descendants."""
    pids, queue = [root], [root]
    while queue:
        parent = queue.pop()
        try:
            with open("/proc/%d/task/%d/children" % (parent, parent)) as f:
                children = [int(x) for x in f.read().split()]
        except OSError:
            children = []
        pids += children
        queue += children
    return pids


def wrk(url, seconds, close, script=None, meter=None):
    args = ["wrk", "-t%d" % THREADS, "-c%d" % CONNECTIONS, "-d%ds" % seconds, "--latency"]
    if close:
        args += ["-H", "Connection: close"]
    if script:
        args += ["-s", script]
    # wrk's own processor time comes from its exit status (wait4), the
    # servers' from /proc around the run.
    meter = CpuMeter(meter or {})
    proc = subprocess.Popen(args + [url], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = proc.stdout.read().decode()
    proc.stdout.close()
    _, _, usage = os.wait4(proc.pid, 0)
    proc.returncode = 0
    cpu = meter.stop()
    cpu["wrk"] = usage.ru_utime + usage.ru_stime
    rps = re.search(r"Requests/sec:\s+([\d.]+)", out)
    p99 = re.search(r"99%\s+([\d.]+)(us|ms|s)\b", out)
    total = re.search(r"(\d+) requests in", out)
    non2xx = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    errors = re.search(r"Socket errors: (.*)", out)
    to_ms = {"us": 0.001, "ms": 1.0, "s": 1000.0}
    return {
        "rps": float(rps.group(1)) if rps else 0.0,
        "p99_ms": float(p99.group(1)) * to_ms[p99.group(2)] if p99 else float("nan"),
        "requests": int(total.group(1)) if total else 0,
        "non2xx": int(non2xx.group(1)) if non2xx else 0,
        "errors": errors.group(1) if errors else "",
        "cpu": cpu,
        "raw": out,
    }


def postgres_pids(cluster):
    """The cluster's server processes (its postmaster and every child)."""
    with open(os.path.join(cluster.data, "postmaster.pid")) as f:
        root = int(f.readline())
    return process_tree(root)


class SyncCounter:
    """Counts the disk syncs (fsync and fdatasync calls) of the given
    processes while it runs, through perf's system call tracepoints; the
    SQLite store's are the service's own, PostgreSQL's are its server's.
    Gives None when perf cannot count here."""

    EVENTS = "syscalls:sys_enter_fsync,syscalls:sys_enter_fdatasync"

    def __init__(self, pids):
        self.proc = None
        if not shutil.which("perf") or not pids:
            return
        self.proc = subprocess.Popen(
            ["perf", "stat", "-x", ",", "-e", self.EVENTS, "-p", ",".join(map(str, pids))],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def stop(self):
        if not self.proc:
            return None
        self.proc.send_signal(signal.SIGINT)
        try:
            err = self.proc.communicate(timeout=10)[1].decode(errors="replace")
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None
        total, seen = 0, 0
        for line in err.splitlines():
            fields = line.split(",")
            if len(fields) > 2 and fields[2].startswith("syscalls:") and fields[0].isdigit():
                total += int(fields[0])
                seen += 1
        return total if seen else None


UPLOAD_LUA = r"""
-- Each wrk thread sends its own share of the pre-built distinct uploads.
local counter, threads = 0, {}
function setup(thread)
  thread:set("id", counter)
  counter = counter + 1
  table.insert(threads, thread)
end
function init(args)
  paths, n, wrapped = {}, 0, 0
  local i = 0
  for line in io.lines(PATHS_FILE) do
    if i % THREAD_COUNT == id then n = n + 1; paths[n] = line end
    i = i + 1
  end
  next_index = 1
end
function request()
  if next_index > n then next_index = 1; wrapped = wrapped + 1 end
  local p = paths[next_index]
  next_index = next_index + 1
  return wrk.format("GET", p)
end
function done(summary, latency, requests)
  local w = 0
  for _, t in ipairs(threads) do w = w + t:get("wrapped") end
  io.write(string.format("uploads wrapped around: %d\n", w))
end
"""


def nginx_start(root, files):
    port = free_port()
    for name, body in files.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(body)
    conf = os.path.join(root, "nginx.conf")
    with open(conf, "w") as f:
        f.write("""
worker_processes 2;
daemon off;
pid %(root)s/nginx.pid;
error_log %(root)s/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  default_type text/plain;
  keepalive_requests 1000000;
  client_body_temp_path %(root)s/tmp;
  proxy_temp_path %(root)s/tmp;
  fastcgi_temp_path %(root)s/tmp;
  uwsgi_temp_path %(root)s/tmp;
  scgi_temp_path %(root)s/tmp;
  server {
    listen 127.0.0.1:%(port)d;
    root %(root)s;
    # The uploads' reference: every upload address answered with the
    # service's reply, so that nginx gets the very requests the service gets.
    location = /hs/new_score.php { rewrite ^ /ok.txt break; }
  }
}
""" % {"root": root, "port": port})
    os.makedirs(os.path.join(root, "tmp"), exist_ok=True)
    os.chmod(root, 0o755)
    proc = subprocess.Popen(["/usr/sbin/nginx", "-c", conf, "-p", root], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            time.sleep(0.05)
    return proc, port


def median(values):
    values = sorted(values)
    n = len(values)
    if n == 0:
        return float("nan")
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2.0


def main():
    argv, _ = take_paths(sys.argv)
    seconds = int(argv[argv.index("--seconds") + 1]) if "--seconds" in argv else 30
    # Every figure is measured `repeat` times, each time right beside nginx's
    # run of the same size (the order swapped every other time), and the
    # medians of the figures and of the per-pair ratios are reported: the
    # machine is shared, so only runs made side by side compare.
    repeat = int(argv[argv.index("--repeat") + 1]) if "--repeat" in argv else 1
    only = os.environ.get("BENCH_ONLY", "fetch,page,api,upload").split(",")
    stores = os.environ.get("BENCH_STORES", "sqlite,postgresql").split(",")
    sh = Shared()
    work = tempfile.mkdtemp(prefix="hiscored-bench-")
    cluster = None
    nginx = None
    pairs = {}  # (store, request, close) -> [(service run, nginx run)]
    order = []
    try:
        # Enough distinct uploads for the fastest run seen on 2 cores, with room.
        count = int(os.environ.get("BENCH_UPLOADS", "300000"))
        plains = [sh.plain(b"B%d" % (i % 100000), i % 1000000, b"DE", b"Bench %d" % (i // 100000), i % 3)
                  for i in range(count)]
        print("building %d distinct uploads ..." % count, flush=True)
        ciphers = encrypt([(sh.key, p) for p in plains])
        paths_file = os.path.join(work, "uploads.txt")
        with open(paths_file, "wb") as f:
            for c in ciphers:
                f.write(upload_path(c) + b"\n")
        del plains, ciphers
        script = os.path.join(work, "upload.lua")
        with open(script, "w") as f:
            # Headers (Host, and "Connection: close" from -H) come from wrk.headers.
            f.write('PATHS_FILE = "%s"\nTHREAD_COUNT = %d\n' % (paths_file, THREADS))
            f.write(UPLOAD_LUA)
        args = ["--upload_limit=1000000000", "--max_connections_per_ip=100000",
                "--max_connections=10000"] + EXTRA

        def paired(key, service_run, nginx_name, close, rep, nginx_script=None):
            # With a script nginx is sent the same request stream as the
            # service (the uploads: wrk's script costs as much processor time
            # as the requests it makes, on the same two cores).
            target = "" if nginx_script else nginx_name
            ngx = lambda: wrk("http://127.0.0.1:%d/%s" % (nginx[1], target), seconds, close,
                              nginx_script, meter={"nginx": lambda: process_tree(nginx[0].pid)})
            if rep % 2 == 0:
                r = service_run()
                n = ngx()
            else:
                n = ngx()
                r = service_run()
            if key not in pairs:
                pairs[key] = []
                order.append(key)
            pairs[key].append((r, n))

        for kind in stores:
            if kind == "postgresql":
                cluster = PgCluster().init().start()
            store = StoreUnderTest(kind, cluster)
            h = Hiscored(store.new(), args, workdir=work).start()

            def meter():
                groups = {"service": lambda: [h.proc.pid]}
                if cluster:
                    groups["postgres"] = lambda: postgres_pids(cluster)
                return groups
            try:
                idle = memory(h.proc.pid)
                fill = encrypt([(sh.key, sh.plain(b"Top%02d" % i, 900000 + i, b"GB",
                                                   b"Linux (DESKTOP)", 1)) for i in range(25)])
                for c in fill:
                    assert get(h.port, upload_path(c))[2] == b"OK+"
                if nginx is None:
                    # The ceiling: nginx with static files of the replies' sizes.
                    nroot = os.path.join(work, "nginx")
                    os.makedirs(nroot)
                    static = {"fetch.txt": get(h.port, fetch_path(1))[2], "ok.txt": b"OK+",
                              "page.html": get(h.port, b"/")[2],
                              "api.json": get(h.port, b"/api/v1/tables/1")[2]}
                    nginx = nginx_start(nroot, static)
                peaks = []
                for rep in range(repeat):
                    for what, path, name in (("fetch", fetch_path(1).decode(), "fetch.txt"),
                                             ("page", "/", "page.html"),
                                             ("api", "/api/v1/tables/1", "api.json")):
                        if what not in only:
                            continue
                        for close in (False, True):
                            url = "http://127.0.0.1:%d%s" % (h.port, path)
                            paired((kind, what, close), lambda: wrk(url, seconds, close, meter=meter()),
                                   name, close, rep)
                    peaks.append(memory(h.proc.pid)["VmHWM"])
                    if "upload" not in only:
                        continue
                    for close in (False, True):
                        def upload_run():
                            syncs = SyncCounter(postgres_pids(cluster) if cluster else [h.proc.pid])
                            r = wrk("http://127.0.0.1:%d/" % h.port, seconds, close, script, meter=meter())
                            r["syncs"] = syncs.stop()
                            wrapped = re.search(r"uploads wrapped around: (\d+)", r["raw"])
                            r["wrapped"] = int(wrapped.group(1)) if wrapped else -1
                            return r
                        paired((kind, "upload", close), upload_run, "ok.txt", close, rep, script)
                        # The next run sends the same uploads: begin again on an empty store.
                        peaks.append(memory(h.proc.pid)["VmHWM"])
                        h.stop()
                        h = Hiscored(store.new(), args, workdir=work).start()
                print("%s: service VmRSS idle %s; VmHWM along the runs: %s" % (
                    kind, idle["VmRSS"], ", ".join(peaks)), flush=True)
            finally:
                h.stop()
                store.cleanup()
                if cluster:
                    cluster.destroy()
                    cluster = None
        print("\nmedians of %d run(s) of %d s each, every one beside nginx's run of the same size" % (
            repeat, seconds))
        print("%-10s %-7s %-10s %10s %8s %10s %8s %7s %9s %s" % (
            "store", "request", "connection", "req/s", "p99 ms", "nginx r/s", "ngx p99", "ratio",
            "p99 ratio", "notes"))
        for key in order:
            kind, what, close = key
            runs = pairs[key]
            notes = []
            non2xx = sum(r["non2xx"] for r, _ in runs)
            if non2xx:
                notes.append("non-2xx %d" % non2xx)
            errors = [r["errors"] for r, _ in runs if r["errors"]]
            if errors:
                notes.append("socket errors " + errors[0])
            if any(r.get("wrapped", 0) > 0 for r, _ in runs):
                notes.append("uploads ran out")
            ratios = [r["rps"] / n["rps"] for r, n in runs if n["rps"]]
            p99s = [r["p99_ms"] / n["p99_ms"] for r, n in runs if n["p99_ms"] > 0]
            counted = [r for r, _ in runs if r.get("syncs")]
            if counted:
                # Every sync of the store, the idle syncers' company included.
                notes.append("syncs/s %.0f, uploads per sync %.1f" % (
                    median([r["syncs"] / float(seconds) for r in counted]),
                    median([r["requests"] / float(r["syncs"]) for r in counted])))
            print("%-10s %-7s %-10s %10.0f %8.2f %10.0f %8.2f %6.0f%% %9.2f %s" % (
                kind, what, "close" if close else "keep-alive", median([r["rps"] for r, _ in runs]),
                median([r["p99_ms"] for r, _ in runs]), median([n["rps"] for _, n in runs]),
                median([n["p99_ms"] for _, n in runs]), 100.0 * median(ratios), median(p99s),
                "; ".join(notes)))
            # Processor time per request of each process taking part: steadier
            # than requests per second on a shared machine.
            def per_request(run):
                return {name: 1e6 * spent / run["requests"] for name, spent in run["cpu"].items()
                        if run["requests"]}
            names = sorted({name for r, _ in runs for name in r["cpu"]})
            mine = "  ".join("%s %.1f" % (name, median([per_request(r).get(name, 0.0) for r, _ in runs]))
                             for name in names)
            theirs = "  ".join("%s %.1f" % (name, median([per_request(n).get(name, 0.0) for _, n in runs]))
                               for name in ("nginx", "wrk"))
            print("%34s CPU us/request: %s | beside nginx: %s" % ("", mine, theirs))
            if repeat > 1:
                print("%34s ratios %s; p99 ratios %s" % (
                    "", " ".join("%.0f%%" % (100 * x) for x in ratios), " ".join("%.2f" % x for x in p99s)))
    finally:
        if nginx:
            nginx[0].terminate()
            nginx[0].wait()
        if cluster:
            cluster.destroy()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
