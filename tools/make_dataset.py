#!/usr/bin/env python3
"""Makes a consistent, seeded set of input files for quorvex.

Writes into OUTDIR:
  geo.txt    the geocoder's output (latitude,longitude,name), LF line ends
  words.dbf  one record per place with its fractional and whole counts
  inv.dbf    inventor addresses, one record per address of a patent
  ass.dbf    applicant addresses, likewise
  ti.dbf     one record per patent: times cited and address counts
  coocc.dbf  (with --coocc) the square place-by-place co-occurrence table

Every table is derived from the same generated patents, so the counts in
words.dbf and ti.dbf agree with the address rows. Python standard library
only; the same seed gives the same bytes.

    python3 tools/make_dataset.py --preset example example/
    python3 tools/make_dataset.py --preset M /tmp/m
    python3 tools/make_dataset.py --places 50 --patents 400 --rows 1000 --coocc /tmp/x
"""

import argparse
import bisect
import math
import os
import random
import sys
from decimal import Decimal, ROUND_HALF_UP
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests"))
import dbftable  # noqa: E402  (the tests' table helper)

# A fixed header date keeps the bytes independent of the day of the run.
HEADER_DATE = (2026, 1, 1)

# Inventor rows per place are capped so that every count of a place fits the
# work table's N(7,3) fields whatever the level: even a place whose rows are
# all top-cited stays below 1000 observed rows.
MAX_ROWS_PER_PLACE = 999

PRESETS = {
    # name: (places, patents, inventor rows, coocc)
    "example": (60, 600, 1800, True),
    "S": (200, 2000, 6000, False),
    "M": (2000, 20000, 60000, False),
    "L": (20000, 200000, 600000, False),
    "C": (2000, 20000, 60000, True),
}

ADDRESS_FIELDS = [("NR", "C", 12, 0), ("CITY", "C", 40, 0),
                  ("STATE", "C", 20, 0), ("COUNTRY", "C", 20, 0)]
WORDS_FIELDS = [("WORD", "C", 80, 0), ("FWORDCOUNT", "N", 12, 5),
                ("WORDCOUNT", "N", 8, 0), ("PATCOUNT", "N", 8, 0),
                ("VARNAME", "C", 8, 0)]
TI_FIELDS = [("NR", "C", 12, 0), ("TC", "N", 6, 0),
             ("NRINV", "N", 4, 0), ("NRASS", "N", 4, 0)]

