#!/usr/bin/env python3
"""Runs quorvex on damaged copies of the bundled example and checks that it
survives them.

Each round copies example/ to a fresh folder, damages one input in one way,
runs the program there without a terminal (keys: Enter, Enter, then end of
input, so any error box ends in Abort) and checks:

  - it ended by itself within the time limit, with exit code 0, 2 or 3 and
    not by a signal;
  - an exit code of 2 came with an "Error N" message on standard error, one
    of 3 with "quorvex: cannot write" and the file;
  - standard error holds no sanitizer report;
  - every *.dbf in the folder that was a sound table before the run, and
    every table the run created, is sound afterwards: the header adds up,
    the file size matches the header's record count, and dbfread reads every
    record.

The kinds of damage are taken in turn, so any run of at least as many rounds
as there are kinds has every kind at least once; the details (which file,
where, how much) come from the seed and the round number, so a round can be
replayed alone with --only.

    python3 tools/chaos.py --binary build-asan/quorvex --rounds 500
    python3 tools/chaos.py --binary build-asan/quorvex --seed 7 --only 123 --keep /tmp/c
"""

import argparse
import concurrent.futures
import glob
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import dbfcheck  # noqa: E402  (the independent checker beside the tests)
import dbftable  # noqa: E402

KEYS = b"\r\r"
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "ERROR: UndefinedBehaviorSanitizer")
TABLES = ["words.dbf", "inv.dbf", "ti.dbf", "coocc.dbf"]
INPUTS = ["geo.txt"] + TABLES
# Names the run writes; a directory in their place must not crash it either.
OUTPUTS = ["geo2.txt", "temp.dbf", "geo2.dbf", "geo.dbf", "temp2.dbf", "temp.txt",
           "patents.txt", "ztest.txt", "coocc.txt", "network.txt", "paj.txt",
           "word.idx", "city.idx", "tc.idx", "nr.idx"]


def dbf_layout(data):
    """(count, header_len, record_len, [(name, type, offset, len)])."""
    count, header_len, record_len, fields = dbftable.layout(data)
    return count, header_len, record_len, [(f["name"], f["type"], f["off"], f["len"]) for f in fields]


# --- the kinds of damage -----------------------------------------------------
# Each takes the folder and a random.Random and returns (file, description).

