#!/usr/bin/env bash
# The whole program without a terminal on a three-place folder with
# coocc.dbf: coocc.txt, network.txt, paj.txt, words.dbf's varname and the
# zeroed diagonal are compared with values written by hand. The same folder
# without coocc.dbf leaves earlier co-occurrence files untouched.
# Usage: cooccurrence_run_test.sh QUORVEX SOURCE_DIR
set -uo pipefail
q=$1
src=$2
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
new_work coocc

# The input tables, written by a DBF writer of the test's own. words.dbf
# holds Rotterdam, Utrecht and Amsterdam in that order: matrix rows 1 to 3.
# geo.txt has Paris, which words.dbf lacks, between them in name order.
make_folder() {
  mkdir -p "$1" && cd "$1" || exit 1
  printf 'latitude,longitude,name\n52.37022,4.89517,"Amsterdam, NL"\n51.9225,4.47917,"Rotterdam, NL"\n48.85661,2.35222,"Paris"\n' >geo.txt
  python3 - "$src/tests" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
from dbftable import write as dbf

dbf("words.dbf", [("WORD", "C", 80, 0), ("FWORDCOUNT", "N", 12, 5), ("WORDCOUNT", "N", 8, 0),
                  ("PATCOUNT", "N", 8, 0), ("VARNAME", "C", 8, 0)],
    [["Rotterdam, NL", "3.00000", "6", "6", ""],
     ["Utrecht, NL", "9.00000", "9", "9", ""],
     ["Amsterdam, NL", "10.00000", "10", "10", ""]])
dbf("coocc.dbf", [("V1", "N", 5, 0), ("V2", "N", 5, 0), ("V3", "N", 5, 0)],
    [["6", "0", "4"], ["0", "9", "2"], ["4", "2", "10"]])
address = [("NR", "C", 12, 0), ("CITY", "C", 40, 0), ("STATE", "C", 20, 0), ("COUNTRY", "C", 20, 0)]
dbf("inv.dbf", address, [["P1", "Amsterdam", "", "NL"], ["P1", "Rotterdam", "", "NL"],
                         ["P2", "Amsterdam", "", "NL"], ["P3", "Utrecht", "", "NL"]])
dbf("ass.dbf", address, [["P1", "Amsterdam", "", "NL"], ["P2", "Rotterdam", "", "NL"],
                         ["P3", "Utrecht", "", "NL"]])
dbf("ti.dbf", [("NR", "C", 12, 0), ("TC", "N", 6, 0), ("NRINV", "N", 4, 0), ("NRASS", "N", 4, 0)],
    [["P1", "5", "2", "1"], ["P2", "1", "1", "1"], ["P3", "0", "1", "1"]])
EOF
}

field() { dbf_column "$@"; }

make_folder "$work/with"
printf '\r\r' | "$q" >out.txt 2>err.txt
rc=$?
[ "$rc" = 0 ] || fail "exit $rc: $(cat err.txt)"

[ "$(cat coocc.txt; echo .)" = "$(printf '0,0,4\n0,0,2\n4,2,0\n.')" ] || fail "coocc.txt: $(od -c coocc.txt | head)"
want_network=$(printf '\nT,52.37022,4.89517,Amsterdam---Rotterdam,weight = 4,,,1.61,\nT,51.92250,4.47917,Amsterdam---Rotterdam,weight = 4,,,1.61,1\n.')
[ "$(cat network.txt; echo .)" = "$want_network" ] || fail "network.txt: $(od -c network.txt | head -20)"
[ "$(wc -c <network.txt)" = 122 ] || fail "network.txt has $(wc -c <network.txt) bytes, want 122"
want_paj=$(printf '\n*Vertices 3\n1 "Rotterdam, NL" 0.0 0.0 0.0  x_fact 1.95 y_fact 1.95\n3 "Amsterdam, NL" 0.0 0.0 0.0  x_fact 2.40 y_fact 2.40\n*Matrix \n0 0 4 \n0 0 2 \n4 2 0 .')
[ "$(cat paj.txt; echo .)" = "$want_paj" ] || fail "paj.txt: $(od -c paj.txt | head -20)"
[ "$(field words.dbf varname | tr '\n' '|')" = "v1      |v2      |v3      |" ] || fail "varname: $(field words.dbf varname)"
for v in v1 v2 v3; do
  [ "$(field coocc.dbf $v | tr '\n' ' ')" = "$(case $v in v1) echo '    0     0     4 ';; v2) echo '    0     0     2 ';; v3) echo '    4     2     0 ';; esac)" ] ||
    fail "coocc.dbf $v: $(field coocc.dbf $v | tr '\n' '|')"
done

# Without coocc.dbf: earlier files stay, words.dbf keeps its varname, no
# word2 or word3 index.
make_folder "$work/without"
rm coocc.dbf
for f in coocc.txt network.txt paj.txt; do printf 'from an earlier run: %s\n' "$f" >"$f"; done
cp words.dbf words.before
printf '\r\r' | "$q" >out.txt 2>err.txt
rc=$?
[ "$rc" = 0 ] || fail "without coocc.dbf: exit $rc: $(cat err.txt)"
for f in coocc.txt network.txt paj.txt; do
  [ "$(cat "$f")" = "from an earlier run: $f" ] || fail "without coocc.dbf, $f changed: $(cat "$f")"
done
cmp -s words.dbf words.before || fail "without coocc.dbf, words.dbf changed"
for f in word2.idx word3.idx; do [ -e "$f" ] && fail "without coocc.dbf, $f was made"; done

if [ "$fails" = 0 ]; then echo "co-occurrence run: all checks passed"; fi
exit $((fails > 0))