# The bundled example: real places, so the maps look right.
# (city, state, country, latitude, longitude)
EXAMPLE_PLACES = [
    ("Amsterdam", "", "NL", 52.3702157, 4.8951679),
    ("Rotterdam", "", "NL", 51.9244201, 4.4777325),
    ("Eindhoven", "", "NL", 51.4416420, 5.4697225),
    ("Delft", "", "NL", 52.0115769, 4.3570677),
    ("Utrecht", "", "NL", 52.0907374, 5.1214201),
    ("Leiden", "", "NL", 52.1601144, 4.4970097),
    ("Groningen", "", "NL", 53.2193835, 6.5665018),
    ("Nijmegen", "", "NL", 51.8125626, 5.8372264),
    ("Enschede", "", "NL", 52.2215372, 6.8936619),
    ("Wageningen", "", "NL", 51.9691868, 5.6653948),
    ("Veldhoven", "", "NL", 51.4182983, 5.4025068),
    ("Munich", "", "DE", 48.1351253, 11.5819806),
    ("Berlin", "", "DE", 52.5200066, 13.4049540),
    ("Stuttgart", "", "DE", 48.7758459, 9.1829321),
    ("Erlangen", "", "DE", 49.5896744, 11.0119611),
    ("Ludwigshafen", "", "DE", 49.4774136, 8.4451590),
    ("Leverkusen", "", "DE", 51.0459248, 6.9853274),
    ("Darmstadt", "", "DE", 49.8728253, 8.6511929),
    ("Aachen", "", "DE", 50.7753455, 6.0838868),
    ("Hamburg", "", "DE", 53.5510846, 9.9936819),
    ("Jena", "", "DE", 50.9270720, 11.5892370),
    ("Karlsruhe", "", "DE", 49.0068901, 8.4036527),
    ("Dresden", "", "DE", 51.0504088, 13.7372621),
    ("Brussels", "", "BE", 50.8503463, 4.3517211),
    ("Leuven", "", "BE", 50.8798438, 4.7005176),
    ("Ghent", "", "BE", 51.0543422, 3.7174243),
    ("Antwerp", "", "BE", 51.2194475, 4.4024643),
    ("Liege", "", "BE", 50.6325574, 5.5796662),
    ("Mortsel", "", "BE", 51.1700930, 4.4567160),
    ("Paris", "", "FR", 48.8566140, 2.3522219),
    ("Grenoble", "", "FR", 45.1885290, 5.7245240),
    ("Lyon", "", "FR", 45.7640430, 4.8356590),
    ("Toulouse", "", "FR", 43.6046520, 1.4442090),
    ("Valbonne", "", "FR", 43.6413840, 7.0089400),
    ("Strasbourg", "", "FR", 48.5734053, 7.7521113),
    ("Rennes", "", "FR", 48.1172660, -1.6777926),
    ("Zurich", "", "CH", 47.3768866, 8.5416940),
    ("Basel", "", "CH", 47.5595986, 7.5885761),
    ("Boston", "MA", "US", 42.3600825, -71.0588801),
    ("Cambridge", "MA", "US", 42.3736158, -71.1097335),
    ("Waltham", "MA", "US", 42.3764852, -71.2356113),
    ("San Jose", "CA", "US", 37.3382082, -121.8863286),
    ("Palo Alto", "CA", "US", 37.4418834, -122.1430195),
    ("Mountain View", "CA", "US", 37.3860517, -122.0838511),
    ("San Diego", "CA", "US", 32.7157380, -117.1610838),
    ("Sunnyvale", "CA", "US", 37.3688301, -122.0363496),
    ("New York", "NY", "US", 40.7127753, -74.0059728),
    ("Rochester", "NY", "US", 43.1565779, -77.6088465),
    ("Armonk", "NY", "US", 41.1264849, -73.7140195),
    ("Yorktown Heights", "NY", "US", 41.2709274, -73.7776336),
    ("Schenectady", "NY", "US", 42.8142432, -73.9395687),
    ("Austin", "TX", "US", 30.2671530, -97.7430608),
    ("Seattle", "WA", "US", 47.6062095, -122.3320708),
    ("Redmond", "WA", "US", 47.6739881, -122.1215120),
    ("Chicago", "IL", "US", 41.8781136, -87.6297982),
    ("Haifa", "", "IL", 32.7940463, 34.9895710),
    ("Tel Aviv", "", "IL", 32.0852999, 34.7817676),
    ("Rehovot", "", "IL", 31.8928050, 34.8113140),
    ("Herzliya", "", "IL", 32.1663230, 34.8436480),
    # A misspelt address the geocoder could not place: written at 0,0.
    ("Eindhovn", "", "NL", 0.0, 0.0),
]
# How the geocoder wrote these names: the program cuts ", Israel" and
# everything after it and appends ", IL".
EXAMPLE_GEO_NAMES = {
    "Haifa, IL": "Haifa, Israel",
    "Tel Aviv, IL": "Tel Aviv, Israel",
    "Rehovot, IL": "Rehovot, Israel",
    "Herzliya, IL": "Herzliya, Israel (Tel Aviv District)",
}

