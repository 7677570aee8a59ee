#!/usr/bin/env bash
# From geo.txt to the percentile point files, through the real program
# without a terminal. Input tables are written here byte by byte, apart from
# the program's engine; the results are compared with bytes written by hand
# and the tables are read back with dbfread.
# Usage: maps_test.sh QUORVEX SOURCE_DIR
set -uo pipefail
q=$1
src=$2
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
new_work maps

# Reads a table with dbfread (Debian's python3-dbfread) and runs a check on it.
check_dbf() {  # file, python expression over t (the DBF) and r (its records)
  python3 - "$1" "$2" <<'PY'
import sys
sys.path += ["/usr/lib/python3/dist-packages"]
import dbfread
t = dbfread.DBF(sys.argv[1])
r = list(t)
ok = eval(sys.argv[2])
if not ok:
    print("records:", [dict(x) for x in r])
sys.exit(0 if ok else 1)
PY
}

words_table() {
  dbf words.dbf 'word:C:40:0,fwordcount:N:12:5,patcount:N:8:0,wordcount:N:8:0' \
    'Eindhoven, Netherlands|12.5|40|40' \
    'Amsterdam, Netherlands|30.25|60|61' \
    'Tel Aviv, IL|5.5|6|7' \
    'Paris, France|20.0|20|25' \
    'Small, DE|1.0|2|2'
}

# Tables the later steps read; their results are not checked here.
other_tables() {
  dbf ti.dbf 'nr:C:8:0,tc:N:5:0,nrinv:N:3:0,nrass:N:3:0' 'P1|10|1|1' 'P2|3|1|1'
  dbf inv.dbf 'nr:C:8:0,city:C:30:0,state:C:10:0,country:C:20:0' \
    'P1|Eindhoven||Netherlands' 'P2|Paris||France'
}

fresh() {
  rm -rf "$work/run" && mkdir "$work/run" && cd "$work/run" || exit 1
}

# 1. The whole way with the defaults (25, 5): LF and CR LF endings, a header,
# a place at 0, 0, an empty line, ", Israel", a place below the minimum.
fresh
printf '%s\n' 'latitude,longitude,name' \
  '51.4416420,5.4697225,"Eindhoven, Netherlands"' \
  '52.3702157,4.8951679,"Amsterdam, Netherlands"' >geo.txt
printf '%s\r\n' '0,0,"Nowhere, XX"' '32.0853,34.781768,"Tel Aviv, Israel"' '' >>geo.txt
printf '%s\n' '48.856614,2.3522219,"Paris, France"' '50.1,8.6,"Small, DE"' >>geo.txt
words_table
other_tables
printf '\r\r' | "$q" >out.txt 2>err.txt
rc=$?
[ "$rc" = 0 ] || fail "run: exit $rc: $(cat err.txt)"
printf '%s\n%s\n%s\n%s\n%s' "$point_header" \
  'W,51.44164,5.46972,Eindhoven; Netherlands,N = 40;Eindhoven; Netherlands top-50%,cyan,3.71,,' \
  'W,52.37022,4.89517,Amsterdam; Netherlands,N = 60;Amsterdam; Netherlands top-25%,orange,4.11,,' \
  'W,32.08530,34.78177,Tel Aviv; IL,N = 6;Tel Aviv; IL bottom-50%,blue,1.95,,' \
  'W,48.85661,2.35222,Paris; France,N = 20;Paris; France bottom-50%,blue,3.04,,' >want-i.txt
printf '%s\n%s\n%s\n%s\n%s' "$point_header" \
  'W,51.44164,5.46972,Eindhoven; Netherlands,N = 40;Eindhoven; Netherlands bottom-50%,blue,3.71,,' \
  'W,52.37022,4.89517,Amsterdam; Netherlands,N = 60;Amsterdam; Netherlands top-25%,orange,4.11,,' \
  'W,32.08530,34.78177,Tel Aviv; IL,N = 6;Tel Aviv; IL bottom-50%,blue,1.95,,' \
  'W,48.85661,2.35222,Paris; France,N = 20;Paris; France top-50%,cyan,3.04,,' >want.txt
cmp -s patents.txt want.txt || fail "patents.txt: $(diff want.txt patents.txt)"
cmp -s ipatents.txt want-i.txt || fail "ipatents.txt: $(diff want-i.txt ipatents.txt)"
printf '%s\r\n' 'latitude,longitude,name' \
  '51.4416420,5.4697225,"Eindhoven, Netherlands"' \
  '52.3702157,4.8951679,"Amsterdam, Netherlands"' \
  '0,0,"Nowhere, XX"' '32.0853,34.781768,"Tel Aviv, Israel"' '' \
  '48.856614,2.3522219,"Paris, France"' '50.1,8.6,"Small, DE"' >want-geo2.txt
