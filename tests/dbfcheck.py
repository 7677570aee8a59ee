#!/usr/bin/env python3
"""Checks DBF tables with readers that owe nothing to quorvex's own engine.

    python3 tests/dbfcheck.py FOLDER            every *.dbf in FOLDER
    python3 tests/dbfcheck.py a.dbf b.dbf       the tables given
    --expect words.dbf=60                       the record count a table must have

For each table: the header must be sound (header length, record length,
fields adding up), the file size must be header + count * record length,
optionally followed by the 0x1A end byte, and dbfread must read every
record. When GDAL's ogrinfo is installed it must open the table too.
Prints one line per table; exits 1 when any check fails.
"""

import argparse
import glob
import os
import shutil
import struct
import subprocess
import sys


def import_dbfread():
    try:
        import dbfread
        return dbfread
    except ImportError:
        pass
    # Debian's python3-dbfread lives with the system interpreter, which may not
    # be the python3 found first on PATH.
    for d in ("/usr/lib/python3/dist-packages", "/usr/share/python3/dist-packages"):
        if os.path.isdir(os.path.join(d, "dbfread")):
            sys.path.append(d)
            try:
                import dbfread
                return dbfread
            except ImportError:
                pass
    return None


def check_layout(path):
    """Returns (count, fields, problems) from the raw header."""
    problems = []
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 33:
        return 0, 0, ["shorter than a header"]
    version, count, header_len, record_len = struct.unpack_from("<B3xIHH", data, 0)
    if version & 0x07 != 0x03:
        problems.append("version byte 0x%02x" % version)
    nfields = 0
    width = 1
    pos = 32
    while pos < header_len - 1 and data[pos] != 0x0D:
        desc = data[pos:pos + 32]
        if len(desc) < 32:
            problems.append("field descriptors run past the header")
            break
        # Character fields wider than 255 keep the high byte in the decimals.
        width += desc[16] + (256 * desc[17] if desc[11:12] == b"C" else 0)
        nfields += 1
        pos += 32
    if pos >= len(data) or data[pos] != 0x0D:
        problems.append("no 0x0D after the field descriptors")
    if width != record_len:
        problems.append("fields add up to %d bytes, header says %d" % (width, record_len))
    body = header_len + count * record_len
    if len(data) not in (body, body + 1):
        problems.append("size %d, expected %d (+1): header count %d does not match the records"
                        % (len(data), body, count))
    elif len(data) == body + 1 and data[-1] != 0x1A:
        problems.append("last byte 0x%02x instead of 0x1A" % data[-1])
    for i in range(min(count, (len(data) - header_len) // max(record_len, 1))):
        flag = data[header_len + i * record_len]
        if flag not in (0x20, 0x2A):
            problems.append("record %d has deletion flag 0x%02x" % (i + 1, flag))
            break
    return count, nfields, problems


def dbfread_count(dbfread, path):
    """Returns (records, error): how many records dbfread reads, live and
    deleted, or the reader's error."""
    try:
        table = dbfread.DBF(path, load=False, ignore_missing_memofile=True,
                            char_decode_errors="replace")
        return sum(1 for _ in table.records) + sum(1 for _ in table.deleted), None
    except Exception as e:  # any reader error is a failed check
        return None, "dbfread: %s" % e


def check_dbfread(dbfread, path, count):
    # Live and deleted records together make up the header's count.
    n, err = dbfread_count(dbfread, path)
    if err:
        return err
    if n != count:
        return "dbfread read %d records, header says %d" % (n, count)
    return None


def table_check(dbfread, path):
    """Returns (count, fields, problems): the layout, then whether dbfread
    reads the table."""
    count, nfields, problems = check_layout(path)
    if not problems:
        err = check_dbfread(dbfread, path, count)
        if err:
            problems.append(err)
    return count, nfields, problems


def table_problems(dbfread, path):
    """Everything wrong with a table: its layout, then whether dbfread reads it."""
    return table_check(dbfread, path)[2]


def check_ogrinfo(ogrinfo, path, count):
    try:
        r = subprocess.run([ogrinfo, "-ro", "-al", "-so", path], capture_output=True,
                           text=True, timeout=120)
    except (OSError, subprocess.SubprocessError) as e:
        return "ogrinfo: %s" % e, None
    if r.returncode != 0:
        return "ogrinfo failed: %s" % (r.stderr.strip() or r.returncode), None
    for line in r.stdout.splitlines():
        if line.startswith("Feature Count:"):
            n = int(line.split(":")[1])
            # GDAL skips records marked deleted, so it may count fewer.
            if n > count:
                return "ogrinfo counts %d features, header says %d" % (n, count), n
            return None, n
    return "ogrinfo printed no feature count", None


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("paths", nargs="+", help="a folder or .dbf files")
    ap.add_argument("--expect", action="append", default=[], metavar="NAME=COUNT")
    a = ap.parse_args(argv)

    files = []
    for p in a.paths:
        if os.path.isdir(p):
            files += sorted(glob.glob(os.path.join(p, "*.dbf")) + glob.glob(os.path.join(p, "*.DBF")))
        else:
            files.append(p)
    expect = {}
    for e in a.expect:
        name, _, n = e.partition("=")
        if not n.isdigit():
            ap.error("--expect wants NAME=COUNT, got %r" % e)
        expect[name.lower()] = int(n)

    dbfread = import_dbfread()
    if dbfread is None:
        print("dbfcheck: python3-dbfread is not installed (apt-get install python3-dbfread)")
        return 1
    ogrinfo = shutil.which("ogrinfo")
    if not files:
        print("dbfcheck: no .dbf files found")
        return 1

    failed = 0
    seen = set()
    for path in files:
        name = os.path.basename(path)
        seen.add(name.lower())
        if not os.path.isfile(path):
            print("FAIL %s: missing" % name)
            failed += 1
            continue
        count, nfields, problems = table_check(dbfread, path)
        gdal = ""
        if ogrinfo and not problems:
            err, n = check_ogrinfo(ogrinfo, path, count)
            if err:
                problems.append(err)
            else:
                gdal = ", ogrinfo %d" % n
        want = expect.get(name.lower())
        if want is not None and want != count:
            problems.append("%d records, expected %d" % (count, want))
        if problems:
            failed += 1
            print("FAIL %s: %s" % (name, "; ".join(problems)))
        else:
            print("ok   %s: %d records, %d fields, dbfread%s" % (name, count, nfields, gdal))
    for name in sorted(set(expect) - seen):
        print("FAIL %s: expected but not checked" % name)
        failed += 1
    if not ogrinfo:
        print("dbfcheck: ogrinfo not installed, GDAL check skipped")
    print("dbfcheck: %d tables checked, %d problems" % (len(files), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
