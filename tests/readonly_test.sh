#!/usr/bin/env bash
# Runs where output cannot be written. Tests run as root, whom file modes do
# not stop, so two ways are used: a folder of mode 0555 (or a read-only
# table) with the program run as nobody through setpriv, and output names
# taken by directories, which stop root too. The run must end by itself (0
# or 2, never by a signal), say on standard error which file it could not
# write, and leave the tables sound. Keys: Enter, Enter, end of input. An
# output file it could not write makes it end with exit code 3.
# Usage: readonly_test.sh QUORVEX_BINARY SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
new_work readonly

fresh() {
  local dir=$work/$1
  copy_example "$dir"
  echo "$dir"
}

# --- names taken by directories (as root) ----------------------------------
# name | exit code | error code | text on standard error | setup
cases=(
  "temp.txt a directory    |3|    |temp.txt   |mkdir temp.txt"
  "patents.txt a directory |3|    |patents.txt|mkdir patents.txt"
  "network.txt a directory |3|    |network.txt|mkdir network.txt"
  "paj.txt a directory     |3|    |paj.txt    |mkdir paj.txt"
  "temp.dbf a directory    |2|1013|temp.dbf   |mkdir temp.dbf; touch temp.dbf/x"
  "geo.dbf a directory     |2|1013|geo.dbf    |mkdir geo.dbf"
  "temp2.dbf a directory   |2|1013|temp2.dbf  |mkdir temp2.dbf; touch temp2.dbf/x"
  "word.idx a directory    |2|1013|word.idx   |mkdir word.idx"
)
i=0
for c in "${cases[@]}"; do
  IFS='|' read -r name rc code text setup <<<"$c"
  name=$(trim "$name"); code=$(trim "$code"); text=$(trim "$text")
  i=$((i + 1))
  dir=$(fresh dir$i)
  (cd "$dir" && eval "$setup")
  run_quorvex "$dir"
  expect "$name" "$dir" "$rc" "$code" "$text"
done

# A capture file that cannot be created: its lines still reach the screen.
if grep -qF "$point_header" "$work/dir1.run/out.txt"; then
  echo "ok   temp.txt a directory: the point rows went to the screen"
else
  checked=$((checked + 1)); failed=$((failed + 1))
  echo "FAIL temp.txt a directory: no point rows on the screen"
fi

# --- a folder nobody may write in ----------------------------------------------
if can_be_nobody "$work"; then
  # With coocc.dbf the first write is its diagonal, in place.
  dir=$(fresh ro-coocc)
  chmod 555 "$dir"
  run_quorvex "$dir" "${as_nobody[@]}"
  expect "0555 folder, coocc.dbf" "$dir" 2 1013 coocc.dbf
  # Without it, the first table to create is the structure table; the box
  # gives the reason.
  dir=$(fresh ro-plain)
  rm "$dir/coocc.dbf"
  chmod 555 "$dir"
  run_quorvex "$dir" "${as_nobody[@]}"
  expect "0555 folder, no coocc.dbf" "$dir" 2 1013 "cannot create table (temp.dbf): Permission denied"
  # A writable folder whose ti.dbf cannot be written: the marks of the
  # citation pass are the first change to it.
  dir=$(fresh ro-ti)
  rm "$dir/coocc.dbf"
  chown -R nobody "$dir"
  chown root "$dir/ti.dbf"
  chmod 444 "$dir/ti.dbf"
  run_quorvex "$dir" "${as_nobody[@]}"
  expect "read-only ti.dbf" "$dir" 2 1013 ti.dbf
else
  echo "readonly: not root or no setpriv; the runs as nobody are skipped"
fi

summary readonly
