#!/usr/bin/env bash
# The ways a run ends on a real terminal (a detached tmux session on a
# private server): after the top-cited marks are set, Abort, Ctrl-C,
# Ctrl-\, SIGTERM, SIGHUP, SIGXCPU, a table cut short and a crash (SIGSEGV
# sent) each give the terminal back with exactly the settings it had
# (stty -g) and leave no mark in ti.dbf; resizing the terminal while the box
# or its confirmation waits draws the box again with its selection and
# answers nothing; a message written on standard error while the screen was
# up is printed once it is gone; and a terminal that vanishes without SIGHUP
# reaching the run ends its input instead of making it spin.
# Usage: terminal_ways_out_test.sh QUORVEX SOURCE_DIR
set -uo pipefail
q=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
sock="quorvex-ways-$$"
tm() { tmux -L "$sock" -f /dev/null "$@"; }
# A run that does not end by itself is ended here, by its own pid.
on_exit() {
  end_tmux "$sock"
  [ -s "$work/run/alone.pid" ] && kill -KILL "$(cat "$work/run/alone.pid")" 2>/dev/null
}
new_work terminal-ways
ulimit -c 0  # the crash leaves no core file behind
fx() { python3 "$src/tests/fixture.py" "$@"; }
# A session that lasts, so that ending the run's session never ends the
# server while the next one is being started.
tm new-session -d -s keep "sleep 3600"

pane_has() { tm capture-pane -p -t t 2>/dev/null | grep -qF -- "$1"; }

# Starts quorvex on the example in $work/run inside the session; the wrapper
# notes the terminal settings before and after, the pid and the exit code.
start() {
  rm -rf "$work/run" && cp -r "$src/example" "$work/run" || exit 1
  for cmd in "$@"; do (cd "$work/run" && eval "$cmd"); done
  cat >"$work/run/wrap.sh" <<WRAP
cd "$work/run"
stty -g >stty.before
bash -c 'echo \$\$ >pid.txt; exec "$q"'
echo "\$?" >rc.txt
stty -g >stty.after
echo AFTER-THE-RUN
exec sleep 600
WRAP
  tm kill-session -t t 2>/dev/null
  tm new-session -d -s t -x 80 -y 25 "bash $work/run/wrap.sh"
  poll 120 pane_has 'network.txt.' || fail "$name: the dialogue did not appear"
}

