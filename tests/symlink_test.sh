#!/usr/bin/env bash
# Symlinks planted in a shared folder must not make quorvex write outside it.
# Every file the run writes, and every temporary name that older versions
# used, is planted as a symlink to a file elsewhere; the run must leave
# those files as they were, replace the symlinks by its own regular files
# with the bytes of a plain run, and leave no temporary file behind. Input
# tables that the user made symlinks (words.dbf, coocc.dbf, ti.dbf) are
# still changed in place through them, as in a plain run.
# Usage: symlink_test.sh QUORVEX_BINARY SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
new_work symlink

outputs=(geo2.txt temp.dbf geo2.dbf geo.dbf temp2.dbf temp.txt patents.txt ipatents.txt
  ztest.txt iztest.txt coocc.txt network.txt paj.txt word.idx city.idx tc.idx nr.idx
  wordcount.idx iwordc.idx word2.idx word3.idx)
old_temps=(.temp.txt.tmp .patents.txt.tmp .ipatents.txt.tmp .ztest.txt.tmp .iztest.txt.tmp
  .coocc.txt.tmp word.idx.tmp city.idx.tmp tc.idx.tmp nr.idx.tmp wordcount.idx.tmp
  iwordc.idx.tmp word2.idx.tmp word3.idx.tmp)

plain=$work/plain
cp -r "$src/example" "$plain"
run_quorvex "$plain"
expect "plain run" "$plain" 0 "" ""

# --- outputs and temporary names planted as symlinks ------------------------
outside=$work/outside
dir=$work/planted
mkdir "$outside"
cp -r "$src/example" "$dir"
for n in "${outputs[@]}" "${old_temps[@]}"; do
  echo "not to be written: $n" >"$outside/$n"
  ln -s "$outside/$n" "$dir/$n"
done
before=$(checksums "$outside")
run_quorvex "$dir"
expect "outputs planted as symlinks" "$dir" 0 "" ""
check "no file outside the folder changed" [ "$(checksums "$outside")" == "$before" ]
replaced() {
  local n
  for n in "${outputs[@]}"; do
    [ -f "$dir/$n" ] && [ ! -L "$dir/$n" ] || { echo "    $n is not a regular file"; return 1; }
    case $n in *.dbf) continue ;; esac  # their headers hold the date
    cmp -s "$dir/$n" "$plain/$n" || { echo "    $n differs from a plain run"; return 1; }
  done
}
check "every output replaced by a regular file with a plain run's bytes" replaced
hidden=$(cd "$dir" && ls -A | grep '^\.' | LC_ALL=C sort | tr '\n' ' ')
planted=$(printf '%s\n' "${old_temps[@]}" | grep '^\.' | LC_ALL=C sort | tr '\n' ' ')
check "no temporary file left behind" [ "$hidden" == "$planted" ]

# --- input tables that the user made symlinks --------------------------------
tables=$work/tables
dir=$work/linked
mkdir "$tables"
cp -r "$src/example" "$dir"
for t in words.dbf coocc.dbf ti.dbf geo.txt; do
  mv "$dir/$t" "$tables/$t"
  ln -s "$tables/$t" "$dir/$t"
done
run_quorvex "$dir"
expect "input tables as symlinks" "$dir" 0 "" ""
kept() {
  local t
  for t in words.dbf coocc.dbf ti.dbf geo.txt; do
    [ -L "$dir/$t" ] || { echo "    $t is no longer a symlink"; return 1; }
    cmp -s "$tables/$t" "$plain/$t" || { echo "    $t differs from a plain run's"; return 1; }
  done
  for n in patents.txt iztest.txt network.txt paj.txt; do
    cmp -s "$dir/$n" "$plain/$n" || { echo "    $n differs from a plain run"; return 1; }
  done
}
check "symlinked input tables changed through their links as in a plain run" kept

summary symlink
