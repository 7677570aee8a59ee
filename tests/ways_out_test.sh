#!/usr/bin/env bash
# Every way a run ends, without a terminal, on the example (with coocc.dbf).
# A way out that comes after the citation passes began marking ti.dbf must
# leave it as the normal end does, with no record marked; one that comes
# before must leave it byte for byte as it was. Every table must stay
# sound (tests/dbfcheck.py: dbfread reads all its records).
#
# The run is held in an error box while the way out is taken: vperc 100000
# makes geo.expected overflow (error 205) in the fractional pass, after its
# marks are set; a place at latitude 12345.5 overflows geo2.latit (205)
# long before. Keys come through a FIFO the test holds open.
#
# Every catchable signal whose default action ends the process ends the run
# as SIGTERM does; a crash signal (here sent from outside) clears the marks
# too, then ends the process as it would have: killed by that signal, or,
# in the sanitizer build, by the sanitizer's report for the ones its handler
# takes (SIGSEGV, SIGFPE), with exit code 1.
# Usage: ways_out_test.sh QUORVEX_BINARY SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
pids=()
on_exit() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
}
new_work ways-out
ulimit -c 0  # the crash cases leave no core files behind

fx() { python3 "$src/tests/fixture.py" "$@"; }
marks() { python3 "$src/tests/dbf_marks.py" marks "$1"; }
iy=$(printf 'iy%.0s' {1..200})

file_has() { grep -qF -- "$2" "$1" 2>/dev/null; }

# name|when (after or before marking)|way out|exit code|error code|stderr text|tables not checked
# (a crash's exit code is the shell's status for a death by its signal)
cases=(
  "Abort in the box|after|keys a|2|205|geo.expected|"
  "SIGINT in the box|after|signal INT|130||quorvex: interrupted|"
  "SIGTERM in the box|after|signal TERM|143||quorvex: interrupted|"
  "SIGHUP in the box|after|signal HUP|129||quorvex: interrupted|"
  "SIGQUIT in the box|after|signal QUIT|131||quorvex: interrupted|"
  "SIGUSR1 in the box|after|signal USR1|138||quorvex: interrupted|"
  "SIGUSR2 in the box|after|signal USR2|140||quorvex: interrupted|"
  "SIGALRM in the box|after|signal ALRM|142||quorvex: interrupted|"
  "SIGVTALRM in the box|after|signal VTALRM|154||quorvex: interrupted|"
  "SIGPROF in the box|after|signal PROF|155||quorvex: interrupted|"
  "SIGXCPU in the box|after|signal XCPU|152||quorvex: interrupted|"
  "SIGRTMIN+1 in the box|after|signal RTMIN+1|163||quorvex: interrupted|"
  "SIGSEGV sent in the box|after|crash SEGV|139|||"
  "SIGABRT sent in the box|after|crash ABRT|134|||"
  "SIGFPE sent in the box|after|crash FPE|136|||"
  "SIGILL sent in the box|after|crash ILL|132|||"
  "output pipe closed|after|pipe|141||output pipe was closed|"
  "table cut short|after|cut geo.dbf|2||cut short by another program|geo\.dbf"
  "Abort before marking|before|keys a|2|205|geo2.latit|"
  "SIGTERM before marking|before|signal TERM|143||quorvex: interrupted|"
  "SIGINT before marking|before|signal INT|130||quorvex: interrupted|"
  "SIGUSR1 before marking|before|signal USR1|138||quorvex: interrupted|"
  "SIGSEGV sent before marking|before|crash SEGV|139|||"
)

i=0
for c in "${cases[@]}"; do
  IFS='|' read -r name when way rc code text skip <<<"$c"
  i=$((i + 1))
  report=
  if [[ $way == crash* ]] && sanitizer_takes "$bin" "${way#crash }"; then
    rc=1 text="AddressSanitizer: ${way#crash }" report=yes
  fi
  dir=$work/case$i
  log=$dir.run
  cp -r "$src/example" "$dir"
  mkdir -p "$log"
  # Some records marked before the run: a complete run clears them, and a
  # way out before the marking must leave them.
  fx mark "$dir/ti.dbf" 1 2 5
  if [ "$when" = after ]; then
    fx mem "$dir/vsave.mem" v4=inv vperc=#100000
  else
    echo '12345.5,4.5,Somewhere' >>"$dir/geo.txt"
  fi
  cp "$dir/ti.dbf" "$log/ti.before"
  mkfifo "$log/keys" "$log/out"
  (cd "$dir" && exec env -u TERM "$bin" <"$log/keys" >"$log/out" 2>"$log/err.txt") &
  pid=$!
  pids+=("$pid")
  cat "$log/out" >"$log/out.txt" &
  reader=$!
  pids+=("$reader")
  exec 3>"$log/keys"
  # The signal cases before the marking stop the dialogue itself.
  if [ "$when" = after ] || [[ $way == keys* ]]; then
    printf '\r\r' >&3
    poll 120 file_has "$log/err.txt" "Error 205" || echo "no error box: $(cat "$log/err.txt")"
  else
    sig=${way#* }
    wait_for_handler "$pid" "$sig" || echo "no handler for $sig"
  fi
  case $way in
    keys*) printf '%s' "${way#keys }" >&3 ;;
    signal* | crash*) kill -"${way#* }" "$pid" ;;
    pipe) kill "$reader"; wait "$reader" 2>/dev/null || true; printf '%s' "$iy" >&3 ;;
    cut*) truncate -s 100 "$dir/${way#cut }"; printf '%s' "$iy" >&3 ;;
  esac
  exec 3>&-
  set +e
  wait "$pid" 2>/dev/null  # no word from the shell on a crash
  echo $? >"$log/rc"
  set -e
  kill "$reader" 2>/dev/null || true
  ti_problem=
  if [ "$when" = after ]; then
    left=$(marks "$dir/ti.dbf")
    [[ $left == *'*'* ]] && ti_problem="ti.dbf keeps marks: ${left:0:60}"
  elif ! cmp -s "$log/ti.before" "$dir/ti.dbf"; then
    ti_problem="ti.dbf changed although no mark was set yet"
  fi
  before=$failed
  expect "$name" "$dir" "$rc" "$code" "$text" "$skip" "$report"
  if [ -n "$ti_problem" ]; then
    echo "FAIL $name: $ti_problem"
    [ "$failed" = "$before" ] && failed=$((failed + 1))
  fi
done

summary ways_out
