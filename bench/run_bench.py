#!/usr/bin/env python3
"""Times telvix against the least work its job takes on this machine.

The yardstick is bench/least_work.c, a small static C program that records the
same call the plain way: it reads TELVIX.DAT, reads the transfer log once,
finds its line ends with memchr and the newest lines of the network's .QWK and
.REP in one backward pass, and updates the mailer's three files the durable
way (a lock, room reserved, the overwritten bytes read, one write and a sync
each). It skips the rules for odd lines and every error report.

Generates transfer logs in a scratch folder: 1,000, 8,191 and 16,383 typical
lines and 8,191 and 16,383 lines of 2,000 bytes, each with the network's two
packets on the oldest lines (the search walks the whole log) and on the newest
(it stops at once), and 200 MB of NUL bytes followed by the example folder's
lines. The long lines end in description text: in some logs it holds a dot
every 68 bytes (the yardstick then tries many places on each line), in others
one dot or none (it then passes over the tail at memchr's speed). Before each run the mailer's files are put back as the example folder
has them, so that every run does the same work. telvix and the yardstick run
in turn, with wc -l on the same log and /bin/true as extra columns, the order
turning from log to log; each figure is the median of the runs.

It prints telvix / least work for each log (the median of the ratios of runs
made one after the other), the growth of telvix's time when the log doubles,
telvix's peak memory against the log's size, the syncs each run makes, and
PASS or MISS for each goal.

Usage: run_bench.py TELVIX LEAST_WORK [--runs N] [--markdown FILE] [--keep] [--strict]
"""

import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLE_MAILER = os.path.join(ROOT, "examples", "mailer")
MAILER_FILES = ["LASTCALL.1", "OUTBOUND.HIS", "FD.LOG"]
HISTORY_RECORD = 102
LAST_CALL_RECORD = 224

# HUB42NET for the generated logs; HARBOUR, the example folder's network, for
# the log of NUL bytes that ends with the example's lines.
TABLE = ("1\r\nFD.LOG\r\n2\r\n"
         "HUB42NET\r\nRelayNode\r\nHub42\r\n"
         "HARBOUR\r\nRelayNode\r\nharb\r\n")

RECEIVED_LINE = "Z  46080 19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1234"
SENT_LINE = "z   2811 19200 bps 1405 cps   0 errors     0  1024 C:\\PKT\\HUB42.REP 1235"
# The description text that pads a line to its length, by how many dots it
# holds: one every 68 bytes, one in all, none.
FILLERS = {
    "many": ("", "Weekly nodelist segment and echomail archive for the regional hub. "),
    "one": ("Version 2.1 of the weekly nodelist segment; ",
            "echomail archive for the regional hub, weekly nodelist segment; "),
    "none": ("", "Weekly nodelist segment and echomail archive for the regional hub; "),
}
SPEEDS = [9600, 14400, 19200, 28800, 33600]

NUL_BYTES = 200 * 1000 * 1000

# label, DOS file name, lines, line length with CR LF (0: typical), packets
# on the oldest lines, the dots of the description text.
LOGS = [
    ("1,000 typical", "T1000.LOG", 1000, 0, True, "many"),
    ("8,191 typical", "T8191.LOG", 8191, 0, True, "many"),
    ("16,383 typical", "T16383.LOG", 16383, 0, True, "many"),
    ("8,191 x 2,000 B", "L8191.LOG", 8191, 2000, True, "many"),
    ("16,383 x 2,000 B", "L16383.LOG", 16383, 2000, True, "many"),
    ("8,191 x 2,000 B, no dots", "D8191.LOG", 8191, 2000, True, "none"),
    ("16,383 x 2,000 B, no dots", "D16383.LOG", 16383, 2000, True, "none"),
    ("16,383 x 2,000 B, one dot", "O16383.LOG", 16383, 2000, True, "one"),
    ("1,000 typical, newest", "N1000.LOG", 1000, 0, False, "many"),
    ("16,383 typical, newest", "N16383.LOG", 16383, 0, False, "many"),
    ("8,191 x 2,000 B, newest", "M8191.LOG", 8191, 2000, False, "many"),
    ("16,383 x 2,000 B, newest", "M16383.LOG", 16383, 2000, False, "many"),
    ("16,383 x 2,000 B, no dots, newest", "E16383.LOG", 16383, 2000, False, "none"),
]
NUL_LOG = ("200 MB of NULs, then the example", "NULS.LOG")

# Goals: telvix / least work on every log, on the log of NULs; the growth when
# the log doubles; peak memory over the log's size.
RATIO_GOAL = 1.25
NUL_RATIO_GOAL = 2.0
DOUBLING_GOAL = 2.0
MEMORY_ALLOWANCE = 4 * 1024 * 1024


