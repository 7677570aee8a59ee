#!/usr/bin/env bash
# Two folders that share a table a run changes in place (ti.dbf, words.dbf,
# coocc.dbf), through a symlink or a hard link. While one run holds the
# shared file (waiting in its dialogue), a run in the other folder stops at
# once with exit code 2 and a line naming the table, changing nothing (the
# checksums of its folder, read through the link, so of the shared file
# too); the first then completes with a lone run's bytes. Runs started
# together either complete with a lone run's bytes or stop with that line.
# A run whose ti.dbf and words.dbf are one file is not refused by itself.
# Usage: shared_tables_test.sh QUORVEX_BINARY SOURCE_DIR
set -uo pipefail
q=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
held=
on_exit() { [ -n "$held" ] && kill -KILL "$held" 2>/dev/null; }
new_work shared

# view DIR: each file a run reads or writes in DIR, followed through links,
# with its checksum.
view() {
  (cd "$1" && for f in $(ls -A | LC_ALL=C sort); do
    [ -f "$f" ] && echo "$f $(sha256sum <"$f" | cut -c1-16)"
  done)
}

# pair FROM TABLE HOW: folders a and b, copies of FROM; b's TABLE is a's
# file, through a symlink or a hard link.
pair() {
  rm -rf "${work:?}/a" "$work/b"
  cp -r "$1" "$work/a" && cp -r "$1" "$work/b" || exit 1
  rm "$work/b/$2"
  case $3 in
    symlink) ln -s "../a/$2" "$work/b/$2" ;;
    hardlink) ln "$work/a/$2" "$work/b/$2" ;;
  esac
}

# locks PID INODE: true once PID holds a flock on the file with that inode.
locks() { grep -qE "FLOCK .* $1 [0-9a-f]+:[0-9a-f]+:$2 " /proc/locks; }

# A lone run's files.
cp -r "$src/example" "$work/lone"
(cd "$work/lone" && printf '\r\r' | "$q" >/dev/null 2>&1) || fail "lone run failed"
lone=$(view "$work/lone")

# 1. One run holds the shared file in its dialogue; the other is refused.
# The refused run as nobody reaches the shared file read-only: it cannot
# open it for writing, and is refused all the same.
# table | link | the folder whose run holds it (the other one is refused) | refused run as
cases=(
  "ti.dbf    |symlink  |a |"
  "ti.dbf    |symlink  |b |"
  "ti.dbf    |hardlink |a |"
  "words.dbf |symlink  |b |"
  "words.dbf |hardlink |a |"
  "coocc.dbf |symlink  |a |"
  "coocc.dbf |hardlink |b |"
  "ti.dbf    |symlink  |a |nobody"
)
bin=$q
for c in "${cases[@]}"; do
  IFS='|' read -r table how holder who <<<"$c"
  table=$(trim "$table"); how=$(trim "$how"); holder=$(trim "$holder"); who=$(trim "$who")
  other=a
  [ "$holder" = a ] && other=b
  name="$table by $how, held in $holder${who:+, $other run as $who}"
  runner=()
  if [ "$who" = nobody ]; then
    if ! can_be_nobody "$work"; then
      echo "skip $name: needs root and setpriv"
      continue
    fi
    runner=("${as_nobody[@]}")
  fi
  pair "$src/example" "$table" "$how"
  [ "$who" = nobody ] && chown -R nobody "$work/$other"
  rm -f "$work/keys" && mkfifo "$work/keys"
  (cd "$work/$holder" && exec "$q" <"$work/keys" >"$work/held.out" 2>"$work/held.err") &
  held=$!
  exec 3>"$work/keys"
  if ! poll 120 locks "$held" "$(stat -L -c %i "$work/a/$table")"; then
    fail "$name: the holding run took no lock on $table"
  fi
  before=$(view "$work/$other")
  (cd "$work/$other" && printf '\r\r' | "${runner[@]}" "$bin" >"$work/other.out" 2>"$work/other.err")
  rc=$?
  [ "$rc" = 2 ] || fail "$name: the refused run: exit $rc, want 2"
  [ "$(cat "$work/other.err")" = "quorvex: another quorvex is working on $table; stopped" ] ||
    fail "$name: the refused run's standard error: $(cat "$work/other.err")"
  [ -s "$work/other.out" ] && fail "$name: the refused run went on: $(head -3 "$work/other.out")"
  [ "$before" = "$(view "$work/$other")" ] || fail "$name: the refused run changed its folder or $table"
  printf '\r\r' >&3
  exec 3>&-
  wait "$held"
  rc=$?
  held=
  [ "$rc" = 0 ] || fail "$name: the holding run: exit $rc: $(cat "$work/held.err")"
  [ "$lone" = "$(view "$work/$holder")" ] ||
    fail "$name: the holding run's files differ from a lone run's: $(diff <(echo "$lone") <(view "$work/$holder") | head -4)"
  # Nothing is left locked: the refused run now completes alone.
  (cd "$work/$other" && printf '\r\r' | "$q" >/dev/null 2>"$work/other.err")
  rc=$?
  [ "$rc" = 0 ] || fail "$name: the refused run, alone afterwards: exit $rc: $(cat "$work/other.err")"
  [ "$lone" = "$(view "$work/$other")" ] || fail "$name: the refused run, alone afterwards: not a lone run's files"
