"""Tables for the script tests that look at top-cited marks, written and
read with dbftable.py.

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
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dbftable  # noqa: E402

FIELDS = [("NR", "C", 8, 0), ("TC", "N", 5, 0), ("NRINV", "N", 3, 0)]


def write(path, marks):
    rows = [["P%07d" % i, "%d" % (10 * i), "1"] for i in range(1, len(marks) + 1)]
    dbftable.write(path, FIELDS, rows, deleted={i for i, m in enumerate(marks) if m == "*"})


table = dbftable.write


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


marks = dbftable.marks


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "inputs":
        inputs(*sys.argv[2:3])
    else:
        print(marks(sys.argv[2]))
