#!/usr/bin/env bash
# paj.txt of the bundled example, less its empty first line, must load in
# igraph as Pajek: as many vertices as the header says, the vertex lines in
# ascending number within 1..N, each labelled with the place of that matrix
# row in words.dbf, and one edge per positive matrix cell with the cell as
# weight.
# Usage: pajek_igraph_test.sh QUORVEX SOURCE_DIR
set -euo pipefail
q=$1
src=$2
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
new_work igraph
cp -r "$src/example/." "$work/"
cd "$work"
if ! printf '\r\r' | "$q" >run.log 2>err.log; then
  echo "FAIL: quorvex ended with an error: $(cat err.log)"
  exit 1
fi
[ -f paj.txt ] || { echo "FAIL: no paj.txt"; exit 1; }
[ "$(head -c 1 paj.txt | od -An -c | tr -d ' ')" = '\n' ] || { echo "FAIL: paj.txt does not start with an empty line"; exit 1; }
tail -n +2 paj.txt >paj.net

# Debian's python3-igraph belongs to the system interpreter.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
"$py" - paj.net words.dbf coocc.dbf "$src/tests" <<'EOF'
import re
import sys

sys.path.append("/usr/lib/python3/dist-packages")
import igraph

net, words_path, coocc_path, tests = sys.argv[1:5]
sys.path.insert(0, tests)
import dbftable  # noqa: E402


def records(path):
    """Field values of every record, by field name, as text: an outside reader."""
    data = open(path, "rb").read()
    count, head_len, rec_len, fields = dbftable.layout(data)
    rows = []
    for r in range(count):
        rec = data[head_len + r * rec_len:head_len + (r + 1) * rec_len]
        rows.append({f["name"].lower(): rec[f["off"]:f["off"] + f["len"]].decode("latin-1") for f in fields})
    return [f["name"].lower() for f in fields], rows


fails = []
text = open(net, encoding="latin-1").read()
lines = text.split("\n")
m = re.fullmatch(r"\*Vertices (\d+)", lines[0])
if not m:
    sys.exit("FAIL: first line %r is not the *Vertices header" % lines[0])
n = int(m.group(1))
matrix_at = lines.index("*Matrix ")
vertex_lines = lines[1:matrix_at]

_, words = records(words_path)
names, cells = records(coocc_path)
if n != len(cells):
    fails.append("header %d, coocc.dbf has %d records" % (n, len(cells)))

seen = set()
labels = {}
for line in vertex_lines:
    vm = re.fullmatch(r'(\d+) "(.*)" 0\.0 0\.0 0\.0  x_fact (\S+) y_fact (\S+)', line)
    if not vm:
        fails.append("bad vertex line %r" % line)
        continue
    k = int(vm.group(1))
    if not 1 <= k <= n:
        fails.append("vertex %d outside 1..%d" % (k, n))
    elif k in seen:
        fails.append("vertex %d twice" % k)
    elif vm.group(2) != words[k - 1]["word"].rstrip(" "):
        fails.append("vertex %d is %r, matrix row %d is %r" % (k, vm.group(2), k, words[k - 1]["word"].rstrip(" ")))
    seen.add(k)
    labels[k] = vm.group(2)
if not vertex_lines:
    fails.append("no vertex line")
numbers = [int(line.split(" ", 1)[0]) for line in vertex_lines if line[:1].isdigit()]
if numbers != sorted(numbers):
    fails.append("vertex lines not in ascending number: %s" % numbers)

g = igraph.Graph.Read_Pajek(net)
if g.vcount() != n:
    fails.append("igraph reads %d vertices, the header says %d" % (g.vcount(), n))
for k, label in labels.items():
    if k <= g.vcount() and g.vs[k - 1]["name"] != label:
        fails.append("igraph vertex %d is %r, want %r" % (k, g.vs[k - 1]["name"], label))

want = {}
for i, row in enumerate(cells):
    for j, name in enumerate(names):
        v = float(row[name])
        if v > 0:
            want[(i, j)] = v
got = {e.tuple: e["weight"] for e in g.es}
if g.ecount() != len(got) or got != want:
    fails.append("edges: igraph has %d, %d positive cells in coocc.dbf, %d differ"
                 % (g.ecount(), len(want), len(set(got.items()) ^ set(want.items()))))

for f in fails:
    print("FAIL:", f)
if fails:
    sys.exit(1)
print("paj.txt: %d vertices, %d vertex lines, %d edges" % (n, len(vertex_lines), len(want)))
EOF
