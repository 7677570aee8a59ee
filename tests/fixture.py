#!/usr/bin/env python3
"""Small edits of input files for the script tests, written without any of
quorvex's own code (dbftable.py and the dBASE III layout only).

    fixture.py set FILE.dbf RECNO FIELD VALUE   store VALUE in one field
    fixture.py fill FILE.dbf FIELD VALUE        store VALUE in that field of every record
    fixture.py width FILE.dbf FIELD N           rebuild with FIELD N bytes wide
    fixture.py digits FILE.dbf FIELD T          keep only the digits of FIELD, stored
                                                as type T (C or N), same width
    fixture.py dup FILE.dbf N                   append N copies of the last record
    fixture.py mark FILE.dbf RECNO...           mark these records deleted
    fixture.py mem FILE.mem NAME=VALUE ...      a saved-variables file (layout 1):
                                                NAME=text, or NAME=#12.5 for a number
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dbftable  # noqa: E402


def load(path):
    with open(path, "rb") as f:
        data = f.read()
    count, header_len, record_len, fields = dbftable.layout(data)
    records = [bytearray(data[header_len + i * record_len:header_len + (i + 1) * record_len])
               for i in range(count)]
    return data[:32], fields, records


def save(path, head, fields, records):
    out = bytearray(dbftable.header([(f["name"], f["type"], f["len"], f["dec"]) for f in fields],
                                    len(records)))
    # The table's own version, date and reserved bytes, and its names as read.
    out[:4], out[12:32] = head[:4], head[12:32]
    for i, f in enumerate(fields):
        out[32 + 32 * i:43 + 32 * i] = f["name"].encode("latin-1").ljust(11, b"\0")
    record_len = 1 + sum(f["len"] for f in fields)
    for r in records:
        assert len(r) == record_len
        out += r
    out += b"\x1a"
    with open(path, "wb") as f:
        f.write(out)


def field(fields, name):
    for f in fields:
        if f["name"].lower() == name.lower():
            return f
    sys.exit("no field %s" % name)


def cell(f, value):
    raw = value.encode("latin-1")
    if len(raw) > f["len"]:
        sys.exit("%r is wider than %s (%d)" % (value, f["name"], f["len"]))
    return raw.rjust(f["len"]) if f["type"] in "NF" else raw.ljust(f["len"])


def cmd_set(path, recno, name, value):
    head, fields, records = load(path)
    f = field(fields, name)
    records[int(recno) - 1][f["off"]:f["off"] + f["len"]] = cell(f, value)
    save(path, head, fields, records)


def cmd_fill(path, name, value):
    head, fields, records = load(path)
    f = field(fields, name)
    for r in records:
        r[f["off"]:f["off"] + f["len"]] = cell(f, value)
    save(path, head, fields, records)


def cmd_width(path, name, n):
    head, fields, records = load(path)
    f = field(fields, name)
    n = int(n)
    new = []
    for r in records:
        cell = bytes(r[f["off"]:f["off"] + f["len"]])
        cell = cell[:n].ljust(n) if f["type"] == "C" else cell[-n:].rjust(n)
        new.append(r[:f["off"]] + cell + r[f["off"] + f["len"]:])
    f["len"] = n
    save(path, head, fields, new)


def cmd_digits(path, name, typ):
    head, fields, records = load(path)
    f = field(fields, name)
    f["type"], f["dec"] = typ, 0
    for r in records:
        digits = bytes(c for c in r[f["off"]:f["off"] + f["len"]] if 48 <= c <= 57).decode("latin-1")
        r[f["off"]:f["off"] + f["len"]] = cell(f, digits)
    save(path, head, fields, records)


def cmd_dup(path, n):
    head, fields, records = load(path)
    records += [bytearray(records[-1]) for _ in range(int(n))]
    save(path, head, fields, records)


def cmd_mark(path, *recnos):
    head, fields, records = load(path)
    for n in recnos:
        records[int(n) - 1][0] = ord("*")
    save(path, head, fields, records)


def cmd_mem(path, *entries):
    out = bytearray()
    for e in entries:
        name, _, value = e.partition("=")
        head = bytearray(32)
        head[:len(name)] = name.upper().encode("latin-1")[:10]
        if value.startswith("#"):
            num = value[1:]
            dec = len(num.split(".")[1]) if "." in num else 0
            head[11] = ord("N") | 0x80
            head[16], head[17] = 10, dec
            out += head + struct.pack("<d", float(num))
        else:
            data = value.encode("latin-1") + b"\0"
            head[11] = ord("C") | 0x80
            head[16], head[17] = len(data) & 0xFF, len(data) >> 8
            out += head + data
    out += b"\x1a"
    with open(path, "wb") as f:
        f.write(out)


COMMANDS = {"set": cmd_set, "fill": cmd_fill, "width": cmd_width, "digits": cmd_digits, "dup": cmd_dup,
            "mark": cmd_mark, "mem": cmd_mem}

if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] not in COMMANDS:
        sys.exit(__doc__)
    COMMANDS[sys.argv[1]](*sys.argv[2:])
