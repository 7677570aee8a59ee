#!/usr/bin/env python3
"""Interrupts quorvex runs at random moments and checks the tables it leaves.

    python3 tests/kill.py --binary build/quorvex [--preset M] [--rounds 10] [--seed 1]

A generated data set (tools/make_dataset.py) is run once to the end to learn
how long a run takes; then, for each of SIGKILL, SIGINT and SIGTERM, runs on
fresh copies of it get that signal after a seeded random delay within that
time.

  SIGKILL  the run ends by the signal (or had finished). Every *.dbf must
           still be a table: the header intact, no more records counted than
           the file holds (records written but not yet counted may follow:
           one append, or a piece of a bulk append), and dbfread reads every
           counted record.
  SIGINT,  the run ends with exit code 128 + signal after closing its tables
  SIGTERM  (or had finished with 0). Every *.dbf must pass the full check:
           the file size matches the count exactly.

In every case the input tables keep their record counts, standard error
holds no sanitizer report, and afterwards a full run in the same folder
ends with exit code 0 and sound tables.
"""

import argparse
import glob
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import dbfcheck  # noqa: E402

KEYS = b"\r\r"
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")
INPUT_TABLES = ("words.dbf", "inv.dbf", "ass.dbf", "ti.dbf", "coocc.dbf")
STOP_LIMIT = 120  # seconds a run may take to end after SIGINT or SIGTERM


def header_count(path):
    with open(path, "rb") as f:
        return struct.unpack("<4xI", f.read(8))[0]


