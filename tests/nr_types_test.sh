#!/usr/bin/env bash
# Patent numbers held as text in the address table and as numbers in ti.dbf
# (or the reverse) never match, so every place would get zero citations.
# Each citation pass says so once, with error 201 naming both fields, before
# its first search: Abort ends the run (exit 2, ti.dbf without marks),
# Ignore lets it go on. Tables that agree on the kind of their patent
# numbers keep working whatever their widths: their maps are those of the
# example with its numbers as text.
# Usage: nr_types_test.sh QUORVEX_BINARY SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
new_work nrtypes

fx() { python3 "$src/tests/fixture.py" "$@"; }
no_marks() { [[ $(python3 "$src/tests/dbf_marks.py" marks "$1") != *"*"* ]]; }
maps="patents.txt ipatents.txt ztest.txt iztest.txt"

# folder NAME INV_TYPE TI_TYPE [INV_WIDTH]: the example with the patent
# numbers of inv.dbf and ti.dbf reduced to their digits, of these types.
folder() {
  dir=$work/$1
  copy_example "$dir"
  fx digits "$dir/inv.dbf" nr "$2"
  fx digits "$dir/ti.dbf" nr "$3"
  if [ -n "${4:-}" ]; then fx width "$dir/inv.dbf" nr "$4"; fi
}

same_maps() {
  local f
  for f in $maps; do cmp -s "$work/reference/$f" "$1/$f" || return 1; done
}

folder reference C C
run_quorvex "$work/reference"
expect "reference: numbers as text in both" "$work/reference" 0 "" ""

# name | inv.dbf nr | ti.dbf nr | inv.dbf nr width
agreeing=(
  "numbers in both           |N|N|"
  "text, narrower in inv.dbf |C|C|10"
  "numbers, wider in inv.dbf |N|N|14"
)
i=0
for c in "${agreeing[@]}"; do
  IFS='|' read -r name inv ti width <<<"$c"
  name=$(trim "$name")
  i=$((i + 1))
  folder agree$i "$inv" "$ti" "$width"
  run_quorvex "$dir"
  expect "$name" "$dir" 0 "" ""
  check "$name: no error box" [ -z "$(grep "Error [0-9]" "$dir.run/err.txt")" ]
  check "$name: the reference's maps" same_maps "$dir"
done

# name | inv.dbf nr | ti.dbf nr | the fields named
differing=(
  "text against numbers |C|N|temp2.nr (C) and ti.nr (N)"
  "numbers against text |N|C|temp2.nr (N) and ti.nr (C)"
)
i=0
for c in "${differing[@]}"; do
  IFS='|' read -r name inv ti named <<<"$c"
  name=$(trim "$name")
  i=$((i + 1))
  folder abort$i "$inv" "$ti"
  run_quorvex "$dir"
  expect "$name, Abort" "$dir" 2 201 "$named"
  check "$name, Abort: ti.dbf without marks" no_marks "$dir/ti.dbf"
  check "$name, Abort: no z-test map" [ ! -e "$dir/ztest.txt" ]

  folder ignore$i "$inv" "$ti"
  keys=$'\r\r'$(printf 'iy%.0s' {1..5}) run_quorvex "$dir"
  expect "$name, Ignore" "$dir" 0 201 "$named"
  check "$name, Ignore: said once per pass" [ "$(grep -c "Error 201" "$dir.run/err.txt")" == 2 ]
  check "$name, Ignore: ti.dbf without marks" no_marks "$dir/ti.dbf"
  check "$name, Ignore: the percentile maps as with agreeing numbers" \
    cmp -s "$work/reference/patents.txt" "$dir/patents.txt"
done

summary nr_types
