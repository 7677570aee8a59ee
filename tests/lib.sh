# The script tests' shared pieces. Source it after setting src (the source
# tree) and, for run_quorvex, bin (the program).

# new_work NAME: a fresh folder in $work, open to runs as nobody, removed on
# exit with whatever a test made read-only in it. A script that has more to
# undo defines on_exit first; it runs before the removal.
new_work() {
  work=$(mktemp -d "/tmp/quorvex-$1.XXXXXX")
  chmod 755 "$work"
  trap 'if declare -F on_exit >/dev/null; then on_exit; fi; chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
}

# end_tmux SOCKET: stops a test's private tmux server and removes its
# socket, which tmux leaves behind in its folder.
end_tmux() {
  tmux -L "$1" kill-server 2>/dev/null
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$1"
}

# box_drawn TEXT SELECTED OTHER: the pane of session t (through the
# caller's tm) shows the whole error box with TEXT, as drawn for the pane's
# present size, and its button SELECTED in reverse video (tests/pane_box.py).
box_drawn() {
  tm capture-pane -p -e -t t | python3 "$src/tests/pane_box.py" \
    "$(tm display -p -t t '#{pane_width}x#{pane_height}')" "$@" >/dev/null
}

# resized SIZES TEXT SELECTED OTHER: makes the window of session t each of
# SIZES (WIDTHxHEIGHT) in turn and waits at each until the error box is
# drawn whole again; the last size is kept. Fails (with the pane) at the
# first size where it is not.
resized() {
  local size sizes=$1
  shift
  for size in $sizes; do
    tm resize-window -t t -x "${size%x*}" -y "${size#*x}" || return 1
    if ! poll 120 box_drawn "$@"; then
      echo "at $size: $(tm capture-pane -p -e -t t | python3 "$src/tests/pane_box.py" \
        "$(tm display -p -t t '#{pane_width}x#{pane_height}')" "$@")"
      tm capture-pane -p -t t
      return 1
    fi
  done
}

# The header line of every point file.
point_header="type,latitude,longitude,name,desc,color,n,width,end_track"

# copy_example DIR: a copy of the bundled example in DIR, open to nobody.
copy_example() { cp -r "$src/example" "$1" && chmod 755 "$1"; }

# fail TEXT: one failed check, counted in $fails; the script goes on.
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# fails_summary: the last words of a script that counts with fail; exits 1
# when a check failed.
fails_summary() {
  if [ "$fails" != 0 ]; then
    echo "$fails check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}

# poll SECONDS COMMAND...: runs the command every tenth of a second until it
# succeeds (0) or SECONDS have passed (1). Loaded sanitizer runs are slow:
# the deadlines are generous, and only a failing test waits them out.
poll() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# catches PID SIG: true once the process PID, no longer the shell's fork
# (which still has the shell's handlers), has a handler for SIG.
catches() {
  [ "$(readlink "/proc/$1/exe")" != "$(readlink "/proc/$$/exe")" ] || return 1
  local cgt
  cgt=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
  (( (16#${cgt:-0} >> ($(kill -l "$2") - 1)) & 1 ))
}

# wait_for_handler PID SIG: waits until the process catches SIG (by its
# name, TERM). A signal sent sooner would kill it unseen, or be lost in the
# shell's fork.
wait_for_handler() { poll 120 catches "$1" "$2"; }

# sanitizer_takes BINARY SIG: true when BINARY is the sanitizer build and
# the sanitizer's own handler takes the crash signal SIG (by its name, SEGV),
# as ASAN_OPTIONS and its defaults say. quorvex puts that handler back after
# clearing the marks: the run then ends with its report and exit code 1
# instead of dying by the signal.
sanitizer_takes() {
  grep -qa __asan_init "$1" || return 1
  local flag on
  case $2 in
    SEGV) flag=handle_segv on=1 ;;
    BUS) flag=handle_sigbus on=1 ;;
    FPE) flag=handle_sigfpe on=1 ;;
    ABRT) flag=handle_abort on=0 ;;
    ILL) flag=handle_sigill on=0 ;;
    TRAP) flag=handle_sigtrap on=0 ;;
    *) return 1 ;;
  esac
  [[ :${ASAN_OPTIONS:-}: =~ :$flag=([0-9]): ]] && on=${BASH_REMATCH[1]}
  [ "$on" != 0 ]
}

# dbf FILE 'NAME:T:LEN:DEC,...' 'v1|v2|...' ...: a table with these fields
# and records, written by tests/dbftable.py.
dbf() {
  python3 - "$src/tests" "$@" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import dbftable
path, spec, rows = sys.argv[2], sys.argv[3], sys.argv[4:]
fields = [(n, t, int(l), int(d)) for n, t, l, d in (f.split(":") for f in spec.split(","))]
dbftable.write(path, fields, [r.split("|") for r in rows])
PY
}

# dbf_column FILE NAME: the raw texts of one field, one record per line.
dbf_column() {
  python3 - "$src/tests" "$@" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import dbftable
for v in dbftable.column(sys.argv[2], sys.argv[3]):
    print(v)
PY
}