# Synthetic places: country, share, name in geo.txt, latitude and longitude
# ranges (a rough box inside the country).
COUNTRIES = [
    ("US", 34, "US", None),
    ("DE", 14, "DE", (47.5, 54.5, 6.5, 14.5)),
    ("JP", 12, "JP", (33.0, 41.0, 131.0, 141.0)),
    ("FR", 7, "FR", (43.5, 50.5, -1.0, 7.5)),
    ("GB", 6, "GB", (50.5, 55.5, -3.5, 1.5)),
    ("KR", 5, "KR", (35.0, 37.8, 126.5, 129.3)),
    ("NL", 4, "NL", (51.4, 53.3, 4.0, 6.9)),
    ("CN", 4, "CN", (22.5, 40.0, 108.0, 121.0)),
    ("CH", 3, "CH", (46.2, 47.7, 6.2, 9.8)),
    ("SE", 3, "SE", (55.5, 60.5, 12.5, 18.5)),
    ("IT", 3, "IT", (40.0, 46.0, 8.0, 16.0)),
    ("IL", 2, "Israel", (31.0, 33.0, 34.5, 35.5)),
    ("BE", 2, "BE", (50.5, 51.3, 3.0, 5.8)),
    ("CA", 1, "CA", (43.0, 49.5, -123.0, -71.0)),
]
US_STATES = [
    ("CA", 25, (32.7, 38.5, -122.5, -117.0)), ("MA", 8, (41.7, 42.8, -73.3, -70.6)),
    ("NY", 10, (40.6, 44.5, -79.5, -73.7)), ("TX", 9, (29.5, 33.0, -98.5, -95.0)),
    ("WA", 5, (46.5, 48.5, -123.0, -117.5)), ("IL", 5, (38.5, 42.3, -90.5, -87.6)),
    ("NJ", 5, (39.5, 41.0, -75.2, -74.0)), ("MI", 4, (42.0, 45.5, -86.0, -83.0)),
    ("MN", 4, (44.0, 46.5, -95.5, -92.5)), ("PA", 4, (40.0, 41.8, -80.0, -75.3)),
    ("OH", 4, (39.2, 41.6, -84.5, -80.8)), ("NC", 3, (35.0, 36.4, -82.0, -77.0)),
    ("CO", 3, (38.5, 40.5, -105.5, -104.5)), ("GA", 2, (32.0, 34.5, -85.0, -82.0)),
    ("AZ", 2, (32.0, 34.5, -113.0, -110.5)), ("OR", 2, (42.5, 45.8, -123.2, -121.0)),
]
SYLLABLES = ("al an ber bur da del dor el en fel gar ham hol ing kar ken lan len "
             "lin mar mer mon nor ost pel ran ren ros sal sen stad ston tal ter "
             "ton vel ville wen wick zel").split()


class Rng:
    """Draws built on random() alone, whose sequence for a seed is stable."""

    def __init__(self, seed):
        self._r = random.Random(seed)

    def random(self):
        return self._r.random()

    def below(self, n):
        return min(int(self._r.random() * n), n - 1)

    def gauss(self):
        u1, u2 = self._r.random(), self._r.random()
        return math.sqrt(-2.0 * math.log(1.0 - u1)) * math.cos(2.0 * math.pi * u2)

    def shuffle(self, items):
        for i in range(len(items) - 1, 0, -1):
            j = self.below(i + 1)
            items[i], items[j] = items[j], items[i]


class Weighted:
    """Draws indices with given weights (cumulative sums and bisection)."""

    def __init__(self, indices, weights):
        self.indices = list(indices)
        self.cum = []
        total = 0.0
        for w in weights:
            total += w
            self.cum.append(total)
        self.total = total

    def draw(self, rng):
        k = bisect.bisect_right(self.cum, rng.random() * self.total)
        return self.indices[min(k, len(self.indices) - 1)]


# ---------------------------------------------------------------- DBF writer

def format_number(value, length, dec):
    """Right-aligned text of value rounded half away from zero."""
    if isinstance(value, Fraction):
        d = Decimal(value.numerator) / Decimal(value.denominator)
    else:
        d = Decimal(value)
    d = d.quantize(Decimal(1).scaleb(-dec), rounding=ROUND_HALF_UP)
    text = "{:.{}f}".format(d, dec)
    if len(text) > length:
        raise ValueError("%s does not fit N(%d,%d)" % (text, length, dec))
    return text.rjust(length).encode("ascii")


def dbf_header(fields, count):
    record_len = 1 + sum(f[2] for f in fields)
    header_len = 32 + 32 * len(fields) + 1
    if header_len > 0xFFFF or record_len > 0xFFFF:
        raise ValueError("table too wide: header %d, record %d bytes" % (header_len, record_len))
    return dbftable.header(fields, count, HEADER_DATE)


def encode_record(fields, values):
    parts = [b" "]
    for (name, ftype, length, dec), v in zip(fields, values):
        if ftype == "C":
            b = v.encode("ascii")
            if len(b) > length:
                raise ValueError("%r does not fit %s C(%d)" % (v, name, length))
            parts.append(b.ljust(length))
        else:
            parts.append(format_number(v, length, dec))
    return b"".join(parts)


