#!/usr/bin/env bash
# The commands and recipes of README.md, taken from README.md and run as they
# stand there (tests/readme_blocks.py), with quorvex and Debian's python3
# first on the PATH, each in a folder made as the README says; then what
# each made is checked against facts found here without quorvex: hand-written
# vsave.mem bytes, the example's own tables, counts read with
# tests/dbftable.py. Every sh and python block of the README must have a case
# here, so a command added to the README without a test fails this test. The
# Quick start and Install blocks run in tests/quick_start_test.sh.
# Usage: readme_commands_test.sh QUORVEX_BINARY SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
new_work readme
readme=$src/README.md

cases="quick-start install make-words write-vsave vsave-shell applicant-run help scripted-answers
       ignore-error load-points load-results load-igraph load-networkx"
names=$(python3 "$src/tests/readme_blocks.py" "$readme" names) || { echo "FAIL: README.md blocks (above)"; exit 1; }
for n in $names; do
  [[ " $(echo $cases) " == *" $n "* ]] || { echo "FAIL: README block $n: no case here runs it"; exit 1; }
done
for n in $cases; do
  grep -qx -- "$n" <<<"$names" || { echo "FAIL: README.md has no block named $n"; exit 1; }
done

# The README's commands say quorvex and python3: the program under test, and
# the interpreter Debian's python3-dbfread, -igraph and -networkx belong to.
mkdir "$work/path"
ln -s "$bin" "$work/path/quorvex"
if [ -x /usr/bin/python3 ]; then ln -s /usr/bin/python3 "$work/path/python3"; fi
export PATH=$work/path:$PATH
unset TERM

block() { python3 "$src/tests/readme_blocks.py" "$readme" show "$1"; }
# run_block NAME DIR: the block as a bash script in DIR; its output in
# $work/NAME.out and .err. Fails as the first failing command fails.
run_block() {
  block "$1" >"$work/$1.sh"
  if ! (cd "$2" && bash -e -o pipefail "$work/$1.sh" >"$work/$1.out" 2>"$work/$1.err"); then
    echo "FAIL: the README's block $1 failed:"
    cat "$work/$1.err"
    exit 1
  fi
}
# py SCRIPT ARGS...: a check in Python with the tests' table reader.
py() { python3 - "$src/tests" "$@"; }
records() { py "$1" <<'EOF'
import sys; sys.path.insert(0, sys.argv[1]); import struct
print(struct.unpack_from("<I", open(sys.argv[2], "rb").read(), 4)[0])
EOF
}
# mapped DIR SIZE: the places of DIR/geo.dbf with at least SIZE patents.
mapped() { py "$1/geo.dbf" "$2" <<'EOF'
import sys; sys.path.insert(0, sys.argv[1]); import dbftable
print(sum(1 for v in dbftable.column(sys.argv[2], "patcount") if float(v or 0) >= float(sys.argv[3])))
EOF
}
rows() { echo $(($(wc -l <"$1"))); }  # the rows of a point file (its header has no row)
level_in() { sed -n 2p "$1/ztest.txt" | grep -q "; top-$2% (obs/exp)="; }
answers_were() {  # DIR LEVEL SIZE: the run used these answers
  level_in "$1" "$2" && [ "$(rows "$1/patents.txt")" = "$(mapped "$1" "$3")" ] \
    && [ "$(rows "$1/iztest.txt")" = "$(mapped "$1" "$3")" ]
}
applicants_used() { [ "$(records "$1/temp2.dbf")" = "$(records "$src/example/ass.dbf")" ]; }

# vsave.mem as the README's table lays it out, by hand: v4 = "ass", vperc 10
# and vsize 3 (whole numbers, widths 10).
v4_hex="7634000000000000000000 c3 00000000 0400 0000000000000000000000000000 61737300"
vperc_hex="7670657263000000000000 ce 00000000 0a00 0000000000000000000000000000 0000000000002440"
vsize_hex="7673697a65000000000000 ce 00000000 0a00 0000000000000000000000000000 0000000000000840"
bytes_are() { [ "$(od -An -tx1 -v "$1" | tr -d ' \n')" = "$(echo "$2" | tr -d ' ')" ]; }