cmp -s geo2.txt want-geo2.txt || fail "geo2.txt: $(od -c geo2.txt | head)"
check_dbf geo.dbf "[(x['LATIT'], x['LONGIT'], x['WORD'], x['WORDCOUNT'], x['PATCOUNT'], x['IWORDC'],
  x['PERCENTILE'], x['IPERC']) for x in r] == [
  (51.44164, 5.46972, 'Eindhoven, Netherlands', 12.5, 40, 40, 25.0, 50.0),
  (52.37022, 4.89517, 'Amsterdam, Netherlands', 30.25, 60, 61, 75.0, 75.0),
  (32.0853, 34.78177, 'Tel Aviv, IL', 5.5, 6, 7, 0.0, 0.0),
  (48.85661, 2.35222, 'Paris, France', 20.0, 20, 25, 50.0, 25.0),
  (50.1, 8.6, 'Small, DE', 1.0, 2, 2, None, None)]" || fail "geo.dbf contents"
check_dbf geo.dbf "[(f.name, f.type, f.length, f.decimal_count) for f in t.fields] == [
  ('LATIT','N',10,5), ('LONGIT','N',10,5), ('WORD','C',80,0), ('WORDCOUNT','N',10,5),
  ('PATCOUNT','N',6,0), ('PERCENTILE','N',7,3), ('TC','N',10,3), ('OBSERVED','N',7,3),
  ('EXPECTED','N',7,3), ('ZSCORE','N',7,3), ('IWORDC','N',7,0), ('IPERC','N',7,3),
  ('ITC','N',10,3), ('IOBS','N',7,3), ('IEXP','N',7,3), ('IZSCORE','N',7,3)]" || fail "geo.dbf fields"
check_dbf geo2.dbf "len(r) == 8 and [f.name for f in t.fields] == ['LATIT', 'LONGIT', 'WORD']" ||
  fail "geo2.dbf"
check_dbf temp.dbf "len(r) == 16 and r[2]['FIELD_NAME'] == 'word' and r[2]['FIELD_TYPE'] == 'c'" ||
  fail "temp.dbf"
python3 "$src/tests/dbfcheck.py" geo.dbf geo2.dbf temp.dbf >check.txt || fail "dbfcheck: $(cat check.txt)"
grep -qF 'W,51.44164,5.46972,Eindhoven; Netherlands,N = 40;' out.txt || fail "the rows are not on the screen"

# 2. A second run replaces every file whole, here with fewer places.
printf '%s\n' 'latitude,longitude,name' '50.1,8.6,"Small, DE"' >geo.txt
printf '\r\r' | "$q" >out.txt 2>err.txt
rc=$?
[ "$rc" = 0 ] || fail "second run: exit $rc: $(cat err.txt)"
[ "$(cat patents.txt)" = "$point_header" ] || fail "second run: patents.txt: $(cat patents.txt)"
[ "$(cat ipatents.txt)" = "$point_header" ] || fail "second run: ipatents.txt: $(cat ipatents.txt)"
check_dbf geo.dbf "len(r) == 1" || fail "second run: geo.dbf"

# 3. Values too wide and a missing words.dbf: the error box with its code;
# Abort ends with exit code 2 at the first, Ignore (confirmed) goes on and
# meets the later ones.
for c in 'coordinate|12345.6,5,"Far, XX"|205' \
  "name|1,2,\"$(printf 'n%.0s' {1..90})\"|205" \
  'words.dbf|1,2,"Paris, France"|101 322'; do
  IFS='|' read -r what line codes <<<"$c"
  for answer in abort ignore; do
    fresh
    printf 'latitude,longitude,name\n%s\n' "$line" >geo.txt
    [ "$what" = words.dbf ] || words_table
    other_tables
    keys='\r\r'
    [ "$answer" = ignore ] && keys='\r\riyiyiyiyiy'
    printf "$keys" | "$q" >out.txt 2>err.txt
    rc=$?
    want=$codes
    [ "$answer" = abort ] && want=${codes%% *}
    for code in $want; do
      grep -q "Error $code" err.txt || fail "$what, $answer: no error $code: $(cat err.txt)"
    done
    if [ "$answer" = abort ]; then
      [ "$rc" = 2 ] || fail "$what, abort: exit $rc, want 2"
    else
      [ "$rc" = 0 ] || fail "$what, ignore: exit $rc, want 0: $(cat err.txt)"
    fi
    python3 "$src/tests/dbfcheck.py" . >check.txt || fail "$what, $answer: tables: $(cat check.txt)"
  done
done
# The ignored overflows: a blank coordinate and the name cut to 80 bytes.
fresh
printf 'latitude,longitude,name\n12345.6,5,"Far, XX"\n1,2,"%s"\n' "$(printf 'n%.0s' {1..90})" >geo.txt
words_table
other_tables
printf '\r\riyiy' | "$q" >out.txt 2>err.txt
# geo2.dbf keeps the blank; copied into geo.dbf it reads, and is written, as 0.
check_dbf geo2.dbf "[(x['LATIT'], x['LONGIT'], len(x['WORD'])) for x in r][1:] == [(None, 5.0, 7), (1.0, 2.0, 80)]" ||
  fail "ignored overflows in geo2.dbf"
# Neither is among the places: the z-tests mark both deleted.
check_dbf geo.dbf "[(x['LATIT'], x['LONGIT'], len(x['WORD'])) for x in t.deleted] == [(0.0, 5.0, 7), (1.0, 2.0, 80)]" ||
  fail "ignored overflows in geo.dbf"

fails_summary