def killed_table_problems(dbfread, path):
    """The check for a table left by SIGKILL: appended records may be on disk
    before the count says so (one record, or a whole piece of a bulk append,
    the last perhaps cut short by the kill); nothing else may be out of step."""
    count, _, problems = dbfcheck.check_layout(path)
    problems = [p for p in problems if "does not match the records" not in p
                and not p.startswith("last byte")]
    with open(path, "rb") as f:
        data = f.read()
    header_len, record_len = struct.unpack_from("<HH", data, 8)
    body = header_len + count * record_len
    if len(data) < body:
        problems.append("header counts %d records, the file holds only %d bytes" % (count, len(data)))
    if not problems:
        # dbfread reads up to the end mark or the end of the file, so it also
        # sees records that are on disk but not yet counted; any number of
        # them is a sound reading, fewer than the counted ones is not.
        most = count + -(-(len(data) - body) // record_len)
        n, err = dbfcheck.dbfread_count(dbfread, path)
        if err:
            problems.append(err)
        elif not count <= n <= most:
            problems.append("dbfread read %d records, header says %d, file holds at most %d"
                            % (n, count, most))
    return problems


def handler_installed(pid, sig):
    """True once the process catches sig (its SigCgt mask has the bit)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return bool(int(line.split()[1], 16) >> (sig - 1) & 1)
    except OSError:
        pass
    return False


class Runner:
    def __init__(self, args, dbfread):
        self.args = args
        self.dbfread = dbfread
        self.env = dict(os.environ)
        self.env.pop("TERM", None)

    def start(self, folder):
        out = open(os.path.join(folder, "kill.out"), "wb")
        err = open(os.path.join(folder, "kill.err"), "wb")
        proc = subprocess.Popen([self.args.binary], cwd=folder, stdin=subprocess.PIPE,
                                stdout=out, stderr=err, env=self.env, start_new_session=True)
        out.close()
        err.close()
        proc.stdin.write(KEYS)
        proc.stdin.close()
        return proc

    def stderr(self, folder):
        with open(os.path.join(folder, "kill.err"), "rb") as f:
            return f.read().decode("latin-1")

    def sanitizer(self, folder):
        text = self.stderr(folder)
        return [m for m in SANITIZER_MARKS if m in text]

    def full_run(self, folder):
        """Runs to the end; returns (seconds, problems)."""
        t0 = time.monotonic()
        proc = self.start(folder)
        try:
            proc.wait(timeout=self.args.limit)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            return 0, ["a full run took more than %d s" % self.args.limit]
        took = time.monotonic() - t0
        problems = ["sanitizer: " + m for m in self.sanitizer(folder)]
        if proc.returncode != 0:
            tail = self.stderr(folder).strip().splitlines()[-3:]
            problems.append("a full run ended with %d: %s" % (proc.returncode, " | ".join(tail)))
        problems += self.tables(folder, strict=True)
        return took, problems

    def tables(self, folder, strict):
        problems = []
        for path in sorted(glob.glob(os.path.join(folder, "*.dbf"))):
            check = dbfcheck.table_problems if strict else killed_table_problems
            for p in check(self.dbfread, path):
                problems.append("%s: %s" % (os.path.basename(path), p))
        for name, count in self.counts.items():
            path = os.path.join(folder, name)
            if not os.path.isfile(path):
                problems.append("%s: gone" % name)
            elif header_count(path) != count:
                problems.append("%s: %d records instead of %d" % (name, header_count(path), count))
        return problems

    def interrupt(self, folder, sig, delay):
        """Starts a run, sends sig after delay seconds; returns (outcome, problems)."""
        proc = self.start(folder)
        t0 = time.monotonic()
        if sig != signal.SIGKILL:
            # Wait for the handlers, so that the test does not depend on how
            # fast the program starts.
            while not handler_installed(proc.pid, sig) and proc.poll() is None:
                if time.monotonic() - t0 > STOP_LIMIT:
                    proc.kill()
                    proc.wait()
                    return "no handler", ["no handler for signal %d after %d s" % (sig, STOP_LIMIT)]
                time.sleep(0.005)
            t0 = time.monotonic()
        try:
            proc.wait(timeout=delay)
        except subprocess.TimeoutExpired:
            proc.send_signal(sig)
        sent = time.monotonic() - t0
        try:
            proc.wait(timeout=STOP_LIMIT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            return "hung", ["still running %d s after signal %d" % (STOP_LIMIT, sig)]
        rc = proc.returncode
        problems = ["sanitizer: " + m for m in self.sanitizer(folder)]
        if rc == 0:
            outcome = "finished first"
        elif sig == signal.SIGKILL and rc == -signal.SIGKILL:
            outcome = "killed"
        elif sig != signal.SIGKILL and rc == 128 + sig:
            outcome = "stopped, exit %d" % rc
        else:
            outcome = "exit %d" % rc
            tail = self.stderr(folder).strip().splitlines()[-3:]
            problems.append("unexpected end %d: %s" % (rc, " | ".join(tail)))
        problems += self.tables(folder, strict=sig != signal.SIGKILL)
        return "%s after %.2f s" % (outcome, sent), problems


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--binary", required=True)
    ap.add_argument("--src", default=os.path.dirname(HERE), help="the source tree")
    ap.add_argument("--preset", default="M", help="data set preset of tools/make_dataset.py")
    ap.add_argument("--rounds", type=int, default=10, help="rounds per signal")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--limit", type=int, default=300, help="seconds a full run may take")
    ap.add_argument("--keep", help="copy the folder of every failed round here")
    args = ap.parse_args(argv)
    args.binary = os.path.abspath(args.binary)

    dbfread = dbfcheck.import_dbfread()
    if dbfread is None:
        print("kill: python3-dbfread is not installed")
        return 1
    runner = Runner(args, dbfread)
    rng = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="quorvex-kill.")
    passed = failed = 0
    try:
        pristine = os.path.join(work, "pristine")
        subprocess.run([sys.executable, os.path.join(args.src, "tools", "make_dataset.py"),
                        "--preset", args.preset, "--seed", str(args.seed), pristine],
                       check=True, stdout=subprocess.DEVNULL)
        runner.counts = {n: header_count(os.path.join(pristine, n)) for n in INPUT_TABLES
                         if os.path.isfile(os.path.join(pristine, n))}

        def report(name, folder, outcome, problems):
            nonlocal passed, failed
            if problems:
                failed += 1
                print("FAIL %s: %s" % (name, outcome))
                for p in problems[:10]:
                    print("    " + p)
                if args.keep:
                    dest = os.path.join(args.keep, name.replace(" ", "-"))
                    shutil.rmtree(dest, ignore_errors=True)
                    shutil.copytree(folder, dest)
                    print("    kept in " + dest)
            else:
                passed += 1
                print("ok   %s: %s" % (name, outcome))
            sys.stdout.flush()

        folder = os.path.join(work, "full")
        shutil.copytree(pristine, folder)
        full, problems = runner.full_run(folder)
        report("full run", folder, "%.2f s" % full, problems)
        if problems:
            print("kill: %d passed, %d failed" % (passed, failed))
            return 1
        shutil.rmtree(folder)

        for sig in (signal.SIGKILL, signal.SIGINT, signal.SIGTERM):
            name = signal.Signals(sig).name
            for r in range(args.rounds):
                delay = rng.uniform(0, full * 0.95)
                folder = os.path.join(work, "%s-%d" % (name, r))
                shutil.copytree(pristine, folder)
                outcome, problems = runner.interrupt(folder, sig, delay)
                report("%s round %d (delay %.2f s)" % (name, r, delay), folder, outcome, problems)
                last = r == args.rounds - 1
                if last and not problems:
                    # What a stopped run leaves must not hinder the next one.
                    _, problems = runner.full_run(folder)
                    report("%s rerun" % name, folder, "in the same folder", problems)
                shutil.rmtree(folder)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("kill: %d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