# ---- words.dbf and coocc.dbf from an address table
d=$work/words
copy_example "$d"
block make-words >"$d/make_words.py"
(cd "$d" && python3 make_words.py inv)
check "make_words.py inv: the example's words.dbf byte for byte" cmp -s "$d/words.dbf" "$src/example/words.dbf"
same_matrix() { py "$d/coocc.dbf" "$src/example/coocc.dbf" <<'EOF'
import sys; sys.path.insert(0, sys.argv[1]); import dbftable
def cells(path):
    data = open(path, "rb").read()
    _, _, _, fields = dbftable.layout(data)
    return [[float(v) for v in col] for col in (dbftable.column(path, f["name"]) for f in fields)]
sys.exit(cells(sys.argv[2]) != cells(sys.argv[3]))
EOF
}
check "make_words.py inv: coocc.dbf with the example's values" same_matrix
(cd "$d" && python3 make_words.py ass)
counts_of_ass() { py "$d" <<'EOF'
import collections, sys; sys.path.insert(0, sys.argv[1]); import dbftable
d = sys.argv[2]
col = lambda t, f: [v.rstrip(" ") for v in dbftable.column("%s/%s.dbf" % (d, t), f)]
nr, city, state, country = (col("ass", f) for f in ("nr", "city", "state", "country"))
keys = ["%s %s, %s" % (c, s, k) if s.strip() else "%s, %s" % (c, k) for c, s, k in zip(city, state, country)]
words = col("words", "word")
assert words == sorted(set(keys)), "words.dbf: one record per place key, in byte order"
rows = dict(zip(words, map(float, col("words", "wordcount"))))
assert rows == collections.Counter(keys), "wordcount: address rows per place"
frac = sum(map(float, col("words", "fwordcount")))
assert abs(frac - len(set(nr))) < 1e-3 * len(words), "fwordcount: every patent's shares add up to 1"
pats = dict(zip(words, map(float, col("words", "patcount"))))
assert pats == {k: len({n for n, kk in zip(nr, keys) if kk == k}) for k in words}, "patcount"
assert len(dbftable.column(d + "/coocc.dbf", "v1")) == len(words), "coocc.dbf: a row per place"
EOF
}
check "make_words.py ass: words.dbf counts the applicants' rows, shares and patents" counts_of_ass

# ---- vsave.mem
d=$work/vsave
copy_example "$d"
block write-vsave >"$d/write_vsave.py"
(cd "$d" && python3 write_vsave.py)
check "write_vsave.py: v4, vperc and vsize laid out as the README's table" bytes_are "$d/vsave.mem" "$v4_hex $vperc_hex $vsize_hex"
(cd "$d" && quorvex </dev/null >run.log)
check "write_vsave.py: the run takes applicants, level 10 and minimum size 3" eval 'applicants_used "$d" && answers_were "$d" 10 3'

d=$work/vshell
copy_example "$d"
run_block vsave-shell "$d"
check "the shell recipe: v4 = \"ass\" alone" bytes_are "$d/vsave.mem" "$v4_hex"
(cd "$d" && quorvex </dev/null >run.log)
check "the shell recipe: the run takes applicants with the default answers" eval 'applicants_used "$d" && answers_were "$d" 25 5'

# ---- the applicant run, with the two recipes saved under their names
d=$work/applicants
copy_example "$d"
block make-words >"$d/make_words.py"
block write-vsave >"$d/write_vsave.py"
run_block applicant-run "$d"
check "applicant run: applicants, level 10, minimum size 3" eval 'applicants_used "$d" && answers_were "$d" 10 3 && [ -s "$d/run.log" ]'
check "applicant run: every number and colour as the README's method gives it" \
  python3 "$src/tests/readme_method.py" "$d" ass 10 3

# ---- quorvex -h
run_block help "$work"
check "quorvex -h prints the usage" grep -q "^usage: quorvex" "$work/help.out"

# ---- scripted answers: each line alone, then the answers it gave
d=$work/answers
copy_example "$d"
mapfile -t lines < <(block scripted-answers | grep -v '^$')
want=("10 3" "25 5" "25 5")
if [ "${#lines[@]}" != "${#want[@]}" ]; then
  fail "scripted-answers has ${#lines[@]} lines, this test knows ${#want[@]}: update it"
else
  for i in "${!lines[@]}"; do
    rm -f "$d/run.log"
    (cd "$d" && bash -e -o pipefail -c "${lines[$i]}")
    check "answers: ${lines[$i]%%#*}" eval 'answers_were "$d" ${want[$i]} && [ -s "$d/run.log" ]'
  done
fi

