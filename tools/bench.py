#!/usr/bin/env python3
"""Times quorvex on the generated data sets S, M, L, C and 2L (twice L).

Builds an optimised binary, generates each set once (cached under --work),
runs quorvex on a fresh copy of the set without a terminal with the default
answers, and prints the median wall time, CPU time and peak memory per set,
and the median time of each phase (the program writes its phase times to the
file named by QUORVEX_TIMINGS; it prints nothing new).

The output files of every run are hashed and compared with
tools/bench-outputs.txt, so that a faster program is known to write the same
bytes. --record writes that file anew.

--baseline BINARY judges a change: the previous binary and the new one run
in turn on the same sets, round after round (the order alternating, so that
neither is always first after the other's copy), and the medians of both
are printed side by side with their ratio, set by set and phase by phase.
Both must write the same bytes.
"""

import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUTS = ["patents.txt", "ipatents.txt", "ztest.txt", "iztest.txt", "coocc.txt",
           "network.txt", "paj.txt", "geo.dbf", "temp2.dbf"]
REFERENCE = os.path.join(ROOT, "tools", "bench-outputs.txt")


def build(build_dir):
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                    "-DQUORVEX_BUILD_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j", str(os.cpu_count() or 4),
                    "--target", "quorvex"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "quorvex")


def dataset(work, name):
    d = os.path.join(work, "data-" + name)
    if not os.path.isdir(d):
        subprocess.run([sys.executable, os.path.join(ROOT, "tools", "make_dataset.py"),
                        "--preset", name, d], check=True, stdout=subprocess.DEVNULL)
    return d


def digest(path):
    if not os.path.exists(path):
        return "absent"
    # Read in pieces: this process's size counts in the peak memory that
    # the system reports for the programs it starts.
    h = hashlib.sha256()
    with open(path, "rb") as f:
        head = f.read(4)
        if path.endswith(".dbf") and len(head) == 4:
            head = head[:1] + b"\0\0\0"  # the header date changes daily
        h.update(head)
        for piece in iter(lambda: f.read(1 << 20), b""):
            h.update(piece)
    return h.hexdigest()[:16]


