#!/usr/bin/env bash
# words.dbf, the address table (inv.dbf, or ass.dbf with v4=ass) or ti.dbf
# missing: error 101 naming the table right after the dialogue, before
# anything is written or changed. Abort ends with exit code 2 and leaves
# every file in the folder as it was (checksums before and after, with a
# previous run's outputs and coocc.dbf there); Ignore goes on as without the
# look, to the errors each later use of the table meets, and completes. A
# name taken by a directory is no missing table: it keeps its own error.
# Usage: required_tables_test.sh QUORVEX_BINARY SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
new_work required

fx() { python3 "$src/tests/fixture.py" "$@"; }

# A folder that has been run in before, so that every output is there to
# be kept.
fresh() {
  dir=$work/$1
  copy_example "$dir"
  keys=$'\r\r' run_quorvex "$dir" >/dev/null
  [ "$(cat "$dir.run/rc")" = 0 ] || { echo "FAIL the first run in $1 failed"; exit 1; }
}

ignore_all=$(printf 'iy%.0s' {1..30000})

# name | the missing table | setup in the folder
cases=(
  "no ti.dbf           |ti.dbf    |rm ti.dbf"
  "no words.dbf        |words.dbf |rm words.dbf"
  "no inv.dbf          |inv.dbf   |rm inv.dbf"
  "no ass.dbf, v4 ass  |ass.dbf   |rm ass.dbf; fx mem vsave.mem v4=ass"
  "ti.dbf dangling link|ti.dbf    |rm ti.dbf; ln -s gone.dbf ti.dbf"
)
i=0
for c in "${cases[@]}"; do
  IFS='|' read -r name table setup <<<"$c"
  name=$(trim "$name"); table=$(trim "$table")
  i=$((i + 1))
  message="$table: no such table in this folder"

  fresh abort$i
  (cd "$dir" && eval "$setup")
  before=$(checksums "$dir")
  run_quorvex "$dir"
  expect "$name, Abort" "$dir" 2 101 "$message"
  check "$name, Abort: nothing in the folder changed" [ "$(checksums "$dir")" == "$before" ]
  check "$name, Abort: the only error is the missing table" \
    [ "$(grep -c 'Error [0-9]' "$dir.run/err.txt")" = 1 ]

  # Ignored: the later uses of the table meet an empty work area (error
  # 322) as they did before the look, and the run completes.
  dir=$work/ignore$i
  copy_example "$dir"
  (cd "$dir" && eval "$setup")
  keys=$'\r\r'"$ignore_all" run_quorvex "$dir"
  expect "$name, Ignore" "$dir" 0 101 "$message"
  check "$name, Ignore: the missing table is named first" \
    [ "$(grep -m1 -o 'Error [0-9]*' "$dir.run/err.txt")" = "Error 101" ]
  check "$name, Ignore: its later uses still meet error 322" grep -q 'Error 322' "$dir.run/err.txt"
  for out in patents.txt ipatents.txt ztest.txt iztest.txt coocc.txt; do
    check "$name, Ignore: $out written" [ -s "$dir/$out" ]
  done
done

# The address table the run does not choose may be missing.
fresh other_address
rm "$dir/ass.dbf"
run_quorvex "$dir"
expect "no ass.dbf, v4 inv" "$dir" 0 "" ""
check "no ass.dbf, v4 inv: no error box" [ -z "$(grep 'Error [0-9]' "$dir.run/err.txt")" ]

# A directory at the name is no missing table: its own error, when the run
# first opens it.
fresh directory
rm "$dir/ti.dbf"
mkdir "$dir/ti.dbf"
run_quorvex "$dir"
expect "ti.dbf a directory" "$dir" 2 1012 "ti.dbf"
check "ti.dbf a directory: no error 101" [ -z "$(grep 'Error 101:' "$dir.run/err.txt")" ]

summary required_tables
