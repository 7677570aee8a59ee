#!/usr/bin/env bash
# Inputs that never open or never end. geo.txt or vsave.mem that is a FIFO
# (with or without a writer) or a symlink to /dev/zero is refused at once
# with error 101 naming it, and Abort leaves the folder as it was; a symlink
# to a regular file is read as usual. A geo.txt that is merely huge is read
# until SIGTERM, which ends the run within a few seconds (exit code 143)
# without leaving a temporary file.
# Usage: endless_input_test.sh QUORVEX_BINARY SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
# The writer of the never-ending FIFO, if it is still waiting for a reader.
on_exit() {
  if [ -f "$work/writer.pid" ]; then kill "$(cat "$work/writer.pid")" 2>/dev/null || true; fi
}
new_work endless

fx() { python3 "$src/tests/fixture.py" "$@"; }

# name | file named on standard error | setup
cases=(
  "geo.txt a FIFO without a writer |geo.txt  |rm geo.txt; mkfifo geo.txt"
  "geo.txt a FIFO that never ends  |geo.txt  |rm geo.txt; mkfifo geo.txt; yes >geo.txt 2>/dev/null & echo \$! >$work/writer.pid"
  "geo.txt a symlink to /dev/zero  |geo.txt  |rm geo.txt; ln -s /dev/zero geo.txt"
  "vsave.mem a FIFO                |vsave.mem|mkfifo vsave.mem"
  "vsave.mem a symlink to /dev/zero|vsave.mem|ln -s /dev/zero vsave.mem"
)
i=0
for c in "${cases[@]}"; do
  IFS='|' read -r name text setup <<<"$c"
  name=$(trim "$name"); text=$(trim "$text")
  i=$((i + 1))
  dir=$work/case$i
  cp -r "$src/example" "$dir"
  (cd "$dir" && eval "$setup")
  before=$(checksums "$dir")
  run_quorvex "$dir" timeout -k 5 30
  expect "$name" "$dir" 2 101 "$text"
  check "$name: nothing in the folder changed" [ "$(checksums "$dir")" == "$before" ]
done

# A symlink to a regular file is an ordinary input.
dir=$work/linked
cp -r "$src/example" "$dir"
mv "$dir/geo.txt" "$work/geo.txt"
ln -s "$work/geo.txt" "$dir/geo.txt"
(cd "$dir" && fx mem "$work/vsave.mem" v4=inv && ln -s "$work/vsave.mem" vsave.mem)
run_quorvex "$dir"
expect "geo.txt and vsave.mem symlinks to regular files" "$dir" 0 "" ""

# --- a huge geo.txt and SIGTERM ---------------------------------------------
dir=$work/huge
cp -r "$src/example" "$dir"
rm "$dir/geo.txt"
truncate -s 100G "$dir/geo.txt"  # sparse: reads as NUL bytes without end
# Should the signal go unnoticed, the file size limit and the timeout keep
# the run from filling the disk (timeout passes the SIGTERM on).
(cd "$dir" && ulimit -f 1048576 && exec timeout -k 5 120 "$bin" </dev/null >/dev/null 2>"$work/huge.err") &
pid=$!
# The run is inside the copy once geo2.txt's temporary file exists.
copying() { [ -n "$(cd "$dir" && ls -A | grep '^\.geo2\.txt\.')" ]; }
poll 120 copying || true
kill -TERM "$pid"
ended=no
for _ in $(seq 100); do
  if ! kill -0 "$pid" 2>/dev/null; then ended=yes; break; fi
  sleep 0.1
done
if [ "$ended" == yes ]; then
  set +e; wait "$pid"; rc=$?; set -e
else
  kill -KILL "$pid"; rc=killed
fi
check "huge geo.txt: SIGTERM ends the run within 10 s with exit code 143 (got $rc)" [ "$rc" == 143 ]
check "huge geo.txt: no temporary file left behind" [ -z "$(cd "$dir" && ls -A | grep '^\.')" ]

summary endless_input
