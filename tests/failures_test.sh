#!/usr/bin/env bash
# Failures that stop the run in the error box. Each case damages a copy of the
# bundled example in one way and runs the program without a terminal: Enter,
# Enter, end of input, so the box ends in Abort. The run must end with exit
# code 2, name the error code and the table, file, field or variable on
# standard error, and leave every table it did not find damaged sound.
# Usage: failures_test.sh QUORVEX_BINARY SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
new_work failures

fx() { python3 "$src/tests/fixture.py" "$@"; }
long_name=$(printf 'N%.0s' {1..100})
name80=$(printf 'A%.0s' {1..80})
city40=$(printf 'X%.0s' {1..40})

# name | error code | text the message must hold | tables not checked (regex) | setup in the folder
# (a setup that says "nobody" runs the program as nobody in a folder nobody
# owns, so that file modes stop it)
cases=(
  "no ti.dbf              |101 |ti.dbf: no such table in this folder   |          |rm ti.dbf"
  "no words.dbf           |101 |words.dbf: no such table in this folder|          |rm words.dbf"
  "no inv.dbf             |101 |inv.dbf: no such table in this folder  |          |rm inv.dbf"
  "no ass.dbf, v4 ass     |101 |ass.dbf: no such table in this folder  |          |rm ass.dbf; fx mem vsave.mem v4=ass"
  "place key too long     |205 |temp2.city    |          |fx set inv.dbf 1 city $city40"
  "geo2.txt not creatable |101 |geo2.txt      |          |mkdir geo2.txt"
  "no geo.txt             |101 |geo.txt       |          |rm geo.txt"
  "geo.txt a directory    |101 |geo.txt       |          |rm geo.txt; mkdir geo.txt"
  "vsave.mem without v4   |307 |v4            |          |fx mem vsave.mem vperc=#10"
  "vsave.mem empty        |307 |v4            |          |: >vsave.mem"
  "vsave.mem unreadable   |101 |vsave.mem     |          |nobody; fx mem vsave.mem v4=inv; chmod 000 vsave.mem"
  "v4 names no ti field   |307 |nrxyz         |          |fx mem vsave.mem v4=xyz"
  "fwordcount too wide    |205 |geo.wordcount |          |fx set words.dbf 3 fwordcount 12000"
  "patcount too wide      |205 |geo.patcount  |          |fx set words.dbf 3 patcount 1000000"
  "whole count too wide   |205 |geo.iwordc    |          |fx set words.dbf 3 wordcount 10000000"
  "latitude too wide      |205 |geo2.latit    |          |echo '12345.5,4.5,Somewhere' >>geo.txt"
  "place name too long    |205 |geo2.word     |          |echo \"50.1,4.5,$long_name\" >>geo.txt"
  "expected too wide      |205 |geo.expected  |          |fx mem vsave.mem v4=inv vperc=#100000"
  "z too wide             |205 |geo.zscore    |          |fx fill ti.dbf tc 0; fx mem vsave.mem v4=inv vperc=#-99.99; sed -i /Leuven/d geo.txt"
  "varname too narrow     |205 |words.varname |          |fx width words.dbf varname 2"
  "coocc more records     |306 |coocc.dbf     |          |fx dup coocc.dbf 1"
  "ti.dbf cut short       |1012|ti.dbf        |ti\.dbf   |truncate -s 1000 ti.dbf"
  "coocc.dbf damaged      |1012|coocc.dbf     |coocc\.dbf|printf 'XXXX' | dd of=coocc.dbf bs=1 seek=8 conv=notrunc status=none"
)


i=0
for c in "${cases[@]}"; do
  IFS='|' read -r name code text skip setup <<<"$c"
  name=$(trim "$name"); code=$(trim "$code"); text=$(trim "$text"); skip=$(trim "$skip")
  i=$((i + 1))
  dir=$work/case$i
  cp -r "$src/example" "$dir"
  if ! set_up "$dir" "$setup"; then
    echo "skip $name: needs root and setpriv"
    continue
  fi
  run_quorvex "$dir" "${runner[@]}"
  expect "$name" "$dir" 2 "$code" "$text" "$skip"
done

# The same failures ignored ("i", then "y" to confirm, at every box): the run
# takes the documented way on and completes with sound tables. A failure
# before the dialogue takes its answer before the dialogue's two Enters.
ignore_all=$(printf 'iy%.0s' {1..30000})
# name | error code | setup | answers before the dialogue
ignored=(
  "no ti.dbf            |322 |rm ti.dbf                          |"
  "no words.dbf         |322 |rm words.dbf                       |"
  "place key too long   |205 |fx set inv.dbf 1 city $city40      |"
  "fwordcount too wide  |205 |fx set words.dbf 3 fwordcount 12000|"
  "place name too long  |205 |echo \"50.1,4.5,$long_name\" >>geo.txt|"
  "varname too narrow   |205 |fx width words.dbf varname 2      |"
  "z too wide           |205 |fx fill ti.dbf tc 0; fx mem vsave.mem v4=inv vperc=#-99.99; sed -i /Leuven/d geo.txt|"
  "no inv.dbf           |322 |rm inv.dbf                         |"
  "coocc more records   |306 |fx dup coocc.dbf 1                 |"
  "vsave.mem without v4 |307 |fx mem vsave.mem vperc=#10         |iy"
  "no geo.txt           |101 |rm geo.txt                         |"
)
for c in "${ignored[@]}"; do
  IFS='|' read -r name code setup first <<<"$c"
  name=$(trim "$name"); code=$(trim "$code"); first=$(trim "$first")
  i=$((i + 1))
  dir=$work/case$i
  cp -r "$src/example" "$dir"
  (cd "$dir" && eval "$setup")
  keys="$first"$'\r\r'"$ignore_all" run_quorvex "$dir"
  expect "$name, ignored" "$dir" 0 "$code" ""
done

# Odd input that is no failure: the run goes on without a box. Names taken
# by directories are not files, so the run goes on as without them; a place
# name of all 80 bytes that words.dbf lacks has no matrix column.
# name | setup
goes_on=(
  "vsave.mem a directory|rm -f vsave.mem; mkdir vsave.mem"
  "coocc.dbf a directory|rm -f coocc.dbf; mkdir coocc.dbf"
  "80-byte unknown name |echo \"50.1,4.5,$name80\" >>geo.txt"
)
for c in "${goes_on[@]}"; do
  IFS='|' read -r name setup <<<"$c"
  name=$(trim "$name")
  i=$((i + 1))
  dir=$work/case$i
  cp -r "$src/example" "$dir"
  (cd "$dir" && eval "$setup")
  run_quorvex "$dir"
  expect "$name" "$dir" 0 "" ""
  if grep -q 'Error [0-9]' "$dir.run/err.txt"; then
    failed=$((failed + 1))
    echo "FAIL $name: an error box: $(grep -m1 'Error [0-9]' "$dir.run/err.txt")"
  fi
done
summary failures