def run_once(binary, data, work):
    run_dir = os.path.join(work, "run")
    shutil.rmtree(run_dir, ignore_errors=True)
    shutil.copytree(data, run_dir)
    # The copy's pages written out first: a run must not pay for them (the
    # system would hold its own writes back until they are).
    os.sync()
    timings = os.path.join(work, "timings.txt")
    if os.path.exists(timings):
        os.remove(timings)
    env = dict(os.environ, QUORVEX_TIMINGS=timings)
    start = time.monotonic()
    proc = subprocess.Popen([binary], cwd=run_dir, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise SystemExit("quorvex ended with %d on %s:\n%s" % (code, data, err))
    phases = {}
    if os.path.exists(timings):
        with open(timings) as f:
            for line in f:
                parts = line.rsplit(None, 1)
                if len(parts) == 2:
                    phases[parts[0]] = phases.get(parts[0], 0.0) + float(parts[1])
    outputs = {name: digest(os.path.join(run_dir, name)) for name in OUTPUTS}
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, phases, outputs


def compare(args, binary, names, data, reference):
    """The previous binary (args.baseline) and the new one in turn."""
    base = os.path.abspath(args.baseline)
    results = {(who, name): [] for who in ("old", "new") for name in names}
    for i in range(args.runs):
        for name in names:
            turn = [("old", base), ("new", binary)]
            if i % 2:
                turn.reverse()
            for who, b in turn:
                results[(who, name)].append(run_once(b, data[name], args.work))
    mismatches = 0
    walls = {}
    for name in names:
        old, new = results[("old", name)], results[("new", name)]
        med = {}
        for who, rs in (("old", old), ("new", new)):
            med[who] = (statistics.median(r[0] for r in rs), statistics.median(r[1] for r in rs),
                        max(r[2] for r in rs))
        walls[name] = med["new"][0]
        ratio = med["new"][0] / med["old"][0] if med["old"][0] > 0 else 0.0
        print("%-2s wall %7.3f -> %7.3f s (%.2f)  cpu %7.3f -> %7.3f s  peak %7.1f -> %7.1f MB" %
              (name, med["old"][0], med["new"][0], ratio, med["old"][1], med["new"][1],
               med["old"][2], med["new"][2]))
        phase_names = list(new[0][3].keys())
        for p in list(old[0][3].keys()):
            if p not in phase_names:
                phase_names.append(p)
        for p in phase_names:
            t_old = statistics.median(r[3].get(p, 0.0) for r in old)
            t_new = statistics.median(r[3].get(p, 0.0) for r in new)
            print("     %-28s %7.3f -> %7.3f s" % (p, t_old, t_new))
        for out in new[0][4]:
            h_old, h_new = old[0][4][out], new[0][4][out]
            want = reference.get((name, out))
            if h_old != h_new or (want is not None and want != h_new):
                print("   OUTPUT CHANGED: %s (%s, previous %s, reference %s)" % (out, h_new, h_old, want))
                mismatches += 1
    if "L" in walls and "M" in walls and walls["M"] > 0:
        print("L / M wall %.1f (new)" % (walls["L"] / walls["M"]))
    if "2L" in walls and "L" in walls and walls["L"] > 0:
        print("2L / L wall %.2f (new)" % (walls["2L"] / walls["L"]))
    if mismatches:
        raise SystemExit("%d output files differ" % mismatches)
    print("outputs identical to the previous binary's" + (" and the reference" if reference else ""))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--sets", default="S,M,L,C,2L")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--work", default="/tmp/quorvex-bench")
    ap.add_argument("--binary", help="use this binary instead of building one")
    ap.add_argument("--record", action="store_true", help="write the reference output hashes")
    ap.add_argument("--baseline", help="the previous binary, run in turn with the new one")
    args = ap.parse_args()

    os.makedirs(args.work, exist_ok=True)
    binary = os.path.abspath(args.binary) if args.binary else build(os.path.join(ROOT, "build-release"))
    reference = {}
    if os.path.exists(REFERENCE):
        with open(REFERENCE) as f:
            for line in f:
                s, name, h = line.split()
                reference[(s, name)] = h
    recorded = []
    mismatches = 0
    names = args.sets.split(",")
    data = {name: dataset(args.work, name) for name in names}
    if args.baseline:
        return compare(args, binary, names, data, reference)
    # The sets take turns, so that a slow spell of the machine falls on
    # every set alike rather than on one.
    results = {name: [] for name in names}
    for _ in range(args.runs):
        for name in names:
            results[name].append(run_once(binary, data[name], args.work))
    walls = {}
    for name in names:
        rs = results[name]
        wall = statistics.median(r[0] for r in rs)
        walls[name] = wall
        cpu = statistics.median(r[1] for r in rs)
        mem = max(r[2] for r in rs)
        print("%-2s wall %7.3f s  cpu %7.3f s  peak %7.1f MB" % (name, wall, cpu, mem))
        phase_names = list(rs[0][3].keys())
        for p in phase_names:
            t = statistics.median(r[3].get(p, 0.0) for r in rs)
            print("     %-28s %7.3f s" % (p, t))
        outputs = rs[0][4]
        for out, h in outputs.items():
            recorded.append("%s %s %s" % (name, out, h))
            want = reference.get((name, out))
            if not args.record and want is not None and want != h:
                print("   OUTPUT CHANGED: %s (%s, reference %s)" % (out, h, want))
                mismatches += 1
    if "L" in walls and "M" in walls and walls["M"] > 0:
        print("L / M wall %.1f" % (walls["L"] / walls["M"]))
    if "2L" in walls and "L" in walls and walls["L"] > 0:
        print("2L / L wall %.2f" % (walls["2L"] / walls["L"]))
    if args.record:
        with open(REFERENCE, "w") as f:
            f.write("\n".join(recorded) + "\n")
        print("reference output hashes written to", REFERENCE)
    elif mismatches:
        raise SystemExit("%d output files differ from the reference" % mismatches)
    elif reference:
        print("outputs identical to the reference")


if __name__ == "__main__":
    main()
