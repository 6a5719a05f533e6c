"""The online-play load test: ROOMS two-seat rooms played at once by bot
clients (the engine at level 1, quarx-play-bot) against one quarx-hiscored on
SQLite, bounded in time. Every game must end, and the store must hold each
room's list exactly once: numbers 0 .. n-1, no gap, no repeat, one record
per finished match.

    play_load.py --service BIN --config CONF --bot BIN [--rooms 300] [--think-ms 0,300]
                 [--deadline-s 240]

Prints, per pace (bots moving at once, or pausing about THINK ms as people
do): the delivery latency of a move to the other seat (median, p99), the
service's memory per room (its peak resident size over its size before the
rooms, divided by the rooms) and the requests a move costs.
"""
import argparse
import json
import os
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hiscored_harness import Hiscored, Paths  # noqa: E402


def memory_kb(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def run(args, think):
    folder = tempfile.mkdtemp(prefix="play-load-")
    db = os.path.join(folder, "play.db")
    h = Hiscored("sqlite:" + db, ["--max_connections=4000", "--max_connections_per_ip=4000",
                                  "--play_rooms_per_address=1000000",
                                  "--play_requests_per_s=100000"], workdir=folder)
    h.start()
    try:
        before = memory_kb(h.proc.pid, "VmRSS")
        peak = [before]
        done = threading.Event()

        def sample():
            while not done.is_set():
                try:
                    peak[0] = max(peak[0], memory_kb(h.proc.pid, "VmRSS"))
                except OSError:
                    return
                done.wait(0.1)
        sampler = threading.Thread(target=sample)
        sampler.start()
        bot = subprocess.run([args.bot, "--port", str(h.port), "--rooms", str(args.rooms),
                              "--deadline-s", str(args.deadline_s), "--think-ms", str(think)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             timeout=args.deadline_s + 60)
        done.set()
        sampler.join()
        peak[0] = max(peak[0], memory_kb(h.proc.pid, "VmHWM"))
        report = json.loads(bot.stdout.decode())
        problems = []
        if bot.returncode != 0:
            problems.append("bots: " + report.get("faults", "") + bot.stderr.decode())
        # The store, read directly: every room over, its list whole and once.
        con = sqlite3.connect(db, timeout=10)
        rooms = con.execute("SELECT r.code, r.state, r.moves, count(m.number), min(m.number),"
                            " max(m.number) FROM play_rooms r LEFT JOIN play_moves m"
                            " ON m.code = r.code GROUP BY r.code").fetchall()
        records = con.execute("SELECT count(*) FROM play_records").fetchone()[0]
        con.close()
        if len(rooms) != args.rooms:
            problems.append("%d rooms in the store" % len(rooms))
        for code, state, moves, count, low, high in rooms:
            if state != "over" or count != moves or low != 0 or high != moves - 1:
                problems.append("room %s: %s, %d moves, %d stored (%s..%s)" %
                                (code, state, moves, count, low, high))
        if records != args.rooms:
            problems.append("%d records for %d rooms" % (records, args.rooms))
        stored = sum(r[2] for r in rooms)
        if stored != report["moves"]:
            problems.append("the bots saw %d moves, the store holds %d" % (report["moves"], stored))
        latency = report["latency_ms"]
        print("pace %s: %d rooms, %d ended, %d moves in %.1f s; delivery median %.2f ms,"
              " p99 %.2f ms, max %.2f ms; memory %.1f KiB per room (%d KiB before, %d KiB peak);"
              " %.2f requests per move" %
              ("at once" if think == 0 else "about %d ms" % think, report["rooms"],
               report["ended"], report["moves"], report["play_s"], latency["median"],
               latency["p99"], latency["max"], (peak[0] - before) / args.rooms, before, peak[0],
               report["requests"] / max(1, report["moves"])))
        sys.stdout.flush()
        return problems
    finally:
        h.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--config", required=True)
    parser.add_argument("--bot", required=True)
    parser.add_argument("--rooms", type=int, default=300)
    parser.add_argument("--think-ms", default="0,300")
    parser.add_argument("--deadline-s", type=int, default=240)
    args = parser.parse_args()
    Paths.service = args.service
    Paths.config = args.config
    problems = []
    for think in [int(t) for t in args.think_ms.split(",")]:
        problems += run(args, think)
    for p in problems:
        print("FAULT: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
