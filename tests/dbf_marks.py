"""A tiny dBASE III writer and mark reader for the script tests, kept apart
from the program's table engine.

  dbf_marks.py write FILE MARKS   writes a ti-like table (nr C8, tc N5,
                                  nrinv N3) with one record per character of
                                  MARKS: '*' marked deleted, '-' not
  dbf_marks.py marks FILE         prints the deletion flags, one character
                                  per record ('*' or '-')
  dbf_marks.py inputs [CITY]      writes the other inputs of a run without
                                  places (geo.txt, words.dbf, inv.dbf and an
                                  empty geo.dbf); with CITY, inv.dbf holds one
                                  address there, country X
"""
import struct
import sys

FIELDS = [("NR", "C", 8, 0), ("TC", "N", 5, 0), ("NRINV", "N", 3, 0)]


def write(path, marks):
    rec_len = 1 + sum(f[2] for f in FIELDS)
    head_len = 32 + 32 * len(FIELDS) + 1
    out = struct.pack("<BBBBIHH20x", 0x03, 126, 1, 1, len(marks), head_len, rec_len)
    for name, typ, length, dec in FIELDS:
        out += struct.pack("<11sc4xBB14x", name.encode(), typ.encode(), length, dec)
    out += b"\x0d"
    for i, m in enumerate(marks, 1):
        rec = (b"*" if m == "*" else b" ")
        rec += ("P%07d" % i).encode()
        rec += ("%5d" % (10 * i)).encode()
        rec += ("%3d" % 1).encode()
        out += rec
    out += b"\x1a"
    with open(path, "wb") as f:
        f.write(out)


def table(path, fields, rows):
    rec_len = 1 + sum(f[2] for f in fields)
    head_len = 32 + 32 * len(fields) + 1
    out = struct.pack("<BBBBIHH20x", 0x03, 126, 1, 1, len(rows), head_len, rec_len)
    for name, typ, length, dec in fields:
        out += struct.pack("<11sc4xBB14x", name.encode(), typ.encode(), length, dec)
    out += b"\x0d"
    for row in rows:
        out += b" " + b"".join(v.ljust(f[2]).encode() for v, f in zip(row, fields))
    out += b"\x1a"
    with open(path, "wb") as f:
        f.write(out)


GEO = [("LATIT", "N", 10, 5), ("LONGIT", "N", 10, 5), ("WORD", "C", 80, 0),
       ("WORDCOUNT", "N", 10, 5), ("PATCOUNT", "N", 6, 0), ("PERCENTILE", "N", 7, 3),
       ("TC", "N", 10, 3), ("OBSERVED", "N", 7, 3), ("EXPECTED", "N", 7, 3),
       ("ZSCORE", "N", 7, 3), ("IWORDC", "N", 7, 0), ("IPERC", "N", 7, 3),
       ("ITC", "N", 10, 3), ("IOBS", "N", 7, 3), ("IEXP", "N", 7, 3), ("IZSCORE", "N", 7, 3)]


def inputs(city=None):
    with open("geo.txt", "wb") as f:
        f.write(b"latitude,longitude,name\n")
    table("words.dbf", [("WORD", "C", 40, 0), ("FWORDCOUNT", "N", 10, 5),
                        ("PATCOUNT", "N", 6, 0), ("WORDCOUNT", "N", 6, 0)], [])
    table("inv.dbf", [("NR", "C", 8, 0), ("CITY", "C", 20, 0), ("STATE", "C", 4, 0),
                      ("COUNTRY", "C", 10, 0)], [["P0000001", city, "", "X"]] if city else [])
    table("geo.dbf", GEO, [])


def marks(path):
    data = open(path, "rb").read()
    count, head_len, rec_len = struct.unpack("<IHH", data[4:12])
    flags = []
    for i in range(count):
        flag = data[head_len + i * rec_len]
        flags.append("*" if flag == 0x2A else "-")
    return "".join(flags)


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "inputs":
        inputs(*sys.argv[2:3])
    else:
        print(marks(sys.argv[2]))