def other_line(i, length, dots):
    """Line i of the log's ordinary traffic: files that are not the network's packets."""
    if i % 97 == 0:
        code = "E"  # not a Z line: cut no further than its first two characters
    elif i % 4 == 0:
        code = "z"
    else:
        code = "Z"
    size = 1024 + (i * 7919) % 400000
    bps = SPEEDS[i % len(SPEEDS)]
    cps = bps // 11 + i % 50
    if i % 50 == 0:
        name = "C:\\PKT\\NODE%02d.QWK" % (i % 89)
    else:
        name = "C:\\DL\\F%05d.ZIP" % i
    line = "%s  %d %d bps %d cps   0 errors     0  1024 %s %d" % (
        code, size, bps, cps, name, 1000 + i % 9000)
    return pad(line, length, dots)


def pad(line, length, dots):
    if length == 0:
        return line
    body = length - 2
    first, filler = FILLERS[dots]
    line += " " + first
    while len(line) < body:
        line += filler
    return line[:body]


def write_log(path, lines, length, packets_oldest, dots):
    packets = [pad(RECEIVED_LINE, length, dots), pad(SENT_LINE, length, dots)]
    traffic = [other_line(i, length, dots) for i in range(3, lines + 1)]
    out = packets + traffic if packets_oldest else traffic + packets
    with open(path, "wb") as f:
        f.write(("\r\n".join(out) + "\r\n").encode("ascii"))
    return os.path.getsize(path)


def write_nul_log(path):
    with open(os.path.join(EXAMPLE_MAILER, "DSZ.LOG"), "rb") as example:
        lines = example.read()
    with open(path, "wb") as f:
        block = b"\0" * (1 << 20)
        left = NUL_BYTES
        while left > 0:
            f.write(block[:min(left, len(block))])
            left -= len(block)
        f.write(lines)
    return os.path.getsize(path)


