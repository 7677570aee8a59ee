#!/usr/bin/env bash
# The bundled example must be exactly what the generator makes, and the
# generated tables must agree with each other when read by an outside reader.
# Usage: dataset_test.sh QUORVEX_BINARY SOURCE_DIR (the binary is not used).
set -euo pipefail
src=${2:-$(cd "$(dirname "$0")/.." && pwd)}
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
new_work dataset

python3 "$src/tools/make_dataset.py" --preset example "$work/example" >/dev/null
for f in geo.txt words.dbf inv.dbf ass.dbf ti.dbf coocc.dbf; do
  cmp "$src/example/$f" "$work/example/$f" || { echo "example/$f is stale: regenerate it"; exit 1; }
done
python3 "$src/tests/dbfcheck.py" "$work/example" --expect words.dbf=60 --expect inv.dbf=1800 \
  --expect ti.dbf=600 --expect coocc.dbf=60

python3 "$src/tools/make_dataset.py" --seed 7 --places 40 --patents 300 --rows 700 --coocc "$work/small" >/dev/null
python3 "$src/tests/dbfcheck.py" "$work/small" --expect words.dbf=40 --expect inv.dbf=700 --expect ti.dbf=300

python3 - "$src/tests" "$work/example" "$work/small" <<'EOF'
import collections, sys
sys.path.insert(0, sys.argv[1])
import dbfcheck
dbfread = dbfcheck.import_dbfread()

def key(r):
    if r["STATE"].strip():
        return "%s %s, %s" % (r["CITY"], r["STATE"], r["COUNTRY"])
    return "%s, %s" % (r["CITY"], r["COUNTRY"])

for d in sys.argv[2:]:
    table = lambda name: list(dbfread.DBF("%s/%s" % (d, name)))
    words, inv, ass = table("words.dbf"), table("inv.dbf"), table("ass.dbf")
    ti = {r["NR"]: r for r in table("ti.dbf")}
    ninv = collections.Counter(r["NR"] for r in inv)
    nass = collections.Counter(r["NR"] for r in ass)
    assert set(ninv) == set(ti), "inv.dbf and ti.dbf name different patents"
    for nr, r in ti.items():
        assert r["NRINV"] == ninv[nr] and r["NRASS"] == nass[nr], nr
    frac, whole, pats = collections.defaultdict(float), collections.Counter(), collections.defaultdict(set)
    for r in inv:
        k = key(r)
        frac[k] += 1 / ninv[r["NR"]]
        whole[k] += 1
        pats[k].add(r["NR"])
    names = [w["WORD"] for w in words]
    assert names == sorted(names) and set(names) == set(whole), "words.dbf places"
    for w in words:
        k = w["WORD"]
        assert abs(w["FWORDCOUNT"] - frac[k]) < 6e-6, k
        assert w["WORDCOUNT"] == whole[k] and w["PATCOUNT"] == len(pats[k]), k
        assert w["WORDCOUNT"] * 25 / 100 < 1000 and not w["VARNAME"].strip(), k
    cells = [list(r.values()) for r in table("coocc.dbf")]
    n = len(words)
    assert len(cells) == n and all(len(row) == n for row in cells), "coocc.dbf is not square"
    for i in range(n):
        assert cells[i][i] == words[i]["PATCOUNT"]
        for j in range(n):
            assert cells[i][j] == cells[j][i], (i, j)
    geo = open("%s/geo.txt" % d, "rb").read().decode("ascii")
    assert geo.startswith("latitude,longitude,name\n") and "\r" not in geo
    for line in geo.split("\n")[1:]:
        if not line or line.startswith("0,0,"):
            continue
        name = line.split(",", 2)[2].strip('"')
        if ", Israel" in name:  # shortened by the program on import
            name = name[:name.index(", Israel")] + ", IL"
        assert name in names, "geo.txt names a place words.dbf lacks: " + name
    print("consistent: %s (%d places, %d patents)" % (d, n, len(ti)))
EOF
echo "dataset_test: ok"
