#!/usr/bin/env python3
"""Runs every end-to-end file N times while a load process keeps every core
busy, each run under its own xvfb-run, and prints a table of the results:
file, runs, passes, failures, and the failing tests with the log of their run.

A run that fails only on a busy machine is a flaky test; this is how to find
one before it shows up in somebody else's full run.

Usage: tests/e2e/run_under_load.py [-n N] [--build DIR] [--no-load] [file ...]
  -n N         runs per file (default 10)
  --build DIR  the build folder that holds quarx and Media/ (default ./build)
  --logs DIR   where the run logs go (default <build>/e2e-under-load)
  --no-load    no load process (the machine's own load only)
  --jobs K     load processes (default: one per core)
  -k PATTERN   only the tests whose names hold PATTERN (unittest's -k)
  file ...     end-to-end files or names (default: every tests/e2e/test_*.py)

The files run in rounds (every file once, then every file again), so that an
interrupted run has still tried each file. The load processes end with this
script, also on Ctrl-C, on SIGTERM, and when this script is killed outright
(each one watches for its parent)."""
import argparse
import glob
import os
import re
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
XVFB = ["xvfb-run", "-a", "-s", "-screen 0 1600x1200x24"]
# A spinning load process that ends by itself once its parent is gone.
LOAD = ("import os\n"
        "parent = os.getppid()\n"
        "while os.getppid() == parent:\n"
        "    for _ in range(200000): pass\n")
PER_RUN_TIMEOUT = 900  # as ctest gives an end-to-end file


class Load:
    def __init__(self, jobs):
        self.procs = [subprocess.Popen([sys.executable, "-c", LOAD]) for _ in range(jobs)]

    def stop(self):
        for p in self.procs:
            if p.poll() is None:
                p.terminate()
        for p in self.procs:
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        self.procs = []


def failing_tests(log):
    """The names of the tests unittest reported as failed or in error."""
    names = []
    for m in re.finditer(r"^(?:FAIL|ERROR): (\S+)(?: \(([^)]*)\))?", log, re.M):
        name = m.group(1)
        if name not in names:
            names.append(name)
    return names


def run_once(path, binary, log_path, only=None):
    """One run of an end-to-end file on its own display: (passed, failing names)."""
    env = dict(os.environ)
    env["SDL_AUDIODRIVER"] = "dummy"
    env["PYTHONDONTWRITEBYTECODE"] = "1"  # nothing written into the source tree
    with open(log_path, "wb") as log:
        # A session of its own, so that a timeout ends xvfb-run, its X server
        # and the game together.
        proc = subprocess.Popen([*XVFB, sys.executable, path, binary, *(["-k", only] if only else [])], stdout=log,
                                stderr=subprocess.STDOUT, env=env, cwd=HERE,
                                start_new_session=True)
        try:
            code = proc.wait(timeout=PER_RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            log.write(b"\n*** run_under_load: no end after %d s, killed\n" % PER_RUN_TIMEOUT)
            code = None
        except BaseException:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            raise
    with open(log_path, "rb") as f:
        text = f.read().decode("latin-1")
    names = failing_tests(text)
    if code is None:
        names.append("(timeout)")
    elif code != 0 and not names:
        names.append("(exit status %d)" % code)
    return code == 0, names


def print_table(results, out=sys.stdout):
    width = max([len("file")] + [len(f) for f in results])
    out.write("\n%-*s  %4s  %6s  %8s\n" % (width, "file", "runs", "passes", "failures"))
    for f, runs in results.items():
        passes = sum(1 for ok, _, _ in runs if ok)
        out.write("%-*s  %4d  %6d  %8d\n" % (width, f, len(runs), passes, len(runs) - passes))
    failed = [(f, k, names, log) for f, runs in results.items()
              for k, (ok, names, log) in enumerate(runs, 1) if not ok]
    if failed:
        out.write("\nfailures:\n")
        for f, k, names, log in failed:
            out.write("  %s run %d: %s\n    log: %s\n" % (f, k, ", ".join(names), log))
    out.flush()


def main():
    ap = argparse.ArgumentParser(usage=argparse.SUPPRESS, description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("-n", type=int, default=10)
    ap.add_argument("--build", default="build")
    ap.add_argument("--logs")
    ap.add_argument("--no-load", action="store_true")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("-k", dest="only")
    ap.add_argument("files", nargs="*")
    args = ap.parse_args()

    binary = os.path.abspath(os.path.join(args.build, "quarx"))
    if not os.access(binary, os.X_OK):
        sys.exit("no quarx in %s (build first)" % args.build)
    if args.files:
        files = []
        for f in args.files:
            path = f if os.path.exists(f) else os.path.join(HERE, f if f.endswith(".py") else f + ".py")
            if not os.path.exists(path):
                sys.exit("no end-to-end file %s" % f)
            files.append(os.path.abspath(path))
    else:
        files = sorted(glob.glob(os.path.join(HERE, "test_*.py")))
    logs = os.path.abspath(args.logs or os.path.join(args.build, "e2e-under-load"))
    os.makedirs(logs, exist_ok=True)

    # Ctrl-C, SIGTERM and SIGHUP end the script through the finally below that
    # stops the load (a background job inherits SIGINT ignored: taken back).
    def interrupted(signum, _frame):
        raise KeyboardInterrupt
    signal.signal(signal.SIGINT, interrupted)  # even where the caller ignored it
    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGHUP, interrupted)

    results = {os.path.basename(f): [] for f in files}
    load = None if args.no_load else Load(args.jobs)
    stamp = time.strftime("%Y%m%d-%H%M%S")
    started = time.monotonic()
    try:
        for k in range(1, args.n + 1):
            for path in files:
                name = os.path.basename(path)
                log_path = os.path.join(logs, "%s-%s-%d.log" % (stamp, name[:-3], k))
                t0 = time.monotonic()
                ok, names = run_once(path, binary, log_path, args.only)
                results[name].append((ok, names, log_path))
                print("[%s] %s run %d/%d: %s (%.0f s)%s"
                      % (time.strftime("%H:%M:%S"), name, k, args.n, "pass" if ok else "FAIL",
                         time.monotonic() - t0, "" if ok else " " + ", ".join(names)), flush=True)
    except KeyboardInterrupt:
        print("\ninterrupted; the runs so far:", flush=True)
    finally:
        if load:
            load.stop()
    print_table(results)
    print("\n%.0f min in all, %s" % ((time.monotonic() - started) / 60,
                                     "no load process" if args.no_load
                                     else "%d load processes" % args.jobs))
    return 0 if all(ok for runs in results.values() for ok, _, _ in runs) else 1


if __name__ == "__main__":
    sys.exit(main())