class Runner:
    def __init__(self, scratch, telvix, least_work):
        self.scratch = scratch
        self.programs = {"telvix": telvix, "least work": least_work}
        self.wc = shutil.which("wc")
        self.devnull = os.open(os.devnull, os.O_WRONLY)
        self.base_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C"}
        self.originals = {}
        for name in MAILER_FILES:
            with open(os.path.join(EXAMPLE_MAILER, name), "rb") as f:
                self.originals[name] = f.read()

    def fresh_mailer_files(self):
        for name, data in self.originals.items():
            with open(os.path.join(self.scratch, name), "wb") as f:
                f.write(data)

    def mailer_files(self):
        result = {}
        for name in MAILER_FILES:
            with open(os.path.join(self.scratch, name), "rb") as f:
                result[name] = f.read()
        return result

    def spawn(self, argv, env):
        """Wall time in seconds and exit status."""
        start = time.perf_counter_ns()
        pid = os.posix_spawn(argv[0], argv, env,
                             file_actions=[(os.POSIX_SPAWN_DUP2, self.devnull, 1)])
        _, status, _ = os.wait4(pid, 0)
        elapsed = (time.perf_counter_ns() - start) / 1e9
        return elapsed, os.waitstatus_to_exitcode(status)

    def call_env(self, log_name):
        env = dict(self.base_env)
        env["DSZLOG"] = log_name
        return env

    def run_program(self, which, log_name, network):
        self.fresh_mailer_files()
        elapsed, code = self.spawn([self.programs[which], network, "B"], self.call_env(log_name))
        if code != 0:
            self.explain_failure(which, log_name, network, code)
        return elapsed

    def explain_failure(self, which, log_name, network, code):
        self.fresh_mailer_files()
        result = subprocess.run([self.programs[which], network, "B"],
                                env=self.call_env(log_name), capture_output=True)
        sys.exit("%s did not record the call on %s (exit status %d):\n%s%s" %
                 (which, log_name, code, result.stdout.decode("latin-1"),
                  result.stderr.decode("latin-1")))

    def check_same_work(self, log_name, network, received, sent):
        """Both programs write the same bytes to the mailer's files, but for the
        clock's fields, and record the packets of the lines meant."""
        written = {}
        for which in self.programs:
            self.fresh_mailer_files()
            self.run_program(which, log_name, network)
            written[which] = self.mailer_files()
        telvix, least = written["telvix"], written["least work"]
        problems = []
        if telvix["LASTCALL.1"] != least["LASTCALL.1"]:
            problems.append("LASTCALL.1 differs")
        history_at = len(self.originals["OUTBOUND.HIS"])
        for which, files in written.items():
            if len(files["OUTBOUND.HIS"]) != history_at + HISTORY_RECORD:
                problems.append("%s: OUTBOUND.HIS did not grow by one record" % which)
        # The record's first 12 bytes are the date and time.
        if telvix["OUTBOUND.HIS"][history_at + 12:] != least["OUTBOUND.HIS"][history_at + 12:]:
            problems.append("the history records differ")
        log_at = len(self.originals["FD.LOG"])
        lines = {}
        for which, files in written.items():
            added = files["FD.LOG"][log_at:].decode("latin-1").split("\r\n")
            lines[which] = [added[0][:2] + added[0][10:]] + added[1:]  # without the time
        if lines["telvix"] != lines["least work"]:
            problems.append("the mailer log lines differ:\n  %s\n  %s" %
                            (lines["telvix"], lines["least work"]))
        added = "\n".join(lines["telvix"])
        if received not in added or sent not in added:
            problems.append("the log lines do not show %s and %s:\n%s" % (received, sent, added))
        if len(telvix["LASTCALL.1"]) != LAST_CALL_RECORD:
            problems.append("LASTCALL.1 is not one record")
        if problems:
            sys.exit("%s: %s" % (log_name, "; ".join(problems)))

    def run_wc(self, log_name):
        elapsed, code = self.spawn([self.wc, "-l", log_name], self.base_env)
        if code != 0:
            sys.exit("wc -l %s failed" % log_name)
        return elapsed

    def run_true(self):
        elapsed, _ = self.spawn(["/bin/true"], self.base_env)
        return elapsed

    def peak_memory_kib(self, log_name, network, tries=3):
        """telvix's largest resident set over a few runs, in KiB, as GNU time
        reports it; None without /usr/bin/time."""
        gnu_time = "/usr/bin/time"
        if not os.access(gnu_time, os.X_OK):
            return None
        peak = 0
        for _ in range(tries):
            self.fresh_mailer_files()
            result = subprocess.run([gnu_time, "-f", "%M", self.programs["telvix"], network, "B"],
                                    env=self.call_env(log_name), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE)
            peak = max(peak, int(result.stderr.split()[-1]))
        return peak

    def syncs(self, which, log_name, network):
        """The fsync and fdatasync calls of one run, counted by strace; None
        without strace."""
        strace = shutil.which("strace")
        if strace is None:
            return None
        self.fresh_mailer_files()
        trace = os.path.join(self.scratch, "trace.txt")
        subprocess.run([strace, "-f", "-qq", "-e", "trace=fsync,fdatasync,syncfs,sync",
                        "-o", trace, self.programs[which], network, "B"],
                       env=self.call_env(log_name), stdout=subprocess.DEVNULL, check=False)
        with open(trace) as f:
            return sum(1 for line in f if "sync" in line and "= 0" in line)


def milliseconds(seconds):
    return "%.3f" % (seconds * 1e3)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("telvix", help="the telvix executable")
    parser.add_argument("least_work", help="the least-work executable (bench/least_work.c)")
    parser.add_argument("--runs", type=int, default=30, help="timed runs of each command per log")
    parser.add_argument("--markdown", help="also write the figures as a Markdown table here")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("--strict", action="store_true",
                        help="exit with status 1 when a goal is missed")
    args = parser.parse_args()
    programs = [os.path.abspath(args.telvix), os.path.abspath(args.least_work)]
    for program in programs:
        if not os.access(program, os.X_OK):
            sys.exit("no executable at %s: build it first (make bench)" % program)

    scratch = tempfile.mkdtemp(prefix="telvix-bench-")
    try:
        return measure(programs, scratch, args)
    finally:
        if args.keep:
            print("scratch folder kept: %s" % scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)


def machine_line():
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d CPUs, Linux %s" % (cpu, os.cpu_count() or 0, platform.release())


