#!/usr/bin/env bash
# A geo.txt padded with a million empty lines: geo2.dbf keeps a blank
# record per line and the cleaning removes them from geo.dbf, but the run's
# memory must stay proportional to what it keeps, not to the lines it reads
# (peak under 200 MB; a run that held the tables in memory took 340 MB here
# and 4 GB with ten times the lines). The maps are those of the example.
# Usage: blank_lines_test.sh QUORVEX_BINARY SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
new_work blank

plain=$work/plain
cp -r "$src/example" "$plain"
run_quorvex "$plain"
expect "plain run" "$plain" 0 "" ""

dir=$work/blank
cp -r "$src/example" "$dir"
head -c 1000000 /dev/zero | tr '\0' '\n' >>"$dir/geo.txt"
# The peak resident size of the run, as the system counts it for a child.
# Under the sanitizers, freed memory waits in a quarantine of 256 MB; a small
# one keeps the figure about the program.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=8"
# The run leaves out.txt, err.txt and rc in $dir.run, as run_quorvex does.
mkdir -p "$dir.run"
peak=$(cd "$dir" && python3 -c '
import resource, subprocess, sys
log = sys.argv[2]
with open(log + "/out.txt", "wb") as out, open(log + "/err.txt", "wb") as err:
    rc = subprocess.run([sys.argv[1]], stdin=subprocess.DEVNULL, stdout=out, stderr=err).returncode
open(log + "/rc", "w").write("%d\n" % rc)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024)' "$bin" "$dir.run")
expect "a million empty lines" "$dir" 0 "" ""
check "a million empty lines: peak memory $peak MB, under 200 MB" [ "$peak" -lt 200 ]
same() {
  local n
  for n in patents.txt ipatents.txt ztest.txt iztest.txt network.txt paj.txt; do
    cmp -s "$dir/$n" "$plain/$n" || { echo "    $n differs"; return 1; }
  done
}
check "a million empty lines: the maps of the plain example" same

summary blank_lines