done

# 2. Runs started together, on a set large enough for them to overlap:
# each completes with a lone run's files or stops with the line, its folder
# as it was.
python3 "$src/tools/make_dataset.py" --preset M "$work/set" >/dev/null || fail "no data set"
cp -r "$work/set" "$work/setlone"
(cd "$work/setlone" && printf '\r\r' | "$q" >/dev/null 2>&1) || fail "lone run on the set failed"
setlone=$(view "$work/setlone")
fresh=$(view "$work/set")
refused=0
for try in 1 2 3 4 5 6 7 8; do
  pair "$work/set" ti.dbf symlink
  for d in a b; do
    (cd "$work/$d" && printf '\r\r' | "$q" >/dev/null 2>"$work/$d.err"; echo $? >"$work/$d.rc") &
  done
  wait
  for d in a b; do
    rc=$(cat "$work/$d.rc")
    case $rc in
      0) [ "$setlone" = "$(view "$work/$d")" ] ||
           fail "together $try: $d ended 0 with files unlike a lone run's: $(diff <(echo "$setlone") <(view "$work/$d") | head -4)" ;;
      2) refused=$((refused + 1))
         grep -qx 'quorvex: another quorvex is working on ti.dbf; stopped' "$work/$d.err" ||
           fail "together $try: $d: $(cat "$work/$d.err")"
         [ "$fresh" = "$(view "$work/$d")" ] || fail "together $try: the refused $d changed its folder" ;;
      *) fail "together $try: $d: exit $rc: $(cat "$work/$d.err")" ;;
    esac
  done
done
echo "started together 8 times: $refused run(s) refused"

# 3. ti.dbf and words.dbf one file through a hard link: the run holds it
# once and goes on past its dialogue (the tables make no sense together; its
# error boxes are ignored).
copy_example "$work/one"
ln -f "$work/one/ti.dbf" "$work/one/words.dbf"
(cd "$work/one" && { printf '\r\r'; printf 'iy%.0s' {1..30000}; } | "$q" >"$work/one.out" 2>"$work/one.err")
rc=$?
grep -q 'another quorvex' "$work/one.err" && fail "one file under two names: refused: $(cat "$work/one.err")"
grep -q 'geo.txt' "$work/one.out" || fail "one file under two names: the run did not go on (exit $rc)"
[ "$rc" = 0 ] || fail "one file under two names: exit $rc: $(grep -m3 Error "$work/one.err")"

fails_summary
