#!/usr/bin/env bash
# The program on a real terminal: a detached tmux session of 80x25, each run
# on a tmux server of its own. Checks the dialogue as drawn (also with
# standard output redirected), the curses error box (also while the
# terminal is resized), the exit codes and that the terminal is given back.
# Nothing waits a fixed time: every wait polls the pane with a generous
# deadline, so a loaded machine only makes it slower.
# Usage: terminal_test.sh QUORVEX SOURCE_DIR
set -uo pipefail
q=$1
src=$2
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
# A fresh server per run: a server whose last session was killed exits, and
# a new session asked of it meanwhile fails ("server exited unexpectedly").
runs=0
sock="quorvex-test-$$-$runs"
tm() { tmux -L "$sock" -f /dev/null "$@"; }
on_exit() { end_tmux "$sock"; }
new_work terminal

pane_has() { tm capture-pane -p -t t 2>/dev/null | grep -qF -- "$1"; }

row() { tm capture-pane -p -t t | sed -n "$(($1 + 1))p"; }

# Starts quorvex in a fresh folder inside the session; the wrapper notes the
# exit code and the terminal modes after it, then waits. $redirect, when
# set, is put after the program's name ('>out.log').
redirect=
start() {
  rm -rf "$work/run" && mkdir "$work/run" || exit 1
  (cd "$work/run" && $dbf inputs)
  for cmd in "$@"; do (cd "$work/run" && eval "$cmd"); done
  cat >"$work/run/wrap.sh" <<WRAP
cd "$work/run"
echo BEFORE-THE-RUN
"$q" $redirect
echo "\$?" >rc.txt
stty -a >stty.txt
echo AFTER-THE-RUN
exec sleep 600
WRAP
  end_tmux "$sock"
  runs=$((runs + 1))
  sock="quorvex-test-$$-$runs"
  tm new-session -d -s t -x 80 -y 25 "bash $work/run/wrap.sh" || fail "tmux did not start a session"
}

finished() {
  poll 120 pane_has AFTER-THE-RUN || { fail "$1: the program did not end"; return 1; }
  rc=$(cat "$work/run/rc.txt")
  grep -q -- '-icanon' "$work/run/stty.txt" && fail "$1: terminal left without icanon"
  grep -q -- '-echo ' "$work/run/stty.txt" && fail "$1: terminal left without echo"
  tm capture-pane -p -t t | grep -q 'Percentile level' && fail "$1: the dialogue stayed on the terminal"
  tm capture-pane -p -t t | grep -q BEFORE-THE-RUN || fail "$1: the screen before the run was not given back"
  return 0
}

blank=$(printf '%80s' '' | sed 's/ *$//')
expect_row() {  # row number, text (trailing blanks are not captured)
  local got
  got=$(row "$1")
  [ "$got" = "$2" ] || fail "row $1: got '$got', want '$2'"
}

dbf="python3 $src/tests/dbf_marks.py"

# 1. The dialogue, Enter twice, a normal end.
start "$dbf write ti.dbf '*-*'"
if poll 120 pane_has 'network.txt.'; then
  expect_row 5 '   Percentile level (for citations)?          25'
  expect_row 6 '   Minimum size of the sample/city?            5'
  for r in 7 8 9 14; do expect_row $r "$blank"; done
  expect_row 10 '   *) expected samples smaller than 5 are not tested'
  expect_row 11 '   for significance (using the Z-test; in ztest.txt).'
  expect_row 12 '   Patents.txt is coloured in terms of percentiles in'
  expect_row 13 '   accordance to the numbers of patents.'
  expect_row 15 '   If coocc.dbf is present (from vorlink.exe), the'
  expect_row 16 '   network among inventors *or* applicants is saved in'
  expect_row 17 '   network.txt.'
  # The fields exactly, at columns 38 to 47.
  [ "$(row 5 | cut -c39-48)" = "        25" ] || fail "field 1: '$(row 5 | cut -c39-48)'"
  [ "$(row 6 | cut -c39-48)" = "         5" ] || fail "field 2: '$(row 6 | cut -c39-48)'"
  tm send-keys -t t Enter
  tm send-keys -t t Enter
  if finished "Enter Enter"; then
    [ "$rc" = 0 ] || fail "Enter Enter: exit $rc, want 0"
    [ "$($dbf marks "$work/run/ti.dbf")" = "---" ] || fail "marks left in ti.dbf"
  fi
else
  fail "the dialogue did not appear: $(tm capture-pane -p -t t)"
fi

