#!/usr/bin/env python3
"""The README's method as a program, written from README.md alone ("Preparing
the inputs", "The outputs", "The method", "Precision"), not from quorvex's
code: what a researcher who reads the README would compute by hand.

    readme_method.py FOLDER TABLE LEVEL SIZE

FOLDER holds the inputs and the outputs of one completed run, TABLE is inv
or ass, LEVEL and SIZE are the two answers (whole numbers). From the inputs
alone it computes every place's counts, percentile ranks, citation sums,
observed and expected counts and z values, the top-cited patents and the
four point files, and compares them with geo.dbf (every numeric field, the
blanks and the deletion marks) and with patents.txt, ipatents.txt,
ztest.txt and iztest.txt byte for byte. Prints one line per difference and
exits 1 when there is any.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dbftable  # noqa: E402  (the tests' own reader, from the file layout alone)

HEADER = "type,latitude,longitude,name,desc,color,n,width,end_track"


# ---------------------------------------------------------------- Precision

def round_half_away(x, decimals):
    """README, Precision: scale by 10^decimals; a fractional part of the
    magnitude above 0.4999999999999999 rounds it up, else down."""
    scale = 10.0 ** decimals
    m = abs(x * scale)
    whole = math.floor(m)
    if m - whole > 0.4999999999999999:
        whole += 1
    if whole == 0:
        return 0.0
    return (whole if x >= 0 else -whole) / scale


def text(x, decimals):
    """A number rounded half away from zero and printed with its decimals."""
    r = round_half_away(x, decimals)
    s = "%.*f" % (decimals, abs(r))
    return ("-" + s) if r < 0 else s


def read_back(stored):
    """README, Precision: the whole part plus the decimal digits, taken as one
    whole number, times d, d being 1 multiplied by 0.1 once per digit."""
    s = stored.strip()
    if not s:
        return 0.0
    neg = s.startswith("-")
    s = s.lstrip("+-")
    whole, _, frac = s.partition(".")
    d = 1.0
    for _ in frac:
        d *= 0.1
    v = float(int(whole or "0")) + float(int(frac or "0")) * d
    return -v if neg else v


def stored(x, decimals):
    """A value as a field with these decimals holds it, read back."""
    return read_back(text(x, decimals))


def width_text(x, width, decimals):
    """Number text of an explicit width: asterisks when it does not fit."""
    s = text(x, decimals)
    return "*" * width if len(s) > width else s


# ---------------------------------------------------------------- tables

def table(path):
    """Records as {field name in lower case: raw text}, with deletion marks."""
    data = open(path, "rb").read()
    count, head, reclen, fields = dbftable.layout(data)
    rows = []
    for r in range(count):
        rec = data[head + r * reclen: head + (r + 1) * reclen]
        row = {f["name"].lower(): rec[f["off"]:f["off"] + f["len"]].decode("latin-1") for f in fields}
        row["_deleted"] = rec[:1] == b"*"
        rows.append(row)
    return rows


def number(row, field):
    return read_back(row[field])


# ---------------------------------------------------------------- geo.txt

def parse_number(field):
    """README, geo.txt: leading blanks, a sign, digits, a decimal point and an
    exponent; the number ends at the first other byte; none is 0."""
    s = field.lstrip(" \t")
    i = 0
    if i < len(s) and s[i] in "+-":
        i += 1
    while i < len(s) and s[i].isdigit():
        i += 1
    if i < len(s) and s[i] == ".":
        i += 1
        while i < len(s) and s[i].isdigit():
            i += 1
    if i < len(s) and s[i] in "eE":
        j = i + 1
        if j < len(s) and s[j] in "+-":
            j += 1
        if j < len(s) and s[j].isdigit():
            while j < len(s) and s[j].isdigit():
                j += 1
            i = j
    try:
        return float(s[:i])
    except ValueError:
        return 0.0


def places_of(geo_txt):
    """(latitude, longitude, name) of every place geo.txt gives, in order."""
    out = []
    raw = open(geo_txt, "rb").read().decode("latin-1")
    for line in raw.split("\n"):
        line = line.rstrip("\r")
        lat_s, _, rest = line.partition(",")
        lon_s, _, rest = rest.partition(",")
        if rest.startswith('"'):
            name = rest[1:].split('"', 1)[0]
        else:
            name = rest.lstrip(" \t").split(",", 1)[0]
        name = name.rstrip(" ")
        lat, lon = stored(parse_number(lat_s), 5), stored(parse_number(lon_s), 5)
        if lat == 0 and lon == 0:
            continue
        if name.startswith("name"):
            continue
        if ", Israel" in name:
            name = name[:name.index(", Israel")] + ", IL"
        out.append((lat, lon, name))
    return out


# ---------------------------------------------------------------- the method

def place_key(row):
    city, state, country = (row[f].rstrip(" ") for f in ("city", "state", "country"))
    if state[:1] > " ":
        return "%s %s, %s" % (city, state, country)
    return "%s, %s" % (city, country)


def join(name, words):
    """README, the place name is the key: the equal name, else the first name
    in byte order that begins with it; None when there is none."""
    names = sorted(((w["word"].rstrip(" "), i) for i, w in enumerate(words)),
                   key=lambda t: (t[0].encode("latin-1"), t[1]))
    for n, i in names:
        if n == name:
            return words[i]
    for n, i in names:
        if n.startswith(name):
            return words[i]
    return None


def top_cited(ti, level, fractional):
    """README, Top-cited patents: the indexes of the top-cited records of ti."""
    r = len(ti)
    k = int(round_half_away(r * level / 100, 0))
    tcs = sorted((number(p, "tc") for p in ti), reverse=True)
    if not tcs:
        return set()
    t = tcs[-1] if k > r else tcs[0] if k < 1 else tcs[k - 1]
    cited = sum(1 for x in tcs if x > 0)
    if fractional and 1 <= cited < k:
        return {i for i, p in enumerate(ti) if number(p, "tc") > 0}
    return {i for i, p in enumerate(ti) if number(p, "tc") >= t}


def ztest(n, o, e):
    """README, The z-test: the z value, or None when the place is not tested."""
    if n <= 0:
        return None
    p1 = o / n
    p2 = e / n
    p = (p1 * n + p2 * n) / (2 * n)
    if p == 0 or p >= 1:
        return None
    root_arg = p * (1 - p) * (2 / n)
    root = math.sqrt(root_arg) if root_arg > 0 else 0.0
    return (p1 - p2) / root if root != 0 else 0.0


def colour(z, e):
    """README, ztest.txt legend: (colour, asterisks) from stored z and E."""
    if z > 1.96 and e >= 5:
        c = "DarkGreen"
    elif 0 < z <= 1.96 and e >= 5:
        c = "LightGreen"
    elif -1.96 <= z < 0 and e >= 5:
        c = "Orange"
    elif z < -1.96 and e >= 5:
        c = "DarkRed"
    elif z > 0 and e < 5:
        c = "LimeGreen"
    elif z < 0 and e < 5:
        c = "OrangeRed"
    else:
        c = "Grey"
    stars = ""
    if e >= 5:
        a = abs(z)
        stars = "***" if a > 3.29 else "**" if a > 2.576 else "*" if a > 1.96 else ""
    return c, stars


CLASSES = [(99, "red", "top-1%"), (95, "fuchsia", "top-5%"), (90, "pink", "top-10%"),
           (75, "orange", "top-25%"), (50, "cyan", "top-50%")]


def percentile_class(rank):
    for low, c, label in CLASSES:
        if rank >= low:
            return c, label
    return "blue", "bottom-50%"


def model(folder, table_name, level, size):
    words = table(os.path.join(folder, "words.dbf"))
    ti = table(os.path.join(folder, "ti.dbf"))
    rows = table(os.path.join(folder, table_name + ".dbf"))
    count_field = "nr" + table_name
    by_nr = {}
    for i, p in enumerate(ti):
        by_nr.setdefault(p["nr"].strip(), i)
    top = {"f": top_cited(ti, level, True), "w": top_cited(ti, level, False)}

    places = []
    for lat, lon, name in places_of(os.path.join(folder, "geo.txt")):
        w = join(name, words)
        p = {"latit": lat, "longit": lon, "word": name,
             "wordcount": stored(number(w, "fwordcount"), 5) if w else 0.0,
             "patcount": stored(number(w, "patcount"), 0) if w else 0.0,
             "iwordc": stored(number(w, "wordcount"), 0) if w else 0.0}
        tc = obs = itc = iobs = 0.0
        for r in rows:  # the address table's record order
            if place_key(r) != name:
                continue
            i = by_nr.get(r["nr"].strip())
            if i is None:
                continue
            t, a = number(ti[i], "tc"), number(ti[i], count_field)
            tc += t / a if a != 0 else 0.0
            if i in top["f"]:
                obs += 1 / a if a != 0 else 0.0
            itc += t
            if i in top["w"]:
                iobs += 1
        p["tc"], p["observed"] = stored(tc, 3), stored(obs, 3)
        p["expected"] = stored(p["wordcount"] * level / 100, 3)
        p["itc"], p["iobs"] = stored(itc, 3), stored(iobs, 3)
        p["iexp"] = stored(p["iwordc"] * level / 100, 3)
        z = ztest(p["wordcount"], p["observed"], p["expected"])
        iz = ztest(p["iwordc"], p["iobs"], p["iexp"])
        p["zscore"] = None if z is None else stored(z, 3)
        p["izscore"] = None if iz is None else stored(iz, 3)
        p["deleted"] = z is None or iz is None
        places.append(p)

    mapped = [p for p in places if p["patcount"] >= size]
    for p in places:
        p["percentile"] = p["iperc"] = None
    for p in mapped:
        lower = sum(1 for q in mapped if q["wordcount"] < p["wordcount"])
        ilower = sum(1 for q in mapped if q["iwordc"] < p["iwordc"])
        p["percentile"] = stored(100 * lower / len(mapped), 3)
        p["iperc"] = stored(100 * ilower / len(mapped), 3)
    return places, mapped


# ---------------------------------------------------------------- point files

def point_head(p):
    name = p["word"].replace(",", ";")
    return "W,%s,%s,%s," % (text(p["latit"], 5), text(p["longit"], 5), name.strip(" ")), name


def size_value(p):
    return text(math.log(p["patcount"] + 1), 2)


def percentile_file(mapped, rank):
    lines = [HEADER]
    for p in mapped:
        head, name = point_head(p)
        c, label = percentile_class(p[rank])
        lines.append("%sN = %s;%s %s,%s,%s,," % (head, text(p["patcount"], 0), name, label, c, size_value(p)))
    return "\n".join(lines)


def ztest_file(mapped, level, whole):
    count, obs, exp, z = ("iwordc", "iobs", "iexp", "izscore") if whole else \
        ("wordcount", "observed", "expected", "zscore")
    order = sorted(range(len(mapped)), key=lambda i: (-mapped[i][count], i))
    lines = [HEADER]
    for i in order:
        p = mapped[i]
        head, _ = point_head(p)
        zv = p[z] if p[z] is not None else 0.0
        c, stars = colour(zv, p[exp])
        o = width_text(p[obs], 5, 0 if whole else 1)
        e = width_text(p[exp], 5, 1)
        lines.append("%sN of patents = %s; top-%s%% (obs/exp)=(%s/%s)%s,%s,%s,," % (
            head, text(p["patcount"], 0), text(level, 0), o, e, stars, c, size_value(p)))
    return "\n".join(lines)


# ---------------------------------------------------------------- comparison

def compare(folder, table_name, level, size):
    problems = []
    places, mapped = model(folder, table_name, level, size)
    geo = table(os.path.join(folder, "geo.dbf"))
    if len(geo) != len(places):
        problems.append("geo.dbf has %d places, the README gives %d" % (len(geo), len(places)))
    decimals = {"latit": 5, "longit": 5, "wordcount": 5, "patcount": 0, "iwordc": 0,
                "percentile": 3, "iperc": 3, "tc": 3, "itc": 3, "observed": 3, "iobs": 3,
                "expected": 3, "iexp": 3, "zscore": 3, "izscore": 3}
    for g, p in zip(geo, places):
        if g["word"].rstrip(" ") != p["word"]:
            problems.append("geo.dbf %r, the README %r" % (g["word"].rstrip(" "), p["word"]))
            continue
        for field, dec in decimals.items():
            want = "" if p[field] is None else text(p[field], dec)
            got = g[field].strip()
            if got != want:
                problems.append("%s %s: geo.dbf %r, the README %r" % (p["word"], field, got, want))
        if g["_deleted"] != p["deleted"]:
            problems.append("%s: deletion mark %s, the README %s" % (p["word"], g["_deleted"], p["deleted"]))
    files = {"patents.txt": percentile_file(mapped, "percentile"),
             "ipatents.txt": percentile_file(mapped, "iperc"),
             "ztest.txt": ztest_file(mapped, level, False),
             "iztest.txt": ztest_file(mapped, level, True)}
    for name, want in files.items():
        got = open(os.path.join(folder, name), "rb").read().decode("latin-1")
        if got != want:
            g, w = got.split("\n"), want.split("\n")
            diff = [(a, b) for a, b in zip(g, w) if a != b][:3]
            problems.append("%s: %d lines, the README %d; first differences: %r" % (name, len(g), len(w), diff))
    return problems, places, mapped


def main():
    folder, table_name, level, size = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
    problems, places, mapped = compare(folder, table_name, level, size)
    for p in problems:
        print("FAIL:", p)
    if problems:
        sys.exit(1)
    tested = sum(1 for p in places if not p["deleted"])
    colours = sorted({colour(p["zscore"] or 0.0, p["expected"])[0] for p in mapped}
                     | {colour(p["izscore"] or 0.0, p["iexp"])[0] for p in mapped})
    print("as the README says: %s (%s, level %g, size %g): %d places, %d mapped, %d tested; colours %s"
          % (folder, table_name, level, size, len(places), len(mapped), tested, ", ".join(colours)))


if __name__ == "__main__":
    main()
