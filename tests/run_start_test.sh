#!/usr/bin/env bash
# How a run starts: arguments, closed standard descriptors, a second run in
# the same folder, scripted answers with CR LF line ends and a terminal type
# that cannot be used. Where a run must not touch the folder, its checksums
# before and after are compared.
# Usage: run_start_test.sh QUORVEX_BINARY SOURCE_DIR
set -uo pipefail
q=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
first=
on_exit() { [ -n "$first" ] && kill -KILL "$first" 2>/dev/null; }
new_work start

# A fresh copy of the example in $work/$1; the shell moves there.
fresh() { rm -rf "${work:?}/$1" && cp -r "$src/example" "$work/$1" && cd "$work/$1" || exit 1; }
# Every file of the folder with its checksum, logs of the test aside.
sums() { find . -type f ! -name '*.log' ! -name keys -print0 | sort -z | xargs -0 sha1sum; }
sanitizer() { grep -qE 'ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|runtime error:' "$@"; }

# 1. Arguments: -h and --help print the usage on stdout (exit 0), anything
#    else prints it on stderr (exit 2); the folder is not touched.
for args in "-h" "--help" "--bogus" "x" "-h more"; do
  fresh args
  before=$(sums)
  # shellcheck disable=SC2086
  "$q" $args </dev/null >out.log 2>err.log
  rc=$?
  [ "$before" = "$(sums)" ] || fail "'$args': the folder changed"
  case $args in
    -h | --help)
      [ "$rc" = 0 ] || fail "'$args': exit $rc, want 0"
      grep -q '^usage: quorvex' out.log || fail "'$args': no usage on stdout"
      [ -s err.log ] && fail "'$args': stderr: $(cat err.log)" ;;
    *)
      [ "$rc" = 2 ] || fail "'$args': exit $rc, want 2"
      grep -q '^usage: quorvex' err.log || fail "'$args': no usage on stderr"
      [ -s out.log ] && fail "'$args': stdout: $(cat out.log)" ;;
  esac
done

# 2. Closed standard descriptors are opened on /dev/null first: the error
#    box (here for the missing ti.dbf) never lands in a table.
for closed in "2>&-" "1>&- 2>&-" "0<&- 1>&-"; do
  fresh closed
  rm ti.dbf
  eval "\"\$q\" $closed" </dev/null >/dev/null 2>/dev/null
  rc=$?
  # No keys come: the defaults, then Abort at the missing ti.dbf.
  [ "$rc" = 2 ] || fail "$closed: exit $rc, want 2"
  grep -l 'Error 101\|Abort' ./*.dbf ./*.txt 2>/dev/null | grep -v geo.txt && fail "$closed: the error box was written into a file"
  python3 "$src/tests/dbfcheck.py" ./*.dbf >check.log || fail "$closed: tables unsound: $(grep FAIL check.log)"
done

# 3. One run per folder: a second run while the first waits in its dialogue
#    stops at once, touching nothing; the first then completes with the same
#    bytes as a lone run.
fresh lone
printf '\r\r' | "$q" >/dev/null 2>&1 || fail "lone run failed"
lone=$(sums)
fresh twice
mkfifo keys
"$q" <keys >first.log 2>&1 &
first=$!
exec 3>keys
poll 120 grep -q "FLOCK .* $first " /proc/locks || fail "the first run took no lock"
before=$(sums)
printf '\r\r' | "$q" >second.log 2>&1
rc=$?
[ "$rc" = 2 ] || fail "second run: exit $rc, want 2"
grep -q 'another quorvex is working in this folder' second.log || fail "second run: $(cat second.log)"
[ "$before" = "$(sums)" ] || fail "second run: the folder changed"
printf '\r\r' >&3
exec 3>&-
wait "$first"
rc=$?
first=
[ "$rc" = 0 ] || fail "first run: exit $rc"
rm keys
[ "$lone" = "$(sums)" ] || fail "the first run's files differ from a lone run's: $(diff <(echo "$lone") <(sums) | head -5)"

# 4. Scripted answers with CR LF line ends: one Enter per line, as CR alone.
fresh cr
printf '10\r3\r' | "$q" >/dev/null 2>&1
cr=$(sums)
fresh crlf
printf '10\r\n3\r\n' | "$q" >/dev/null 2>&1
[ "$cr" = "$(sums)" ] || fail "CR LF answers give other files than CR answers"
fresh defaults
printf '\r\r' | "$q" >/dev/null 2>&1
defaults=$(sums)
[ "$cr" = "$defaults" ] && fail "the answers 10 and 3 made no difference"

# 5. A terminal whose type cannot be used: a one-line notice, then the run
#    goes on without the screen (and, in the sanitizer build, without a leak
#    report from the curses library).
if command -v script >/dev/null; then
  fresh term
  printf '\r\r' | TERM=quorvex-unknown script -qec "$q" /dev/null >out.log 2>&1
  rc=$?
  [ "$rc" = 0 ] || fail "unknown TERM: exit $rc: $(tail -3 out.log)"
  grep -q 'cannot use the terminal (TERM=quorvex-unknown)' out.log || fail "unknown TERM: no notice"
  sanitizer out.log && fail "unknown TERM: sanitizer report"
  [ "$defaults" = "$(sums)" ] || fail "unknown TERM: other files than a run without a terminal"
else
  echo "skip unknown TERM: script(1) is not installed"
fi

fails_summary