def write_atomic(path, chunks):
    """Writes beside the target and renames, so no half file is ever seen."""
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        for chunk in chunks:
            f.write(chunk)
    os.replace(tmp, path)


def write_dbf(path, fields, rows):
    def chunks():
        yield dbf_header(fields, len(rows))
        batch = []
        for values in rows:
            batch.append(encode_record(fields, values))
            if len(batch) >= 4096:
                yield b"".join(batch)
                batch = []
        batch.append(b"\x1a")
        yield b"".join(batch)
    write_atomic(path, chunks())


# ---------------------------------------------------------------- places

class Place:
    def __init__(self, city, state, country, lat, lon, geo_name=None):
        self.city, self.state, self.country = city, state, country
        self.lat, self.lon = lat, lon
        self.key = (city + " " + state + ", " + country) if state else (city + ", " + country)
        self.geo_name = geo_name or self.key
        self.weight = 1.0
        self.quality = 1.0  # scales the citations of patents made here


def example_places(rng):
    places = [Place(c, s, k, lat, lon, EXAMPLE_GEO_NAMES.get(
        (c + " " + s + ", " + k) if s else (c + ", " + k)))
        for c, s, k, lat, lon in EXAMPLE_PLACES]
    for p in places:
        if p.lat or p.lon:  # the geocoder's digits differ a little from the atlas
            p.lat += (rng.random() - 0.5) * 0.002
            p.lon += (rng.random() - 0.5) * 0.002
    return places


def synthetic_places(rng, n):
    countries = Weighted(range(len(COUNTRIES)), [c[1] for c in COUNTRIES])
    states = Weighted(range(len(US_STATES)), [s[1] for s in US_STATES])
    places, seen = [], set()
    while len(places) < n:
        code, _, geo_country, box = COUNTRIES[countries.draw(rng)]
        state = ""
        if code == "US":
            state, _, box = US_STATES[states.draw(rng)]
        city = "".join(SYLLABLES[rng.below(len(SYLLABLES))] for _ in range(2 + rng.below(2)))
        city = city.capitalize()
        if rng.random() < 0.08:
            city = ("New ", "Bad ", "Saint ", "Port ")[rng.below(4)] + city
        p = Place(city, state, code, box[0] + rng.random() * (box[1] - box[0]),
                  box[2] + rng.random() * (box[3] - box[2]))
        if p.key in seen:
            continue
        seen.add(p.key)
        if code == "IL":
            p.geo_name = city + ", " + geo_country
        places.append(p)
    return places


# ---------------------------------------------------------------- patents

def split_rows(rng, patents, rows):
    """Inventors per patent: at least one each, skewed, summing to rows."""
    counts = [1] * patents
    extra = rows - patents
    if extra > 0:
        # Exponential weights: extras per patent are then geometric, so teams
        # are mostly small with a few large ones.
        pick = Weighted(range(patents), [-math.log(1.0 - rng.random()) for _ in range(patents)])
        for _ in range(extra):
            i = pick.draw(rng)
            if counts[i] < 9999:
                counts[i] += 1
            else:
                counts[min(range(patents), key=counts.__getitem__)] += 1
    return counts


def times_cited(rng, quality):
    """Skewed: many zeros and ones, ties everywhere, a long tail."""
    u = rng.random()
    tc = int(2.0 * quality * ((1.0 - u) ** (-1.0 / 1.4) - 1.0))
    return min(tc, 999999)


