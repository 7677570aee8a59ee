#!/usr/bin/env bash
# The whole citation pass keeps the fractional pass's copy of the address
# table only while that table is unchanged. Here inv.dbf is rewritten in
# place during the run, between the two passes, with its size and
# modification time put back: the whole pass must see the change (the
# status-change time tells it), so its sums and iztest.txt are those of a
# lone run on the new inv.dbf.
#
# The run is held between the passes by its own output: its lines go into a
# pipe of one page that the test stops reading once ztest.txt's lines have
# begun, and ztest.txt, written after the fractional pass and before the
# whole pass, has far more lines than the pipe and the program's buffer
# hold.
# Usage: whole_pass_reuse_test.sh QUORVEX_BINARY SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
new_work reuse

python3 "$src/tools/make_dataset.py" --preset M "$work/base" >/dev/null
cp -r "$work/base" "$work/held"
cp -r "$work/base" "$work/before"
run_quorvex "$work/before"
expect "a lone run on the first inv.dbf" "$work/before" 0 "" ""

# The new inv.dbf: the first 3,000 address rows moved to the city of the
# last one, same size.
python3 - "$src/tests" "$work/base/inv.dbf" "$work/changed.dbf" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import dbftable
data = bytearray(open(sys.argv[2], "rb").read())
count, header_len, record_len, fields = dbftable.layout(data)
city = next(f for f in fields if f["name"].lower() == "city")
last = header_len + (count - 1) * record_len + city["off"]
for r in range(3000):
    at = header_len + r * record_len + city["off"]
    data[at:at + city["len"]] = data[last:last + city["len"]]
open(sys.argv[3], "wb").write(data)
PY
cp -r "$work/base" "$work/after"
cp "$work/changed.dbf" "$work/after/inv.dbf"
run_quorvex "$work/after"
expect "a lone run on the new inv.dbf" "$work/after" 0 "" ""
check "the change moves the whole pass's results" \
  bash -c "! cmp -s '$work/before/iztest.txt' '$work/after/iztest.txt'"

# The held run.
set +e
python3 - "$bin" "$work/held" "$work/changed.dbf" "$point_header" >"$work/held.log" 2>&1 <<'PY'
import fcntl, os, subprocess, sys
binary, folder, changed, header = sys.argv[1:5]
r, w = os.pipe()
fcntl.fcntl(w, 1031, 4096)  # F_SETPIPE_SZ: one page
env = {k: v for k, v in os.environ.items() if k != "TERM"}
p = subprocess.Popen([binary], cwd=folder, stdin=subprocess.PIPE, stdout=w, stderr=subprocess.PIPE, env=env)
os.close(w)
p.stdin.write(b"\r\r")
p.stdin.close()
out = os.fdopen(r, "rb")
headers = 0
while headers < 3:  # patents.txt, ipatents.txt, then ztest.txt
    line = out.readline()
    if not line:
        sys.exit("the run's output ended before ztest.txt's lines")
    if line.rstrip(b"\n") == header.encode():
        headers += 1
# Held: change inv.dbf in place, then put its modification time back.
inv = os.path.join(folder, "inv.dbf")
st = os.stat(inv)
with open(inv, "r+b") as f:
    f.write(open(changed, "rb").read())
os.utime(inv, ns=(st.st_atime_ns, st.st_mtime_ns))
now = os.stat(inv)
assert (now.st_ino, now.st_size, now.st_mtime_ns) == (st.st_ino, st.st_size, st.st_mtime_ns)
rest = out.read()
err = p.stderr.read()
code = p.wait()
sys.stderr.buffer.write(err)
print("exit", code)
sys.exit(code)
PY
rc=$?
set -e
check "the held run completes" [ "$rc" = 0 ]
[ "$rc" = 0 ] || cat "$work/held.log"

# The whole pass's fields of geo.dbf and iztest.txt.
whole() {
  python3 - "$src/tests" "$1/geo.dbf" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import dbftable
cols = [dbftable.column(sys.argv[2], n) for n in ("word", "itc", "iobs", "iexp", "izscore")]
for row in zip(*cols):
    print("|".join(row))
PY
}
check "the whole pass's sums are the new inv.dbf's" [ "$(whole "$work/held")" == "$(whole "$work/after")" ]
check "iztest.txt is the new inv.dbf's" cmp -s "$work/held/iztest.txt" "$work/after/iztest.txt"
check "ztest.txt is the first inv.dbf's" cmp -s "$work/held/ztest.txt" "$work/before/ztest.txt"

summary whole_pass_reuse