# Checks how the run in $work/run ended.
ended() {  # exit code, text on the terminal afterwards
  local r=$work/run
  poll 120 pane_has AFTER-THE-RUN || { fail "$name: the program did not end"; return; }
  local rc; rc=$(cat "$r/rc.txt")
  [ "$rc" = "$1" ] || fail "$name: exit $rc, want $1"
  cmp -s "$r/stty.before" "$r/stty.after" ||
    fail "$name: terminal settings changed: $(cat "$r/stty.before") -> $(cat "$r/stty.after")"
  pane_has "$2" || fail "$name: '$2' not on the terminal: $(tm capture-pane -p -t t | grep . | tail -3)"
  local left; left=$(python3 "$src/tests/dbf_marks.py" marks "$r/ti.dbf")
  [[ $left == *'*'* ]] && fail "$name: ti.dbf keeps marks"
  python3 "$src/tests/dbfcheck.py" $(ls "$r"/*.dbf | grep -v "${skip:-^$}") >"$r/check.log" ||
    fail "$name: tables unsound: $(grep FAIL "$r/check.log")"
}

# The run waits in the error box of error 205 (geo.expected), raised after
# the fractional pass has marked ti.dbf (vperc 100000).
after_marks="fx mem vsave.mem v4=inv vperc=#100000"
in_box() {
  tm send-keys -t t Enter Enter
  poll 120 pane_has 'Error 205' || fail "$name: no error box"
}
pid() { cat "$work/run/pid.txt"; }

name="Abort after the marks"
start "$after_marks"; in_box
tm send-keys -t t Enter
ended 2 "quorvex: ended after Error 205"

name="Ctrl-C after the marks"
start "$after_marks"; in_box
tm send-keys -t t C-c
ended 130 "quorvex: interrupted"

name="Ctrl-\\ after the marks"
start "$after_marks"; in_box
tm send-keys -t t 'C-\'
ended 131 "quorvex: interrupted"

for sig in TERM HUP XCPU; do
  name="SIG$sig after the marks"
  start "$after_marks"; in_box
  kill -"$sig" "$(pid)"
  ended "$((128 + $(kill -l "$sig")))" "quorvex: interrupted"
done

# geo.dbf: the pass goes on reading and writing it after the box (the
# address rows were all read before the pass's first sum).
name="table cut short after the marks"
skip=geo.dbf
start "$after_marks"; in_box
truncate -s 100 "$work/run/geo.dbf"
tm send-keys -t t i
poll 120 pane_has 'Yes,ignore error' || fail "$name: no confirmation"
tm send-keys -t t y
ended 2 "cut short by another program"
skip=

# A crash clears the marks and gives the terminal back before it takes its
# course: the process dies by the signal, or the sanitizer's handler reports
# it, on the terminal given back, and exits with 1.
name="SIGSEGV sent after the marks"
start "$after_marks"; in_box
kill -SEGV "$(pid)"
if sanitizer_takes "$q" SEGV; then
  ended 1 "AddressSanitizer: SEGV"
else
  ended 139 AFTER-THE-RUN
fi

# Resizing the terminal while the box waits, smaller and larger: at each
# size the whole box is drawn again, with the selection as it was, and no
# resize is taken as an answer. The confirmation's labels need 50 columns.
# A case stops at its first lost box rather than wait on every later one.
box_sizes="60x20 100x40 30x7 50x15 120x30 80x25"
confirm_sizes="60x20 100x40 50x15 120x30 80x25"
in_box_resized() {  # sizes, selected, other
  resized "$1" 'Error 205' "$2" "$3" || { fail "$name: no whole box with $2 selected"; return 1; }
}

resized_then_abort() {
  in_box_resized "$box_sizes" Abort Ignore || return
  tm send-keys -t t Right
  in_box_resized "$box_sizes" Ignore Abort || return
  tm send-keys -t t Enter
  in_box_resized "$confirm_sizes" 'No,error message' 'Yes,ignore error' || return
  # No: the box again, Abort preselected; Enter takes it.
  tm send-keys -t t Enter
  in_box_resized "$box_sizes" Abort Ignore || return
  tm send-keys -t t Enter
  ended 2 "quorvex: ended after Error 205"
}
name="resized box, then Abort"
start "$after_marks"; in_box
resized_then_abort

resized_then_ignore() {
  tm send-keys -t t i
  in_box_resized "$confirm_sizes" 'No,error message' 'Yes,ignore error' || return
  tm send-keys -t t Left
  in_box_resized "$confirm_sizes" 'Yes,ignore error' 'No,error message' || return
  tm send-keys -t t Enter
  # Ignored: the run goes on to the error of the next record.
  poll 120 box_drawn 'Amsterdam, NL (record 2)' Abort Ignore ||
    { fail "$name: the run did not go on"; return; }
  tm send-keys -t t Enter
  ended 2 "quorvex: ended after Error 205"
}
name="resized confirmation, then Ignore"
start "$after_marks"; in_box
resized_then_ignore

# A message on standard error while the screen is up: a folder in place of
# patents.txt cannot be written.
name="kept message"
start "mkdir patents.txt"
tm send-keys -t t Enter Enter
ended 3 "cannot write patents.txt"

# The terminal vanishes: the run is in a session of its own (setsid), so
# killing the tmux server sends it no SIGHUP. It must end its input: the
# dialogue keeps the values shown, the box for the missing ti.dbf sees the
# end of input (Abort), and the run ends within seconds using little CPU.
name="vanished terminal"
rm -rf "$work/run" && cp -r "$src/example" "$work/run" && rm "$work/run/ti.dbf"
cat >"$work/run/alone.py" <<'PY'
import resource, subprocess, sys
p = subprocess.Popen([sys.argv[1]])
open("alone.pid", "w").write("%d\n" % p.pid)
rc = p.wait()
ru = resource.getrusage(resource.RUSAGE_CHILDREN)
open("rc.txt", "w").write("%d %.2f\n" % (rc, ru.ru_utime + ru.ru_stime))
PY
tm kill-session -t t 2>/dev/null
tm new-session -d -s t -x 80 -y 25 "cd $work/run && setsid python3 alone.py $q; exec sleep 600"
if poll 120 pane_has 'network.txt.'; then
  tm kill-server
  if poll 120 test -s "$work/run/rc.txt"; then
    read -r rc cpu <"$work/run/rc.txt"
    [ "$rc" = 2 ] || fail "$name: exit $rc, want 2 (Abort at the end of input)"
    awk -v c="$cpu" 'BEGIN { exit !(c < 15) }' || fail "$name: $cpu s of CPU"
  else
    fail "$name: the run did not end ($(ps -o pcpu= -p "$(cat "$work/run/alone.pid")")% CPU)"
  fi
else
  fail "$name: the dialogue did not appear"
fi

fails_summary