def generate(rng, places, n_patents, n_rows):
    n = len(places)
    if n_rows < n or n_rows < n_patents:
        sys.exit("make_dataset: need at least as many rows as places and as patents")
    if n_rows > n * MAX_ROWS_PER_PLACE:
        sys.exit("make_dataset: more than %d rows per place" % MAX_ROWS_PER_PLACE)
    order = list(range(n))
    rng.shuffle(order)
    for rank, i in enumerate(order):
        places[i].weight = 1.0 / (rank + 1) ** 0.9
        places[i].quality = math.exp(0.5 * rng.gauss())
    everywhere = Weighted(range(n), [p.weight for p in places])
    by_country = {}
    for i, p in enumerate(places):
        by_country.setdefault(p.country, []).append(i)
    domestic = {c: Weighted(ix, [places[i].weight for i in ix]) for c, ix in by_country.items()}
    used = [0] * n

    def take(i):
        # A full place passes its rows on to the next one that has room.
        while used[i] >= MAX_ROWS_PER_PLACE:
            i = (i + 1) % n
        used[i] += 1
        return i

    nrinv = split_rows(rng, n_patents, n_rows)
    number = 6500000 + rng.below(100000)
    patents = []
    for k in range(n_patents):
        number += 1 + rng.below(20)
        home = everywhere.draw(rng)
        inv = []
        for j in range(nrinv[k]):
            r = rng.random()
            if j == 0 or r < 0.7:
                i = home
            elif r < 0.9:
                i = domestic[places[home].country].draw(rng)
            else:
                i = everywhere.draw(rng)
            inv.append(take(i))
        r = rng.random()
        n_ass = 0 if r < 0.04 else 1 if r < 0.86 else 2 if r < 0.97 else 3
        ass = [home if (a == 0 and rng.random() < 0.7) else everywhere.draw(rng)
               for a in range(n_ass)]
        patents.append({"nr": "US%d" % number, "inv": inv, "ass": ass,
                         "tc": times_cited(rng, places[home].quality)})

    # Every place of words.dbf has at least one inventor row: move rows
    # from the place with the most to the empty ones.
    rows_at = [[] for _ in range(n)]
    for k, pat in enumerate(patents):
        for j, i in enumerate(pat["inv"]):
            rows_at[i].append((k, j))
    for i in range(n):
        if not rows_at[i]:
            big = max(range(n), key=lambda x: len(rows_at[x]))
            k, j = rows_at[big].pop()
            patents[k]["inv"][j] = i
            rows_at[i].append((k, j))
    return patents


def place_counts(places, patents):
    n = len(places)
    frac = [Fraction(0)] * n
    whole = [0] * n
    pats = [0] * n
    citations = [0] * n
    for pat in patents:
        share = Fraction(1, len(pat["inv"]))
        for i in pat["inv"]:
            frac[i] += share
            whole[i] += 1
            citations[i] += pat["tc"]
        for i in set(pat["inv"]):
            pats[i] += 1
    return frac, whole, pats, citations


def cooccurrence(places, patents, word_order):
    """Patents shared by two places; the diagonal holds the place's patents."""
    pos = {i: r for r, i in enumerate(word_order)}
    n = len(places)
    cells = [dict() for _ in range(n)]
    for pat in patents:
        at = sorted({pos[i] for i in pat["inv"]})
        for a in at:
            cells[a][a] = cells[a].get(a, 0) + 1
            for b in at:
                if a != b:
                    cells[a][b] = cells[a].get(b, 0) + 1
    return cells


# ---------------------------------------------------------------- output

def coord(rng, x):
    return "{:.{}f}".format(x, 5 + rng.below(3))


