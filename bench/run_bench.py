#!/usr/bin/env python3
"""Times telvix against the floor of what any run must cost.

Generates transfer logs in a scratch folder, with the network's two packets on
the two oldest lines so that a run with Direction B walks the whole log, then
times, side by side and in alternating order, medians of repeated runs of:

  - telvix on the log, Direction B, console output to /dev/null, each run on
    fresh copies of the mailer's files;
  - wc -l on the same log: one plain read of it;
  - /bin/true: a process that does nothing.

It prints the ratios telvix / (2 x wc -l) and telvix / true per log, telvix's
peak memory against the log's size, and PASS or MISS for each goal.

Usage: run_bench.py TELVIX [--runs N] [--markdown FILE] [--keep] [--strict]
"""

import argparse
import os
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

NETWORK = "HUB42NET"
TABLE = "1\r\nFD.LOG\r\n1\r\n" + NETWORK + "\r\nRelayNode\r\nHub42\r\n"

# The two packets, received and sent, as the oldest lines of every log.
RECEIVED_LINE = "Z  46080 19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1234"
SENT_LINE = "z   2811 19200 bps 1405 cps   0 errors     0  1024 C:\\PKT\\HUB42.REP 1235"
FILLER = "Weekly nodelist segment and echomail archive for the regional hub. "

SPEEDS = [9600, 14400, 19200, 28800, 33600]

# (label, DOS file name, lines, line length with CR LF or 0 for typical lines)
LOGS = [
    ("1,000 typical", "T1000.LOG", 1000, 0),
    ("8,192 typical", "T8192.LOG", 8192, 0),
    ("16,383 typical", "T16383.LOG", 16383, 0),
    ("8,192 x 2,000 B", "L8192.LOG", 8192, 2000),
    ("16,383 x 2,000 B", "L16383.LOG", 16383, 2000),
]


def other_line(i, length):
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
    return pad(line, length)


def pad(line, length):
    if length == 0:
        return line
    body = length - 2
    line += " "
    while len(line) < body:
        line += FILLER
    return line[:body]


def write_log(path, lines, length):
    with open(path, "wb") as f:
        out = [pad(RECEIVED_LINE, length), pad(SENT_LINE, length)]
        out += [other_line(i, length) for i in range(3, lines + 1)]
        data = "\r\n".join(out) + "\r\n"
        f.write(data.encode("ascii"))
    return os.path.getsize(path)


