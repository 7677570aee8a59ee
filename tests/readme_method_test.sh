#!/usr/bin/env bash
# The README's method against the program: tests/readme_method.py, written
# from the README's formulas and legends alone, computes every place's
# ranks, citation sums, observed and expected counts and z values, and the
# four point files, and compares them with geo.dbf and the point files of a
# run. Runs: the example with the default answers and with answers that
# reach the README's edge rules (level 0 and minimum size 0; a level above
# 100, where more patents are top-cited than k in the whole count and only
# the cited ones in the fractional count; level 99; a negative level), the
# example with a place words.dbf lacks (not tested, marked deleted) and one
# given by the beginning of a words.dbf name, and a generated set with
# other answers.
# Usage: readme_method_test.sh QUORVEX_BINARY SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
new_work method

# run_case NAME TABLE LEVEL SIZE: quorvex in $work/NAME with these answers,
# then the README's model of the run.
run_case() {
  local dir=$work/$1
  (cd "$dir" && printf -- '%s\r%s\r' "$3" "$4" | "$bin" >run.log 2>err.log) || {
    fail "$1: quorvex ended with $?: $(cat "$dir/err.log")"
    return
  }
  check "$1: as the README's method says" python3 "$src/tests/readme_method.py" "$dir" "$2" "$3" "$4"
}

for answers in "default inv 25 5" "zero inv 0 0" "above inv 150 5" "high inv 99 2" "negative inv -5 5"; do
  set -- $answers
  copy_example "$work/$1"
  run_case "$@"
done

# example/README.md works Zurich through by hand: its rows are the maps'
# rows, and its results those of geo.dbf.
zurich_rows() {
  local rows
  rows=$(grep '^    W,47.37597,8.54210,Zurich' "$src/example/README.md" | sed 's/^    //')
  [ "$(wc -l <<<"$rows")" = 3 ] || return 1
  grep -qxF -- "$(sed -n 1p <<<"$rows")" "$work/default/patents.txt" &&
    grep -qxF -- "$(sed -n 1p <<<"$rows")" "$work/default/ipatents.txt" &&
    grep -qxF -- "$(sed -n 2p <<<"$rows")" "$work/default/ztest.txt" &&
    grep -qxF -- "$(sed -n 3p <<<"$rows")" "$work/default/iztest.txt"
}
check "example/README.md: Zurich's rows in the four maps" zurich_rows
zurich_results() {
  python3 - "$src/tests" "$work/default/geo.dbf" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import dbftable
want = {"wordcount": "9.12897", "iwordc": "26", "patcount": "11", "percentile": "65.385", "iperc": "63.462",
        "tc": "29.736", "itc": "85.000", "observed": "5.875", "iobs": "19.000", "expected": "2.282",
        "iexp": "6.500", "zscore": "1.691", "izscore": "3.468"}
at = [w.rstrip() for w in dbftable.column(sys.argv[2], "word")].index("Zurich, CH")
got = {f: dbftable.column(sys.argv[2], f)[at].strip() for f in want}
sys.exit(got != want and "geo.dbf: %s" % got)
PY
}
check "example/README.md: Zurich's results in geo.dbf" zurich_results

copy_example "$work/names"
printf '52.5,5.5,"Atlantis, NL"\n52.01,4.36,Delft\n' >>"$work/names/geo.txt"
run_case names inv 25 0

# Three places of one-inventor patents whose z values are stored as exactly
# 1.960 and -1.960 at level 10 (Amsterdam: 14 of 60 patents top-cited, E 6;
# Rotterdam: 2 of 80, E 8): significant only by the README's rule for
# reading stored numbers back. Utrecht holds the other 14 of the 30.
mkdir "$work/precision"
python3 - "$src/tests" "$work/precision" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import dbftable
d = sys.argv[2]
places = [("Amsterdam", 52.37022, 4.89517, 60, 14), ("Rotterdam", 51.9225, 4.47917, 80, 2),
          ("Utrecht", 52.09074, 5.12142, 160, 14)]
geo, words, inv, ti = ["latitude,longitude,name"], [], [], []
for city, lat, lon, n, top in places:
    geo.append('%s,%s,"%s, NL"' % (lat, lon, city))
    words.append(["%s, NL" % city, "%.5f" % n, str(n), str(n), ""])
    for i in range(n):
        nr = "NL%s%03d" % (city[:3].upper(), i)
        inv.append([nr, city, "", "NL"])
        ti.append([nr, "5" if i < top else "0", "1", "0"])
open(d + "/geo.txt", "w").write("\n".join(geo) + "\n")
dbftable.write(d + "/words.dbf", [("WORD", "C", 40, 0), ("FWORDCOUNT", "N", 12, 5), ("WORDCOUNT", "N", 8, 0),
                                  ("PATCOUNT", "N", 8, 0), ("VARNAME", "C", 8, 0)], words)
dbftable.write(d + "/inv.dbf", [("NR", "C", 10, 0), ("CITY", "C", 30, 0), ("STATE", "C", 4, 0),
                                ("COUNTRY", "C", 4, 0)], inv)
dbftable.write(d + "/ti.dbf", [("NR", "C", 10, 0), ("TC", "N", 4, 0), ("NRINV", "N", 3, 0),
                               ("NRASS", "N", 3, 0)], ti)
PY
run_case precision inv 10 5
check "precision: 1.960 is DarkGreen with one asterisk, -1.960 DarkRed" eval \
  'grep -q "=(14.0/6.0)\*,DarkGreen," "$work/precision/ztest.txt" && grep -q "=(2/8.0)\*,DarkRed," "$work/precision/iztest.txt"'

python3 "$src/tools/make_dataset.py" --seed 11 --places 150 --patents 1500 --rows 4000 "$work/generated" >/dev/null
run_case generated inv 10 3

summary "readme_method_test"