# ---- ignoring an error: a name one byte too long for geo.dbf
d=$work/ignore
copy_example "$d"
long=$(printf 'L%.0s' {1..81})
printf '52.5,5.5,"%s"\n' "$long" >>"$d/geo.txt"
run_block ignore-error "$d"
check "ignore-error: error 205 shown, ignored, the run completes" grep -q "Error 205: character overflow (geo2.word)" "$work/ignore-error.err"
check "ignore-error: the first 80 bytes kept" eval 'dbf_column "$d/geo.dbf" word | grep -qx "${long:0:80}"'

# ---- loading the outputs: the example with one place that words.dbf lacks,
# so that geo.dbf holds a record marked deleted
d=$work/maps
copy_example "$d"
printf '52.5,5.5,"Atlantis, NL"\n' >>"$d/geo.txt"
(cd "$d" && quorvex </dev/null >run.log)
run_block load-points "$d"
same_points() { py "$d" <<'EOF'
import json, subprocess, sys
d = sys.argv[2]
rows = open(d + "/patents.txt").read().split("\n")[1:]
feats = json.load(open(d + "/patents.geojson"))["features"]
assert len(feats) == len(rows), "patents.geojson: %d features, %d rows" % (len(feats), len(rows))
for f, row in zip(feats, rows):
    c = row.split(",")
    assert f["geometry"]["coordinates"] == [float(c[2]), float(c[1])], row
    assert (f["properties"]["name"], f["properties"]["color"]) == (c[3], c[5]), row
for m in ("patents", "ipatents", "ztest", "iztest"):
    info = subprocess.run(["ogrinfo", "-ro", "-so", d + "/maps.gpkg", m], capture_output=True, text=True).stdout
    n = len(open("%s/%s.txt" % (d, m)).read().split("\n")) - 1
    assert "Feature Count: %d" % n in info and "Point" in info, (m, info)
EOF
}
check "ogr2ogr: patents.geojson and the four layers of maps.gpkg hold every row as a point" same_points
run_block load-results "$d"
same_results() { py "$d" <<'EOF'
import json, sys; sys.path.insert(0, sys.argv[1]); import dbftable
d = sys.argv[2]
marks = dbftable.marks(d + "/geo.dbf")
lat, lon, word = (dbftable.column(d + "/geo.dbf", f) for f in ("latit", "longit", "word"))
kept = [i for i, m in enumerate(marks) if m == "-"]
assert "*" in marks, "the folder should hold a place marked deleted"
csv = open(d + "/results.csv").read().rstrip("\n").split("\n")
assert csv[0].startswith("LATIT,LONGIT,WORD,WORDCOUNT") and len(csv) - 1 == len(kept), len(csv)
feats = json.load(open(d + "/results.geojson"))["features"]
assert [f["properties"]["WORD"] for f in feats] == [word[i].rstrip() for i in kept]
for f, i in zip(feats, kept):
    assert f["geometry"]["coordinates"] == [float(lon[i]), float(lat[i])], word[i]
EOF
}
check "ogr2ogr: results.csv and results.geojson hold geo.dbf without its deleted places" same_results

# paj.txt: the vertices and the positive cells above the diagonal of coocc.dbf,
# read here from coocc.dbf and paj.txt's vertex lines.
network_facts() { py "$d" <<'EOF'
import re, sys; sys.path.insert(0, sys.argv[1]); import dbftable
d = sys.argv[2]
data = open(d + "/coocc.dbf", "rb").read()
n, _, _, fields = dbftable.layout(data)
cols = [[float(v) for v in dbftable.column(d + "/coocc.dbf", f["name"])] for f in fields]
edges = {(i + 1, j + 1) for j, col in enumerate(cols) for i, v in enumerate(col) if v > 0 and i < j}
labelled = [int(m.group(1)) for m in re.finditer(r'^(\d+) "', open(d + "/paj.txt").read(), re.M)]
nodes = set(labelled) | {v for e in edges for v in e}
print(n, len(edges), len(nodes))
EOF
}
read -r vertices edges nodes < <(network_facts)
run_block load-igraph "$d"
check "igraph: paj.net without the empty line" eval '[ "$(head -1 "$d/paj.net")" = "*Vertices $vertices" ]'
check "igraph: $vertices vertices, $edges edges, the strongest place named" \
  grep -qE "^$vertices vertices, $edges edges; strongest: \([0-9.]+, '[^']+'\)$" "$work/load-igraph.out"
block load-networkx >"$work/load_paj.py"
(cd "$d" && python3 "$work/load_paj.py" >"$work/load-networkx.out")
check "networkx: $nodes vertices, $edges edges" grep -qx "$nodes vertices, $edges edges" "$work/load-networkx.out"

summary "readme_commands_test"