class Runner:
    def __init__(self, scratch, telvix):
        self.scratch = scratch
        self.telvix = telvix
        self.wc = shutil.which("wc")
        self.true = "/bin/true"
        self.devnull = os.open(os.devnull, os.O_WRONLY)
        self.base_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C"}
        self.history_length = os.path.getsize(os.path.join(EXAMPLE_MAILER, "OUTBOUND.HIS"))

    def fresh_mailer_files(self):
        for name in MAILER_FILES:
            shutil.copyfile(os.path.join(EXAMPLE_MAILER, name), os.path.join(self.scratch, name))

    def spawn(self, argv, env):
        """Wall time in seconds, exit status, child rusage."""
        start = time.perf_counter_ns()
        pid = os.posix_spawn(argv[0], argv, env,
                             file_actions=[(os.POSIX_SPAWN_DUP2, self.devnull, 1)])
        _, status, usage = os.wait4(pid, 0)
        elapsed = (time.perf_counter_ns() - start) / 1e9
        return elapsed, os.waitstatus_to_exitcode(status), usage

    def telvix_env(self, log_name):
        env = dict(self.base_env)
        env["DSZLOG"] = log_name
        return env

    def run_telvix(self, log_name):
        self.fresh_mailer_files()
        elapsed, code, usage = self.spawn([self.telvix, NETWORK, "B"], self.telvix_env(log_name))
        grown = os.path.getsize(os.path.join(self.scratch, "OUTBOUND.HIS")) - self.history_length
        if code != 0 or grown != HISTORY_RECORD:
            self.explain_failure(log_name, code, grown)
        return elapsed, usage

    def explain_failure(self, log_name, code, grown):
        self.fresh_mailer_files()
        screen = subprocess.run([self.telvix, NETWORK, "B"], env=self.telvix_env(log_name),
                                capture_output=True).stdout.decode("latin-1")
        sys.exit("telvix did not record the call on %s (exit status %d, OUTBOUND.HIS grew by "
                 "%d bytes); its screen:\n%s" % (log_name, code, grown, screen))

    def check_whole_log_walked(self, log_name):
        """The run must have found the received packet on the oldest line."""
        self.fresh_mailer_files()
        with open(os.path.join(self.scratch, "FD.LOG"), "rb") as f:
            before = len(f.read())
        self.run_telvix(log_name)
        with open(os.path.join(self.scratch, "FD.LOG"), "rb") as f:
            added = f.read()[before:].decode("latin-1")
        if "HUB42.QWK" not in added or "46080" not in added or "2811" not in added:
            sys.exit("telvix's log lines for %s do not show the oldest lines' packets:\n%s"
                     % (log_name, added))

    def run_wc(self, log_name):
        elapsed, code, _ = self.spawn([self.wc, "-l", log_name], self.base_env)
        if code != 0:
            sys.exit("wc -l %s failed" % log_name)
        return elapsed

    def run_true(self):
        elapsed, _, _ = self.spawn([self.true], self.base_env)
        return elapsed

    def peak_memory_kib(self, log_name, tries=3):
        """Largest resident set seen over a few runs, in KiB."""
        gnu_time = "/usr/bin/time"
        peak = 0
        for _ in range(tries):
            self.fresh_mailer_files()
            if os.access(gnu_time, os.X_OK):
                result = subprocess.run([gnu_time, "-f", "%M", self.telvix, NETWORK, "B"],
                                        env=self.telvix_env(log_name), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
                kib = int(result.stderr.split()[-1])
            else:
                pid = os.fork()
                if pid == 0:
                    os.dup2(self.devnull, 1)
                    os.execve(self.telvix, [self.telvix, NETWORK, "B"], self.telvix_env(log_name))
                kib = os.wait4(pid, 0)[2].ru_maxrss
            peak = max(peak, kib)
        return peak


def milliseconds(seconds):
    return "%.3f" % (seconds * 1e3)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("telvix", help="the telvix executable")
    parser.add_argument("--runs", type=int, default=30, help="timed runs of each command per log")
    parser.add_argument("--markdown", help="also write the figures as a Markdown table here")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("--strict", action="store_true",
                        help="exit with status 1 when a goal is missed")
    args = parser.parse_args()
    telvix = os.path.abspath(args.telvix)
    if not os.access(telvix, os.X_OK):
        sys.exit("no executable at %s: build it first (make bench)" % telvix)

    scratch = tempfile.mkdtemp(prefix="telvix-bench-")
    try:
        return measure(telvix, scratch, args)
    finally:
        if args.keep:
            print("scratch folder kept: %s" % scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)


def measure(telvix, scratch, args):
    os.chdir(scratch)
    with open("TELVIX.DAT", "wb") as f:
        f.write(TABLE.encode("ascii"))
    sizes = {}
    for label, name, lines, length in LOGS:
        sizes[name] = write_log(name, lines, length)

    runner = Runner(scratch, telvix)
    for _, name, _, _ in LOGS:
        runner.check_whole_log_walked(name)  # also warms the page cache

    wall = {(name, tool): [] for _, name, _, _ in LOGS for tool in ("telvix", "wc", "true")}
    cpu = {name: [] for _, name, _, _ in LOGS}
    tools = ["telvix", "wc", "true"]
    for run in range(args.runs):
        for index, (_, name, _, _) in enumerate(LOGS):
            shift = (run + index) % len(tools)
            for tool in tools[shift:] + tools[:shift]:
                if tool == "telvix":
                    elapsed, usage = runner.run_telvix(name)
                    cpu[name].append(usage.ru_utime + usage.ru_stime)
                elif tool == "wc":
                    elapsed = runner.run_wc(name)
                else:
                    elapsed = runner.run_true()
                wall[(name, tool)].append(elapsed)

    med = {key: statistics.median(values) for key, values in wall.items()}
    rows = []
    for label, name, lines, length in LOGS:
        t, w, z = med[(name, "telvix")], med[(name, "wc")], med[(name, "true")]
        peak = runner.peak_memory_kib(name)
        limit = (1.3 * sizes[name] + 4 * 1024 * 1024) / 1024
        rows.append({
            "label": label, "name": name, "lines": lines, "bytes": sizes[name],
            "telvix": t, "wc": w, "true": z, "cpu": statistics.median(cpu[name]),
            "per_wc": t / (2 * w), "per_true": t / z, "peak": peak, "limit": limit,
        })
    by_name = {row["name"]: row for row in rows}

    header = ("%-17s %10s %9s %9s %9s %9s %8s %8s %9s %9s" %
              ("log", "bytes", "telvix ms", "cpu ms", "wc -l ms", "true ms", "t/2wc", "t/true",
               "peak KiB", "limit KiB"))
    print("medians of %d runs each, alternating; telvix with Direction B over the whole log"
          % args.runs)
    print(header)
    for r in rows:
        print("%-17s %10d %9s %9s %9s %9s %8.2f %8.2f %9d %9d" %
              (r["label"], r["bytes"], milliseconds(r["telvix"]), milliseconds(r["cpu"]),
               milliseconds(r["wc"]), milliseconds(r["true"]), r["per_wc"], r["per_true"],
               r["peak"], r["limit"]))

    goals = []
    big = by_name["L16383.LOG"]
    goals.append(("16,383 x 2,000 B within 2 x two wc -l passes", big["per_wc"] <= 2.0,
                  "telvix / (2 x wc -l) = %.2f (goal <= 2.00)" % big["per_wc"]))
    for name in ("T1000.LOG", "T16383.LOG"):
        r = by_name[name]
        goals.append(("%s within 2 x /bin/true" % r["label"], r["per_true"] <= 2.0,
                      "telvix / true = %.2f (goal <= 2.00)" % r["per_true"]))
    for half, whole in (("T8192.LOG", "T16383.LOG"), ("L8192.LOG", "L16383.LOG")):
        h, w = by_name[half], by_name[whole]
        ratio = w["telvix"] / h["telvix"]
        floor = w["true"]
        work = (w["telvix"] - floor) / max(h["telvix"] - floor, 1e-9)
        goals.append(("doubling %s at most doubles the time" % h["label"], ratio <= 2.0,
                      "%s / %s = %.2f (goal <= 2.00); less the start-up floor %.2f" %
                      (w["label"], h["label"], ratio, work)))
    for r in rows:
        goals.append(("peak memory on %s" % r["label"], r["peak"] <= r["limit"],
                      "%d KiB (goal <= 1.3 x %d B + 4 MiB = %d KiB)" %
                      (r["peak"], r["bytes"], r["limit"])))
    print()
    for title, met, figures in goals:
        print("%-4s %-48s %s" % ("PASS" if met else "MISS", title, figures))

    if args.markdown:
        write_markdown(args.markdown, rows, goals, args.runs)
    missed = not all(met for _, met, _ in goals)
    return 1 if missed and args.strict else 0


def write_markdown(path, rows, goals, runs):
    lines = ["| log | bytes | telvix ms | wc -l ms | /bin/true ms | telvix / (2 x wc -l) | "
             "telvix / true | peak memory KiB | limit KiB |",
             "|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for r in rows:
        lines.append("| %s | %d | %s | %s | %s | %.2f | %.2f | %d | %d |" %
                     (r["label"], r["bytes"], milliseconds(r["telvix"]), milliseconds(r["wc"]),
                      milliseconds(r["true"]), r["per_wc"], r["per_true"], r["peak"],
                      r["limit"]))
    lines.append("")
    lines.append("Medians of %d runs each, alternating." % runs)
    lines.append("")
    for title, met, figures in goals:
        lines.append("- %s %s: %s" % ("PASS" if met else "MISS", title, figures))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    sys.exit(main())
