#!/usr/bin/env bash
# A read error on an input is no end of it. geo.txt, vsave.mem, geo2.txt or
# a table that fails while read (a failing disk, a lost network mount) stops
# the run with error 101 naming the file and the system's reason. Abort ends
# with exit code 2 before any output is replaced: the outputs of the run
# before stay byte for byte, and ti.dbf keeps no mark. Ignore takes the read
# error as the end of that input and the run completes. A read error on the
# capture file leaves each output that would have been cut short as it was,
# names it on standard error and ends with exit code 3.
#
# geo.txt as a symlink to /proc/self/mem fails on its own; the other faults
# come from a preload (tests/read_fault.cc) that fails reads of one file
# with EIO, from a given offset on.
# Usage: read_errors_test.sh QUORVEX_BINARY SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
new_work readerrors

shim=$(dirname "$bin")/libread_fault.so
if [ ! -f "$shim" ]; then
  echo "FAIL: no $shim (built with the tests)"
  exit 1
fi
fx() { python3 "$src/tests/fixture.py" "$@"; }
marks() { python3 "$src/tests/dbf_marks.py" marks "$1"; }
ignore_all=$(printf 'iy%.0s' {1..30000})

# A folder that has been run in before, on a geo.txt without Leuven: every
# output is there, and differs from what a run on the whole geo.txt writes,
# so that an output replaced by the faulty run shows.
fresh() {
  dir=$work/$1
  copy_example "$dir"
  sed -i '/Leuven/d' "$dir/geo.txt"
  keys=$'\r\r' run_quorvex "$dir"
  check "$1: the run before completes" [ "$(cat "$dir.run/rc")" = 0 ]
  cp "$src/example/geo.txt" "$dir/geo.txt"
  rm -rf "$dir.run"
}

# faulty FILE AFTER: the preload, failing reads of FILE from offset AFTER
# on (no preload for FILE "-"). The sanitizer runtime then is not the first
# library, which it accepts when told.
faulty() {
  [ "$1" = - ] && return
  echo env LD_PRELOAD="$shim" READ_FAULT_FILE="$1" READ_FAULT_AFTER="$2" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
}

sums() { (cd "$1" && sha256sum "${@:2}"); }
unmarked() { [[ $(marks "$1/ti.dbf") != *'*'* ]]; }

outputs=(patents.txt ipatents.txt ztest.txt iztest.txt network.txt paj.txt)
late=(ztest.txt iztest.txt network.txt paj.txt)

# name | failing file | from offset | the outputs that must stay ("all": every
# file in the folder) | answers before the dialogue (for Ignore: the read
# error, then the missing v4) | setup
cases=(
  "geo.txt as /proc/self/mem |-         |0   |all      |     |rm geo.txt; ln -s /proc/self/mem geo.txt"
  "geo.txt failing at once   |geo.txt   |0   |all      |     |"
  "geo.txt failing mid-file  |geo.txt   |250 |all      |     |"
  "vsave.mem failing         |vsave.mem |0   |all      |iyiy |fx mem vsave.mem v4=inv"
  "vsave.mem failing mid-file|vsave.mem |40  |all      |iyiy |fx mem vsave.mem vperc=#25 v4=inv"
  "geo2.txt failing mid-file |geo2.txt  |300 |outputs  |     |"
  "words.dbf header failing  |words.dbf |0   |outputs  |     |"
  "ti.dbf header failing     |ti.dbf    |0   |late     |     |"
)

i=0
for c in "${cases[@]}"; do
  IFS='|' read -r name file after keep first setup <<<"$c"
  name=$(trim "$name"); file=$(trim "$file"); after=$(trim "$after"); keep=$(trim "$keep")
  first=$(trim "$first")
  shown=$file
  [ "$shown" = - ] && shown=geo.txt
  i=$((i + 1))
  read -ra prefix <<<"$(faulty "$file" "$after")"

  # Abort: nothing replaced.
  fresh abort$i
  (cd "$dir" && eval "$setup")
  before=$(checksums "$dir")
  case $keep in
    all) kept=() ;;
    outputs) kept=("${outputs[@]}") ;;
    late) kept=("${late[@]}") ;;
  esac
  ((${#kept[@]})) && kept_before=$(sums "$dir" "${kept[@]}")
  keys=$'\r\r' run_quorvex "$dir" "${prefix[@]}"
  expect "$name, Abort" "$dir" 2 101 "file read error ($shown): Input/output error"
  if [ "$keep" = all ]; then
    check "$name, Abort: nothing in the folder changed" [ "$(checksums "$dir")" == "$before" ]
  else
    check "$name, Abort: ${kept[*]} kept byte for byte" [ "$(sums "$dir" "${kept[@]}")" == "$kept_before" ]
  fi
  check "$name, Abort: ti.dbf has no mark" unmarked "$dir"

  # Ignore: the read error ends that input, and the run goes on to its end.
  fresh ignore$i
  (cd "$dir" && eval "$setup")
  keys="$first"$'\r\r'"$ignore_all" run_quorvex "$dir" "${prefix[@]}"
  expect "$name, Ignore" "$dir" 0 101 "file read error ($shown): Input/output error"
  check "$name, Ignore: ti.dbf has no mark" unmarked "$dir"
  case $name in
    "geo.txt as /proc/self/mem")
      check "$name, Ignore: geo2.txt empty" [ -f "$dir/geo2.txt" -a ! -s "$dir/geo2.txt" ]
      check "$name, Ignore: patents.txt holds only its header" [ "$(cat "$dir/patents.txt")" == "$point_header" ]
      ;;
    "geo.txt failing mid-file")
      # The 250 bytes read before the error, each LF with a CR before it and
      # the blanks at the end dropped, as at the end of geo.txt.
      python3 -c 'import sys; sys.stdout.buffer.write(open(sys.argv[1], "rb").read(250).replace(b"\n", b"\r\n").rstrip(b" "))' \
        "$dir/geo.txt" >"$dir.run/geo2.want"
      check "$name, Ignore: geo2.txt holds what was read" cmp -s "$dir/geo2.txt" "$dir.run/geo2.want"
      ;;
  esac
done

# The capture file failing while copied: coocc.txt and the four point files
# (each longer than 1000 bytes) would be cut short. They are named on
# standard error and stay as the run before left them; network.txt and
# paj.txt, captured straight into their files, are written.
fresh capture
before=$(sums "$dir" patents.txt ipatents.txt ztest.txt iztest.txt coocc.txt)
read -ra prefix <<<"$(faulty temp.txt 1000)"
keys=$'\r\r' run_quorvex "$dir" "${prefix[@]}"
expect "temp.txt failing mid-copy" "$dir" 3 "" ""
for n in coocc.txt patents.txt ipatents.txt ztest.txt iztest.txt; do
  check "temp.txt failing: $n named" grep -qx "quorvex: cannot write $n: temp.txt: Input/output error" "$dir.run/err.txt"
done
check "temp.txt failing: no error box" [ -z "$(grep 'Error [0-9]' "$dir.run/err.txt")" ]
check "temp.txt failing: the outputs kept byte for byte" [ "$(sums "$dir" patents.txt ipatents.txt ztest.txt iztest.txt coocc.txt)" == "$before" ]
check "temp.txt failing: no temporary file left behind" [ -z "$(cd "$dir" && ls -A | grep '^\.')" ]
good=$work/good
copy_example "$good"
keys=$'\r\r' run_quorvex "$good"
check "temp.txt failing: network.txt and paj.txt written" \
  [ "$(sums "$dir" network.txt paj.txt)" == "$(sums "$good" network.txt paj.txt)" ]

summary read_errors
