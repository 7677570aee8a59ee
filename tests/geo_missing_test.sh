#!/usr/bin/env bash
# geo.txt missing or unreadable: error 101 naming geo.txt in the error box
# before anything is written or changed. Abort ends with exit code 2 and
# leaves every file in the folder as it was (checksums before and after);
# Ignore goes on with an empty geo2.txt and maps without places; an existing
# but empty geo.txt is no error.
# Usage: geo_missing_test.sh QUORVEX_BINARY SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
new_work geomissing

# A folder that has been run in before, so that every output is there to
# be kept.
fresh() {
  dir=$work/$1
  copy_example "$dir"
  keys=$'\r\r' run_quorvex "$dir" >/dev/null
}

# name | setup (a setup that says "nobody" runs the program as nobody)
aborted=(
  "no geo.txt          |rm geo.txt"
  "geo.txt a directory |rm geo.txt; mkdir geo.txt"
  "geo.txt unreadable  |nobody; chmod 000 geo.txt"
)
i=0
for c in "${aborted[@]}"; do
  IFS='|' read -r name setup <<<"$c"
  name=$(trim "$name")
  i=$((i + 1))
  fresh abort$i
  if ! set_up "$dir" "$setup"; then
    echo "skip $name: needs root and setpriv"
    continue
  fi
  before=$(checksums "$dir")
  run_quorvex "$dir" "${runner[@]}"
  expect "$name, Abort" "$dir" 2 101 geo.txt
  check "$name, Abort: nothing in the folder changed" [ "$(checksums "$dir")" == "$before" ]
done

# Ignored: the run goes on as without places.
fresh ignored
rm "$dir/geo.txt"
keys=$'\r\riy' run_quorvex "$dir"
expect "no geo.txt, Ignore" "$dir" 0 101 geo.txt
check "no geo.txt, Ignore: geo2.txt empty" [ -f "$dir/geo2.txt" -a ! -s "$dir/geo2.txt" ]
check "no geo.txt, Ignore: patents.txt holds only its header" [ "$(cat "$dir/patents.txt")" == "$point_header" ]

# An empty geo.txt is no error.
fresh empty
: >"$dir/geo.txt"
run_quorvex "$dir"
expect "empty geo.txt" "$dir" 0 "" ""
check "empty geo.txt: no error box" [ -z "$(grep "Error [0-9]" "$dir.run/err.txt")" ]
check "empty geo.txt: patents.txt holds only its header" [ "$(cat "$dir/patents.txt")" == "$point_header" ]

summary geo_missing