def read(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def flip_bytes(folder, rng):
    name = rng.choice(INPUTS)
    data = bytearray(read(folder, name))
    n = rng.randint(1, 16)
    # Half the time aim at the header, where a table says how to read itself.
    span = 32 * 4 if name.endswith(".dbf") and rng.random() < 0.5 else len(data)
    where = sorted(rng.randrange(min(span, len(data))) for _ in range(n))
    for i in where:
        data[i] ^= 1 << rng.randrange(8) if rng.random() < 0.5 else rng.randint(1, 255)
    write(folder, name, bytes(data))
    return name, "%d bytes flipped at %s" % (n, ",".join(map(str, where[:6])))


def truncate(folder, rng):
    name = rng.choice(INPUTS)
    data = read(folder, name)
    cut = rng.randrange(len(data))
    write(folder, name, data[:cut])
    return name, "cut to %d of %d bytes" % (cut, len(data))


def count_larger(folder, rng):
    name = rng.choice(TABLES)
    data = bytearray(read(folder, name))
    count = struct.unpack_from("<I", data, 4)[0]
    new = rng.choice([count + 1, count + rng.randint(2, 1000), 0x7FFFFFFF, 0xFFFFFFFF])
    struct.pack_into("<I", data, 4, new)
    write(folder, name, bytes(data))
    return name, "record count %d instead of %d" % (new, count)


def count_smaller(folder, rng):
    name = rng.choice(TABLES)
    data = bytearray(read(folder, name))
    count = struct.unpack_from("<I", data, 4)[0]
    new = rng.choice([0, count - 1, rng.randrange(count)])
    struct.pack_into("<I", data, 4, new)
    write(folder, name, bytes(data))
    return name, "record count %d instead of %d" % (new, count)


def numeric_junk(folder, rng):
    name = rng.choice(["words.dbf", "ti.dbf", "coocc.dbf"])  # inv.dbf has none
    data = bytearray(read(folder, name))
    count, header_len, record_len, fields = dbf_layout(data)
    numeric = [f for f in fields if f[1] in "NF"]
    _, _, off, flen = rng.choice(numeric)
    rec = rng.randrange(count)
    junk = rng.choice(["*" * flen, "abc", "1e9", "-", "1.2.3", "--5", " 12x", "\xff\x00" * 4,
                       "".join(rng.choice("ABCxyz*") for _ in range(flen))])
    junk = junk.encode("latin-1")[:flen].rjust(flen)
    at = header_len + rec * record_len + off
    data[at:at + flen] = junk
    write(folder, name, bytes(data))
    return name, "record %d, bytes %r at %d" % (rec + 1, junk, off)


def empty_file(folder, rng):
    name = rng.choice(INPUTS + ["vsave.mem"])
    write(folder, name, b"")
    return name, "empty"


def directory(folder, rng):
    name = rng.choice(INPUTS + ["vsave.mem"] + OUTPUTS)
    path = os.path.join(folder, name)
    if os.path.exists(path):
        os.remove(path)
    os.mkdir(path)
    if rng.random() < 0.5:
        write(path, "inside", b"x")  # a folder that cannot be removed as it is
    return name, "a directory"


def geo_nul(folder, rng):
    data = bytearray(read(folder, "geo.txt"))
    n = rng.randint(1, 40)
    for _ in range(n):
        at = rng.randrange(len(data) + 1)
        data[at:at] = b"\0" * rng.randint(1, 3)
    write(folder, "geo.txt", bytes(data))
    return "geo.txt", "%d runs of NUL bytes" % n


def geo_cr(folder, rng):
    data = read(folder, "geo.txt").replace(b"\r\n", b"\n")
    data = data.replace(b"\n", b"\r" * rng.randint(1, 2))
    write(folder, "geo.txt", data)
    return "geo.txt", "CR-only line ends"


def geo_long_lines(folder, rng):
    lines = read(folder, "geo.txt").split(b"\n")
    n = rng.randint(1, 4)
    for _ in range(n):
        at = rng.randrange(1, len(lines) + 1)
        form = rng.randrange(4)
        if form == 0:    # a quoted name of 5,000 bytes
            line = b'52.1,4.3,"' + b"N" * 4990 + b'"'
        elif form == 1:  # a coordinate of 5,000 digits
            line = b"5" * 5000 + b",4.3,Somewhere"
        elif form == 2:  # 5,000 bytes of fields
            line = (b"1," * 2500)
        else:            # random printable bytes
            line = bytes(rng.randrange(32, 127) for _ in range(5000))
        lines.insert(at, line[:5000])
    write(folder, "geo.txt", b"\n".join(lines))
    return "geo.txt", "%d lines of 5,000 bytes" % n


def geo_huge_line(folder, rng):
    size = 2 * 1024 * 1024
    unit = rng.choice([b"x", b"1", b"1,2,ab,", b'"', b"52.37,4.89,Amsterdam; NL ", b"\t,"])
    line = (unit * (size // len(unit) + 1))[:size]
    keep = rng.random() < 0.5
    data = (read(folder, "geo.txt") if keep else b"latitude,longitude,name\n") + line
    write(folder, "geo.txt", data)
    return "geo.txt", "2 MB line of %r%s" % (unit, " after the places" if keep else "")


def vsave_random(folder, rng):
    n = rng.choice([1, 11, 12, 31, 32, 33, 100, rng.randint(0, 4096)])
    data = bytearray(rng.randrange(256) for _ in range(n))
    form = rng.randrange(3)
    if form == 1 and n >= 12:
        data[11] |= 0x80  # layout 1 with random headers
    elif form == 2:       # a sound v4 entry, then junk
        head = bytearray(32)
        head[0:2] = b"V4"
        head[11] = ord("C") | 0x80
        head[16] = 4
        data = head + rng.choice([b"inv\0", b"ass\0", b"INV\0"]) + data
    write(folder, "vsave.mem", bytes(data))
    return "vsave.mem", "%d random bytes (form %d)" % (len(data), form)


KINDS = [
    ("flip", flip_bytes),
    ("truncate", truncate),
    ("count+", count_larger),
    ("count-", count_smaller),
    ("numeric", numeric_junk),
    ("empty", empty_file),
    ("directory", directory),
    ("nul", geo_nul),
    ("cr", geo_cr),
    ("lines5k", geo_long_lines),
    ("line2mb", geo_huge_line),
    ("vsave", vsave_random),
]


# --- checks --------------------------------------------------------------------

def sound_tables(dbfread, folder):
    return {os.path.basename(p) for p in glob.glob(os.path.join(folder, "*.dbf"))
            if os.path.isfile(p) and not dbfcheck.table_problems(dbfread, p)}


def run_round(args, dbfread, rnd):
    rng = random.Random(args.seed * 1000003 + rnd)
    kind, damage = KINDS[rnd % len(KINDS)]
    folder = tempfile.mkdtemp(prefix="chaos-%d-" % rnd, dir=args.workdir)
    try:
        shutil.copytree(args.example, folder, dirs_exist_ok=True)
        target, detail = damage(folder, rng)
        before = sound_tables(dbfread, folder)
        checked = set(before)
        problems = []
        started = time.monotonic()
        with open(os.path.join(folder, "chaos.out"), "wb") as out, \
                open(os.path.join(folder, "chaos.err"), "wb") as err:
            proc = subprocess.Popen([args.binary], cwd=folder, stdin=subprocess.PIPE,
                                    stdout=out, stderr=err, env=args.env,
                                    start_new_session=True)
            try:
                proc.communicate(KEYS, timeout=args.timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                problems.append("still running after %d s" % args.timeout)
        took = time.monotonic() - started
        rc = proc.returncode
        with open(os.path.join(folder, "chaos.err"), "rb") as f:
            stderr = f.read().decode("latin-1")
        if not problems:
            if rc < 0:
                problems.append("ended by signal %d" % -rc)
            elif rc not in (0, 2, 3):
                problems.append("exit code %d" % rc)
            elif rc == 2 and not re.search(r"Error \d+", stderr):
                problems.append("exit code 2 without an error message")
            elif rc == 3 and "quorvex: cannot write " not in stderr:
                problems.append("exit code 3 without naming the file")
        for mark in SANITIZER_MARKS:
            if mark in stderr:
                problems.append("sanitizer: " + mark)
                break
        now = {os.path.basename(p) for p in glob.glob(os.path.join(folder, "*.dbf"))}
        checked |= now - set(os.listdir(args.example))  # tables the run made
        for name in sorted(checked & now):
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                for p in dbfcheck.table_problems(dbfread, path):
                    problems.append("%s: %s" % (name, p))
        for name in sorted(before - now):
            problems.append("%s: gone after the run" % name)
        error = re.search(r"Error \d+[^\n]*", stderr)
        outcome = "exit %s" % rc + (" (%s)" % error.group(0)[:70] if error else "")
        line = "round %d %-9s %-10s %s: %s, %.1f s" % (rnd, kind, target, detail[:60], outcome, took)
        if problems:
            if args.keep:
                dest = os.path.join(args.keep, "round-%d" % rnd)
                shutil.rmtree(dest, ignore_errors=True)
                shutil.copytree(folder, dest, symlinks=True)
                line += " [kept in %s]" % dest
            tail = "\n".join("    " + l for l in stderr.strip().splitlines()[-8:])
            return False, "FAIL " + line + "\n    " + "\n    ".join(problems) + \
                ("\n  stderr:\n" + tail if tail else "")
        return True, "ok   " + line
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--binary", required=True, help="the quorvex program (the sanitizer build is best)")
    ap.add_argument("--rounds", type=int, default=len(KINDS) * 2)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--only", type=int, action="append", help="replay this round alone (repeatable)")
    ap.add_argument("--timeout", type=int, default=60, help="seconds a run may take")
    ap.add_argument("--jobs", type=int, default=1, help="rounds run side by side")
    ap.add_argument("--example", default=os.path.join(ROOT, "example"))
    ap.add_argument("--workdir", default=None, help="where the round folders go (a temp folder)")
    ap.add_argument("--keep", help="copy the folder of every failed round here")
    args = ap.parse_args(argv)

    args.binary = os.path.abspath(args.binary)
    args.example = os.path.abspath(args.example)
    if not os.access(args.binary, os.X_OK):
        ap.error("not a program: %s" % args.binary)
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    dbfread = dbfcheck.import_dbfread()
    if dbfread is None:
        print("chaos: python3-dbfread is not installed")
        return 1
    env = dict(os.environ)
    env.pop("TERM", None)
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
    args.env = env

    def one(rnd):
        try:
            return run_round(args, dbfread, rnd)
        except Exception as e:  # a fault of this script still fails the round
            return False, "FAIL round %d: %s: %s" % (rnd, type(e).__name__, e)

    rounds = args.only or list(range(args.rounds))
    passed = failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for ok, line in pool.map(one, rounds):
            print(line, flush=True)
            passed += ok
            failed += not ok
    print("chaos: %d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