# The error-box runs of failures_test.sh and readonly_test.sh: quorvex in a
# case folder without a terminal, and how it ended.

checked=0
failed=0

# run_quorvex DIR [RUNNER...]: the keys are $keys, by default Enter, Enter,
# then end of input, so every error box ends in Abort. Leaves out.txt,
# err.txt and rc in DIR.run/ beside DIR.
run_quorvex() {
  local dir=$1; shift
  local log=$dir.run
  mkdir -p "$log"
  set +e
  (cd "$dir" && printf '%s' "${keys-$'\r\r'}" | env -u TERM timeout -k 10 300 "$@" "$bin" >"$log/out.txt" 2>"$log/err.txt")
  echo $? >"$log/rc"
  set -e
}

# can_be_nobody WORK: true when runs as nobody are possible (root with
# setpriv); then copies the program where nobody can run it, sets bin to the
# copy and as_nobody to the command prefix.
as_nobody=()
can_be_nobody() {
  [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1 || return 1
  if ((${#as_nobody[@]} == 0)); then
    mkdir -p "$1/bin"
    chmod 755 "$1" "$1/bin"
    cp "$bin" "$1/bin/quorvex"
    chmod 755 "$1/bin/quorvex"
    bin=$1/bin/quorvex
    as_nobody=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  fi
}

# set_up DIR SETUP: runs the shell text SETUP in DIR. A setup that begins
# with "nobody" is for a run as nobody in a folder nobody owns: runner is
# then the command prefix; set_up fails when such runs are not possible.
runner=()
set_up() {
  local dir=$1 setup=$2
  runner=()
  if [[ $setup == nobody* ]]; then
    can_be_nobody "$work" || return 1
    chown -R nobody "$dir"
    runner=("${as_nobody[@]}")
  fi
  nobody() { :; }
  (cd "$dir" && eval "$setup")
}

# trim TEXT: without leading and trailing blanks (the cells of case tables).
trim() { local s=$1; s=${s#"${s%%[![:space:]]*}"}; echo "${s%"${s##*[![:space:]]}"}"; }

problems=()
problem() { problems+=("$1"); }

# expect NAME DIR RC CODE TEXT [SKIP_TABLES [REPORT]]: the run ended with RC;
# when CODE is given, standard error holds "Error CODE" and TEXT; no
# sanitizer report, or one when REPORT is set (a crash the sanitizer's
# handler takes); the tables in DIR other than SKIP_TABLES (a regex) pass
# dbfcheck.
expect() {
  local name=$1 dir=$2 want_rc=$3 code=$4 text=$5 skip=${6:-} report=${7:-}
  local log=$dir.run
  local rc; rc=$(cat "$log/rc")
  checked=$((checked + 1))
  problems=()
  if [ "$rc" != "$want_rc" ]; then
    problem "exit code $rc, expected $want_rc"
  fi
  if [ -n "$code" ] && ! grep -q "Error $code\b" "$log/err.txt"; then
    problem "no \"Error $code\" on standard error"
  fi
  if [ -n "$text" ] && ! grep -qF -- "$text" "$log/err.txt"; then
    problem "standard error does not name $text"
  fi
  if grep -qE 'ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|runtime error:' "$log/err.txt"; then
    [ -n "$report" ] || problem "sanitizer report"
  elif [ -n "$report" ]; then
    problem "no sanitizer report"
  fi
  local tables=()
  for t in "$dir"/*.dbf; do
    [ -f "$t" ] || continue
    if [ -n "$skip" ] && [[ $(basename "$t") =~ ^($skip)$ ]]; then continue; fi
    tables+=("$t")
  done
  if ((${#tables[@]})) && ! python3 "$src/tests/dbfcheck.py" "${tables[@]}" >"$log/dbfcheck.txt"; then
    problem "tables left unsound: $(grep FAIL "$log/dbfcheck.txt" | tr '\n' ' ')"
  fi
  if ((${#problems[@]} == 0)); then
    echo "ok   $name: exit $rc${code:+, $(grep -m1 -o "Error $code.*" "$log/err.txt")}"
  else
    failed=$((failed + 1))
    echo "FAIL $name"
    printf '    %s\n' "${problems[@]}"
    tail -5 "$log/err.txt" | sed 's/^/    stderr: /'
  fi
}

summary() {
  echo "$1: $((checked - failed)) passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# checksums DIR: one line per file, symlink and directory in DIR (not below
# it), with its content's hash or the symlink's target, in name order.
checksums() {
  (cd "$1" && for f in $(ls -A | LC_ALL=C sort); do
    if [ -L "$f" ]; then echo "$f -> $(readlink "$f")"
    elif [ -d "$f" ]; then echo "$f/"
    elif [ ! -f "$f" ]; then echo "$f $(stat -c %F "$f")"  # a FIFO is not read
    else echo "$f $(sha256sum <"$f" | cut -c1-16)"; fi
  done)
}

# check NAME CONDITION...: counts one check; FAIL when the command fails.
check() {
  local name=$1; shift
  checked=$((checked + 1))
  if "$@"; then
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name"
  fi
}