# 2. Without ti.dbf: the error box over the screen, naming it; Enter takes Abort.
start
if poll 120 pane_has 'network.txt.'; then
  tm send-keys -t t Enter
  tm send-keys -t t Enter
  if poll 120 pane_has 'Error 101'; then
    pane_has 'ti.dbf: no such table in this folder' || fail "the box does not name ti.dbf: $(tm capture-pane -p -t t)"
    tm capture-pane -p -t t | grep -q 'Abort' || fail "the box has no Abort"
    tm capture-pane -p -t t | grep -q 'Ignore' || fail "the box has no Ignore"
    tm send-keys -t t Enter
    finished "Abort" && { [ "$rc" = 2 ] || fail "Abort: exit $rc, want 2"; }
  else
    fail "no error box: $(tm capture-pane -p -t t)"
  fi
else
  fail "the dialogue did not appear (2)"
fi

# 3. Ignore, then confirm with Yes: the run ends normally. One place key is
# one byte too long for its field, once in each citation pass.
start "$dbf write ti.dbf '-'" "$dbf inputs Abcdefghijklmnopqrst"
if poll 120 pane_has 'network.txt.'; then
  tm send-keys -t t Enter Enter
  for pass in 1 2; do
    poll 120 pane_has 'Error 205' || fail "no error box (3, pass $pass)"
    tm send-keys -t t i
    poll 120 pane_has 'Yes,ignore error' || fail "no confirmation: $(tm capture-pane -p -t t)"
    tm capture-pane -p -t t | grep -q 'No,error message' || fail "the confirmation has no No"
    tm send-keys -t t y
  done
  finished "Ignore" && { [ "$rc" = 0 ] || fail "Ignore: exit $rc, want 0"; }
else
  fail "the dialogue did not appear (3)"
fi

# 4. The same two errors ignored while the terminal is resized in the box
# and in its confirmation: each size shows the whole box again with its
# selection, no resize answers, and the run ends normally without marks.
# A pass stops at its first lost box rather than wait on every later one.
box_sizes="60x20 100x40 30x7 50x15 120x30 80x25"
confirm_sizes="60x20 100x40 50x15 120x30 80x25"  # its labels need 50 columns
ignore_resized() {  # what
  resized "$box_sizes" 'Error 205' Abort Ignore || { fail "$1: box lost"; return 1; }
  tm send-keys -t t Right
  resized "$box_sizes" 'Error 205' Ignore Abort || { fail "$1: Ignore not kept"; return 1; }
  tm send-keys -t t Enter
  resized "$confirm_sizes" 'Error 205' 'No,error message' 'Yes,ignore error' ||
    { fail "$1: confirmation lost"; return 1; }
  tm send-keys -t t Left
  resized "$confirm_sizes" 'Error 205' 'Yes,ignore error' 'No,error message' ||
    { fail "$1: Yes not kept"; return 1; }
  tm send-keys -t t Enter
}
start "$dbf write ti.dbf '*-*'" "$dbf inputs Abcdefghijklmnopqrst"
if poll 120 pane_has 'network.txt.'; then
  tm send-keys -t t Enter Enter
  if ignore_resized "4, pass 1" && ignore_resized "4, pass 2" && finished "Ignore, resized"; then
    [ "$rc" = 0 ] || fail "Ignore, resized: exit $rc, want 0"
    [ "$($dbf marks "$work/run/ti.dbf")" = "---" ] || fail "Ignore, resized: marks left in ti.dbf"
  fi
else
  fail "the dialogue did not appear (4)"
fi

# 5. Ctrl-C in the dialogue: exit 128 + 2, the terminal given back.
start "$dbf write ti.dbf '-'"
if poll 120 pane_has 'network.txt.'; then
  tm send-keys -t t C-c
  finished "Ctrl-C" && { [ "$rc" = 130 ] || fail "Ctrl-C: exit $rc, want 130"; }
else
  fail "the dialogue did not appear (5)"
fi

# 6. Standard output redirected: the dialogue is still drawn on the
# terminal, and the lines of the run go to the file.
redirect='>out.log'
start "$dbf write ti.dbf '-'"
if poll 120 pane_has 'network.txt.'; then
  expect_row 5 '   Percentile level (for citations)?          25'
  expect_row 6 '   Minimum size of the sample/city?            5'
  tm send-keys -t t Enter Enter
  if finished "stdout redirected"; then
    [ "$rc" = 0 ] || fail "stdout redirected: exit $rc, want 0"
    grep -q 'geo.txt' "$work/run/out.log" || fail "stdout redirected: no help text in the file"
    grep -qF "$point_header" "$work/run/out.log" ||
      fail "stdout redirected: no point rows in the file"
  fi
else
  fail "stdout redirected: the dialogue did not appear: $(tm capture-pane -p -t t)"
fi
redirect=

fails_summary
