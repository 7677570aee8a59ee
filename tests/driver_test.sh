#!/usr/bin/env bash
# The program without a terminal: keys from standard input, the error box on
# standard error. Usage: driver_test.sh QUORVEX SOURCE_DIR
set -uo pipefail
q=$1
src=$2
dbf="python3 $src/tests/dbf_marks.py"
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
new_work driver

# Runs quorvex in a fresh folder holding the inputs of a run without
# places; $1 is the input, then setup commands.
run() {
  local input=$1
  rm -rf "$work/run" && mkdir "$work/run" && cd "$work/run" || exit 1
  $dbf inputs
  shift
  for cmd in "$@"; do eval "$cmd"; done
  printf "$input" | "$q" >out.txt 2>err.txt
  rc=$?
}

# Enter twice keeps the defaults; the marks in ti.dbf are cleared.
run '\r\r' "$dbf write ti.dbf '*-**-'"
[ "$rc" = 0 ] || fail "defaults: exit $rc, stderr: $(cat err.txt)"
[ "$($dbf marks ti.dbf)" = "-----" ] || fail "marks left in ti.dbf: $($dbf marks ti.dbf)"
[ -s err.txt ] && fail "defaults: unexpected stderr: $(cat err.txt)"
grep -q 'geo.txt' out.txt || fail "the help text is not on stdout"

# No input at all ends the edit and the run goes on.
run '' "$dbf write ti.dbf '**'"
[ "$rc" = 0 ] || fail "empty input: exit $rc"
[ "$($dbf marks ti.dbf)" = "--" ] || fail "empty input: marks left: $($dbf marks ti.dbf)"

# Without ti.dbf: error 101 naming it, and the end of the input aborts.
run '\r\r'
[ "$rc" = 2 ] || fail "missing ti.dbf: exit $rc, want 2"
grep -q 'Error 101.*ti.dbf: no such table in this folder' err.txt ||
  fail "missing ti.dbf: no error 101 on stderr: $(cat err.txt)"

# Enter in the box is Abort too.
run '\r\r\r'
[ "$rc" = 2 ] || fail "Enter in the box: exit $rc, want 2"

# Ignore, confirmed, lets the run end normally: one place key is one byte
# too long for its field, once in each citation pass.
run '\r\riyiy' "$dbf write ti.dbf '-'" "$dbf inputs Abcdefghijklmnopqrst"
[ "$rc" = 0 ] || fail "ignored error: exit $rc, want 0"
[ "$(grep -c 'Error 205' err.txt)" = 2 ] || fail "ignored error: $(cat err.txt)"

# No in the confirmation shows the box again; then Abort.
run '\r\rina'
[ "$rc" = 2 ] || fail "no, then abort: exit $rc, want 2"
[ "$(grep -c 'Error 101' err.txt)" = 2 ] || fail "the box was not shown again: $(cat err.txt)"

# An empty vsave.mem: error 307 (no v4) before the dialogue; aborted.
run '' ': > vsave.mem' "$dbf write ti.dbf '-'"
[ "$rc" = 2 ] || fail "empty vsave.mem: exit $rc, want 2"
grep -q 'Error 307' err.txt || fail "empty vsave.mem: no error 307: $(cat err.txt)"
[ -s out.txt ] && fail "empty vsave.mem: the run went on: $(cat out.txt)"

# SIGTERM while the dialogue waits for a key: exit 128 + 15.
rm -rf "$work/run" && mkdir "$work/run" && cd "$work/run" || exit 1
mkfifo keys
exec 3<>keys
"$q" <keys >out.txt 2>err.txt &
pid=$!
wait_for_handler "$pid" TERM || fail "SIGTERM: quorvex never caught it"
kill -TERM "$pid"
wait "$pid"
rc=$?
exec 3>&-
[ "$rc" = 143 ] || fail "SIGTERM: exit $rc, want 143"

fails_summary
