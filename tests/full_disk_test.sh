#!/usr/bin/env bash
# A file size limit (ulimit -f) is met as a full disk is: the table that
# outgrows it stops the run with error 1013 and its reason, no temporary
# file is left. A full disk, on small tmpfs folders that the test mounts
# (root only; skipped otherwise). A rerun on a full disk must not replace the good
# outputs of the run before with short or empty ones: each output it cannot
# write whole is named on standard error with the system's reason, the
# previous file stays, the run goes on (every error box ignored) and ends
# with exit code 3. A table whose append fails on a full disk is cut back to
# its counted records, so that readers see a sound table.
# Usage: full_disk_test.sh QUORVEX_BINARY SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
mounted=()
on_exit() { for m in "${mounted[@]}"; do umount "$m"; done; }
new_work fulldisk

# disk NAME: dir := a case folder on its own 8 MB tmpfs, holding the
# example; the run's logs go beside it, off the small disk.
disk() {
  dir=$work/$1
  mkdir "$dir"
  mount -t tmpfs -o size=8m tmpfs "$dir" 2>/dev/null || return 1
  mounted+=("$dir")
  cp -r "$src/example/." "$dir"
}
# --- a file size limit --------------------------------------------------------
# Like a full disk, but for anyone: the copy of inv.dbf to temp2.dbf (167 KB)
# outgrows a limit of 100 KB, while the run's other files stay below it.
dir=$work/limit
cp -r "$src/example" "$dir"
(ulimit -f 100 && run_quorvex "$dir")
expect "temp2.dbf past a file size limit" "$dir" 2 1013 "temp2.dbf"
check "the file size limit named" grep -q "File too large" "$dir.run/err.txt"
check "no temporary file left behind at the limit" [ -z "$(cd "$dir" && ls -A | grep '^\.')" ]

if [ "$(id -u)" -ne 0 ] || ! disk rerun; then
  echo "full_disk: the full disks skipped: mounting a small tmpfs needs root"
  summary full_disk
  exit 0
fi

outputs=(patents.txt ipatents.txt ztest.txt iztest.txt coocc.txt network.txt paj.txt)
sums() { (cd "$1" && sha256sum "${outputs[@]}"); }
fill() { dd if=/dev/zero of="$1/filler" bs=4k status=none 2>/dev/null || true; }

# --- a rerun on a full disk --------------------------------------------------
run_quorvex "$dir"
expect "first run" "$dir" 0 "" ""
good=$(sums "$dir")
# Without the work files that the run deletes before it writes them anew,
# no space comes free during the rerun.
rm "$dir/geo2.txt" "$dir/temp.dbf" "$dir/temp.txt"
fill "$dir"
keys=$'\r\r'$(printf 'iy%.0s' {1..3000}) run_quorvex "$dir"
expect "rerun on a full disk, errors ignored" "$dir" 3 "" "quorvex: cannot write temp.txt: No space left on device"
for n in "${outputs[@]}"; do
  check "$n named on standard error" grep -q "^quorvex: cannot write $n: .*No space left on device" "$dir.run/err.txt"
done
check "the previous outputs survive byte for byte" [ "$(sums "$dir")" == "$good" ]
check "no temporary file left behind" [ -z "$(cd "$dir" && ls -A | grep '^\.')" ]

# --- an append that fails halfway -------------------------------------------
disk append
# Lines of 6 bytes become records of 101: geo2.dbf outgrows the disk.
for _ in $(seq 500); do printf '1,1,a\n%.0s' {1..200}; done >>"$dir/geo.txt"
run_quorvex "$dir"
# expect checks that geo2.dbf holds its counted records and the end byte only.
expect "geo2.dbf filling the disk" "$dir" 2 1013 geo2.dbf

summary full_disk