def write_geo(path, rng, places, word_order, shuffled):
    lines = ["latitude,longitude,name"]
    order = list(word_order)
    if shuffled:
        rng.shuffle(order)
        # Now and then the geocoder fails on a name and writes 0,0.
        for i in order[: max(1, len(order) // 500)]:
            places[i].lat = places[i].lon = 0.0
    for i in order:
        p = places[i]
        if p.lat == 0.0 and p.lon == 0.0:
            lines.append('0,0,"%s"' % p.geo_name)
        else:
            lines.append('%s,%s,"%s"' % (coord(rng, p.lat), coord(rng, p.lon), p.geo_name))
    lines.append('0,0,"Nowhere, XX"')
    lines.append("")  # the geocoder's trailing empty line
    write_atomic(path, [("\n".join(lines) + "\n").encode("ascii")])


def check_limits(places, frac, whole, pats, citations):
    for i, p in enumerate(places):
        problems = []
        if frac[i] >= 10000 or pats[i] >= 1000000 or whole[i] >= 10000000:
            problems.append("counts beyond the work table's fields")
        if citations[i] >= 1000000:
            problems.append("citation sum beyond N(10,3)")
        if whole[i] * 25 / 100 >= 1000:
            problems.append("expected count beyond N(7,3)")
        if len(p.key) > 40:
            problems.append("place key longer than the city field")
        if problems:
            sys.exit("make_dataset: %s: %s" % (p.key, ", ".join(problems)))


def make(outdir, seed, n_places, n_patents, n_rows, with_coocc, example):
    rng = Rng(seed)
    places = example_places(rng) if example else synthetic_places(rng, n_places)
    patents = generate(rng, places, n_patents, n_rows)
    frac, whole, pats, citations = place_counts(places, patents)
    check_limits(places, frac, whole, pats, citations)

    # words.dbf lists the places in byte order of their names.
    word_order = sorted(range(len(places)), key=lambda i: places[i].key.encode("ascii"))
    os.makedirs(outdir, exist_ok=True)
    write_dbf(os.path.join(outdir, "words.dbf"), WORDS_FIELDS,
              [(places[i].key, frac[i], whole[i], pats[i], "") for i in word_order])

    def address_rows(which):
        for pat in patents:
            for i in pat[which]:
                p = places[i]
                yield (pat["nr"], p.city, p.state, p.country)
    write_dbf(os.path.join(outdir, "inv.dbf"), ADDRESS_FIELDS, list(address_rows("inv")))
    write_dbf(os.path.join(outdir, "ass.dbf"), ADDRESS_FIELDS, list(address_rows("ass")))
    write_dbf(os.path.join(outdir, "ti.dbf"), TI_FIELDS,
              [(p["nr"], p["tc"], len(p["inv"]), len(p["ass"])) for p in patents])

    write_geo(os.path.join(outdir, "geo.txt"), rng, places, word_order, shuffled=not example)

    coocc_path = os.path.join(outdir, "coocc.dbf")
    if with_coocc:
        cells = cooccurrence(places, patents, word_order)
        n = len(places)
        biggest = max((v for row in cells for v in row.values()), default=0)
        width = max(5, len(str(biggest)))
        fields = [("V%d" % (k + 1), "N", width, 0) for k in range(n)]
        zero = b"0".rjust(width)

        def chunks():
            yield dbf_header(fields, n)
            for row in cells:
                rec = bytearray(b" " + zero * n)
                for col, v in row.items():
                    rec[1 + col * width: 1 + (col + 1) * width] = str(v).rjust(width).encode()
                yield bytes(rec)
            yield b"\x1a"
        write_atomic(coocc_path, chunks())
    elif os.path.exists(coocc_path):
        os.remove(coocc_path)  # a stale matrix would not match these places

    rows = sum(len(p["inv"]) for p in patents)
    print("make_dataset: %s: %d places, %d patents, %d inventor rows, %d applicant rows%s"
          % (outdir, len(places), len(patents), rows, sum(len(p["ass"]) for p in patents),
             ", coocc.dbf" if with_coocc else ""))


def main(argv=None):
    ap = argparse.ArgumentParser(description="Make a consistent input set for quorvex.")
    ap.add_argument("outdir")
    ap.add_argument("--preset", choices=sorted(PRESETS))
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--places", type=int)
    ap.add_argument("--patents", type=int)
    ap.add_argument("--rows", type=int, help="inventor address rows (inv.dbf)")
    ap.add_argument("--coocc", action="store_true", help="also write coocc.dbf")
    a = ap.parse_args(argv)
    places, patents, rows, coocc = PRESETS.get(a.preset, (None, None, None, False))
    example = a.preset == "example"
    if a.places is not None:
        if example and a.places != places:
            ap.error("the example preset has a fixed list of places")
        places = a.places
    patents = a.patents if a.patents is not None else patents
    rows = a.rows if a.rows is not None else rows
    if places is None or patents is None or rows is None:
        ap.error("give --preset, or --places, --patents and --rows")
    if places < 1 or patents < 1:
        ap.error("--places and --patents must be at least 1")
    if places > 2046 and (coocc or a.coocc):
        ap.error("coocc.dbf holds at most 2046 fields (its header is limited to 65535 bytes)")
    make(a.outdir, a.seed, places, patents, rows, coocc or a.coocc, example)


if __name__ == "__main__":
    main()
