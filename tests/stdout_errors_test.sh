#!/usr/bin/env bash
# Standard output that cannot be written (a full disk, /dev/full): the run
# completes, every output file is the one a normal run writes, standard
# error says "quorvex: cannot write standard output: REASON" once, and the
# run ends with exit code 3, in plain mode and on a terminal with standard
# output redirected. A closed pipe stays the SIGPIPE ending (141) and is not
# reported as a write failure. The full disk is a small tmpfs that the test
# mounts (root only; skipped otherwise).
# Usage: stdout_errors_test.sh QUORVEX_BINARY SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
mounted=()
sock="quorvex-stdout-$$"
on_exit() {
  end_tmux "$sock" || true
  for m in "${mounted[@]}"; do umount "$m"; done
}
new_work stdouterrors

outputs=(geo2.txt patents.txt ipatents.txt ztest.txt iztest.txt coocc.txt network.txt paj.txt temp.txt)
sums() { (cd "$1" && sha256sum "${outputs[@]}"); }
message="quorvex: cannot write standard output: No space left on device"

# run_to DIR OUT: run_quorvex with standard output going to OUT.
run_to() {
  local dir=$1 out=$2 log=$1.run
  mkdir -p "$log"
  set +e
  (cd "$dir" && printf '\r\r' | env -u TERM timeout -k 10 300 "$bin" >"$out" 2>"$log/err.txt")
  echo $? >"$log/rc"
  set -e
}

# A normal run: the outputs and the lines to compare with.
good=$work/good
copy_example "$good"
run_quorvex "$good"
expect "normal run" "$good" 0 "" ""
lines=$good.run/out.txt

# written_whole NAME DIR: the outputs are a normal run's; the message once.
written_whole() {
  check "$1: the outputs as a normal run writes them" [ "$(sums "$2")" == "$(sums "$good")" ]
  check "$1: the failure named once" [ "$(grep -cxF "$message" "$2.run/err.txt")" = 1 ]
  check "$1: no error box" [ -z "$(grep 'Error [0-9]' "$2.run/err.txt")" ]
}

# --- /dev/full ----------------------------------------------------------------
dir=$work/devfull
copy_example "$dir"
run_to "$dir" /dev/full
expect "/dev/full" "$dir" 3 "" "$message"
written_whole "/dev/full" "$dir"

# --- a closed pipe ----------------------------------------------------------
# The pipe's reading end is closed before the run starts: the first write
# meets it, whatever the timing.
dir=$work/pipe
copy_example "$dir"
mkdir -p "$dir.run"
(cd "$dir" && python3 - "$bin" "$dir.run/err.txt" "$dir.run/rc" <<'PY'
import os, subprocess, sys
r, w = os.pipe()
os.close(r)
with open(sys.argv[2], "wb") as err:
    p = subprocess.run([sys.argv[1]], input=b"\r\r", stdout=w, stderr=err, timeout=300)
rc = p.returncode if p.returncode >= 0 else 128 - p.returncode
open(sys.argv[3], "w").write("%d\n" % rc)
PY
)
expect "closed pipe" "$dir" 141 "" "quorvex: the output pipe was closed; stopped"
check "closed pipe: no write failure reported" [ -z "$(grep 'cannot write' "$dir.run/err.txt")" ]

# --- a terminal, standard output redirected ---------------------------------
if command -v tmux >/dev/null; then
  dir=$work/curses
  copy_example "$dir"
  mkdir -p "$dir.run"
  cat >"$dir.run/wrap.sh" <<WRAP
cd "$dir"
"$bin" >/dev/full 2>"$dir.run/err.txt"
echo "\$?" >"$dir.run/rc.tmp" && mv "$dir.run/rc.tmp" "$dir.run/rc"
exec sleep 600
WRAP
  tm() { tmux -L "$sock" -f /dev/null "$@"; }
  pane_has() { tm capture-pane -p -t t 2>/dev/null | grep -qF -- "$1"; }
  tm new-session -d -s t -x 80 -y 25 "bash $dir.run/wrap.sh"
  if poll 120 pane_has 'network.txt.'; then
    tm send-keys -t t Enter Enter
    if poll 120 test -f "$dir.run/rc"; then
      expect "terminal, standard output on /dev/full" "$dir" 3 "" "$message"
      written_whole "terminal, standard output on /dev/full" "$dir"
    else
      check "terminal, standard output on /dev/full: the run ends" false
    fi
  else
    check "terminal, standard output on /dev/full: the dialogue appears" false
  fi
  end_tmux "$sock" || true
else
  echo "stdout_errors: the terminal case skipped: no tmux"
fi

# --- a full disk --------------------------------------------------------------
disk=$work/disk
mkdir "$disk"
if [ "$(id -u)" -ne 0 ] || ! mount -t tmpfs -o size=1m tmpfs "$disk" 2>/dev/null; then
  echo "stdout_errors: the full disk skipped: mounting a small tmpfs needs root"
  summary stdout_errors
  exit 0
fi
mounted+=("$disk")
# Full, then 8 KB set free: the log takes that much and no more.
dd if=/dev/zero of="$disk/filler" bs=4k status=none 2>/dev/null || true
truncate -s -8192 "$disk/filler"
dir=$work/fulldisk
copy_example "$dir"
run_to "$dir" "$disk/run.log"
expect "standard output on a full disk" "$dir" 3 "" "$message"
written_whole "standard output on a full disk" "$dir"
size=$(stat -c %s "$disk/run.log")
check "full disk: the log holds what fitted ($size bytes)" [ "$size" -gt 0 -a "$size" -lt "$(stat -c %s "$lines")" ]
check "full disk: the log is the start of the lines" cmp -s -n "$size" "$disk/run.log" "$lines"

summary stdout_errors