def measure(programs, scratch, args):
    os.chdir(scratch)
    with open("TELVIX.DAT", "wb") as f:
        f.write(TABLE.encode("ascii"))
    logs = []  # (label, name, bytes, network)
    for label, name, lines, length, oldest, dots in LOGS:
        logs.append((label, name, write_log(name, lines, length, oldest, dots), "HUB42NET"))
    logs.append((NUL_LOG[0], NUL_LOG[1], write_nul_log(NUL_LOG[1]), "HARBOUR"))

    runner = Runner(scratch, *programs)
    for label, name, _, network in logs:
        if network == "HUB42NET":
            runner.check_same_work(name, network, "46080", "2811")
        else:
            runner.check_same_work(name, network, "48213", "1843")  # also warms the page cache

    tools = ["telvix", "least work", "wc", "true"]
    wall = {(name, tool): [] for _, name, _, _ in logs for tool in tools}
    for run in range(args.runs):
        for index, (_, name, _, network) in enumerate(logs):
            shift = (run + index) % len(tools)
            for tool in tools[shift:] + tools[:shift]:
                if tool in runner.programs:
                    elapsed = runner.run_program(tool, name, network)
                elif tool == "wc":
                    elapsed = runner.run_wc(name)
                else:
                    elapsed = runner.run_true()
                wall[(name, tool)].append(elapsed)

    rows = []
    for label, name, size, network in logs:
        times = {tool: statistics.median(wall[(name, tool)]) for tool in tools}
        pairs = [t / w for t, w in zip(wall[(name, "telvix")], wall[(name, "least work")])]
        peak = runner.peak_memory_kib(name, network)
        rows.append({
            "label": label, "name": name, "bytes": size, "times": times,
            "ratio": statistics.median(pairs), "peak": peak,
            "limit": (size + MEMORY_ALLOWANCE) / 1024,
            "goal": NUL_RATIO_GOAL if name == NUL_LOG[1] else RATIO_GOAL,
        })
    by_name = {row["name"]: row for row in rows}
    syncs = {which: runner.syncs(which, "T1000.LOG", "HUB42NET") for which in runner.programs}

    print("%s; medians of %d runs each, in turn; Direction B" % (machine_line(), args.runs))
    print("%-34s %10s %9s %9s %7s %9s %8s %9s %9s" %
          ("log", "bytes", "telvix ms", "least ms", "t/least", "wc -l ms", "true ms",
           "peak KiB", "limit KiB"))
    for r in rows:
        t = r["times"]
        print("%-34s %10d %9s %9s %7.2f %9s %8s %9s %9d" %
              (r["label"], r["bytes"], milliseconds(t["telvix"]), milliseconds(t["least work"]),
               r["ratio"], milliseconds(t["wc"]), milliseconds(t["true"]),
               "-" if r["peak"] is None else r["peak"], r["limit"]))

    goals = []
    for r in rows:
        goals.append(("%s within %.2f x least work" % (r["label"], r["goal"]),
                      r["ratio"] <= r["goal"],
                      "telvix / least work = %.2f" % r["ratio"]))
    for half, whole in (("T8191.LOG", "T16383.LOG"), ("L8191.LOG", "L16383.LOG"),
                        ("D8191.LOG", "D16383.LOG")):
        h, w = by_name[half], by_name[whole]
        growth = w["times"]["telvix"] / h["times"]["telvix"]
        goals.append(("doubling %s at most doubles the time" % h["label"],
                      growth <= DOUBLING_GOAL,
                      "%s / %s = %.2f (least work %.2f)" %
                      (w["label"], h["label"], growth,
                       w["times"]["least work"] / h["times"]["least work"])))
    for r in rows:
        if r["peak"] is None:
            continue
        goals.append(("peak memory on %s" % r["label"], r["peak"] <= r["limit"],
                      "%d KiB (log + 4 MiB = %d KiB)" % (r["peak"], r["limit"])))
    if syncs["telvix"] is not None:
        goals.append(("the three syncs stay", syncs["telvix"] >= 3,
                      "telvix %d syncs a run, least work %d" %
                      (syncs["telvix"], syncs["least work"])))
    print()
    for title, met, figures in goals:
        print("%-4s %-52s %s" % ("PASS" if met else "MISS", title, figures))

    if args.markdown:
        write_markdown(args.markdown, rows, goals, args.runs)
    missed = not all(met for _, met, _ in goals)
    return 1 if missed and args.strict else 0


def write_markdown(path, rows, goals, runs):
    lines = ["| log | bytes | telvix ms | least work ms | telvix / least work | wc -l ms | "
             "/bin/true ms | peak KiB | log + 4 MiB, KiB |",
             "|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for r in rows:
        t = r["times"]
        lines.append("| %s | %d | %s | %s | %.2f | %s | %s | %s | %d |" %
                     (r["label"], r["bytes"], milliseconds(t["telvix"]),
                      milliseconds(t["least work"]), r["ratio"], milliseconds(t["wc"]),
                      milliseconds(t["true"]), "-" if r["peak"] is None else r["peak"],
                      r["limit"]))
    lines.append("")
    lines.append("%s; medians of %d runs each, in turn." % (machine_line(), runs))
    lines.append("")
    for title, met, figures in goals:
        lines.append("- %s %s: %s" % ("PASS" if met else "MISS", title, figures))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    sys.exit(main())
