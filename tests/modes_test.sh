#!/usr/bin/env bash
# A file the run writes whole keeps the access of the file it replaces: its
# permission bits and, where the system allows, its group; a new file gets
# 0666 less the umask. On a copy of the example, after a first run, some
# outputs are made private, read-only or given to a group, and the run is
# made again: the access must be kept, the bytes equal a plain second run's,
# the exit code 0. As nobody (root with setpriv), who cannot give a file
# root's group or users: the group bits may then do only what others may,
# tables kept read-only and files kept unreadable still let the run change
# and read back its own files, and the run completes.
# Usage: modes_test.sh QUORVEX_BINARY SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
new_work modes

# access FILE: its bits, owner and group ("640 root:users").
access() { stat -c '%a %U:%G' "$1"; }

# has DIR FILE ACCESS: FILE in DIR has ACCESS.
has() {
  local got; got=$(access "$1/$2")
  [ "$got" == "$3" ] || { echo "    $2: $got, expected $3"; return 1; }
}

# same_as DIR REF: DIR holds the files REF holds and no others, each with
# the same bytes (tables after the date in their header).
same_as() {
  local f n bad=0
  [ "$(ls -A "$1")" == "$(ls -A "$2")" ] || { echo "    files: $(ls -A "$1" | tr '\n' ' ')"; bad=1; }
  for f in "$2"/*; do
    n=$(basename "$f")
    case $n in
      *.dbf) cmp -s <(tail -c +5 "$f") <(tail -c +5 "$1/$n") ;;
      *) cmp -s "$f" "$1/$n" ;;
    esac || { echo "    $n differs from a plain run's"; bad=1; }
  done
  return $bad
}

me=$(id -un)
my_group=$(id -gn)
# A group the runner may give a file: as root any (users, else nobody's);
# otherwise another of its own groups, if it has one.
if [ "$(id -u)" -ne 0 ]; then
  group=$(id -Gn | tr ' ' '\n' | grep -vx "$my_group" | head -1 || true)
elif getent group users >/dev/null; then
  group=users
else
  group=$(id -gn nobody)
fi

# --- a plain second run --------------------------------------------------------
ref=$work/ref
copy_example "$ref"
run_quorvex "$ref"
expect "plain first run" "$ref" 0 "" ""
run_quorvex "$ref"
expect "plain second run" "$ref" 0 "" ""
outputs=()
for f in "$ref"/*; do
  [ -e "$src/example/${f##*/}" ] || outputs+=("${f##*/}")
done

# --- the runner's own files ---------------------------------------------------
dir=$work/kept
copy_example "$dir"
run_quorvex "$dir"
expect "first run" "$dir" 0 "" ""
(
  cd "$dir"
  chmod 600 patents.txt temp.txt geo2.txt temp.dbf
  chmod 444 ztest.txt
  chmod 640 geo.dbf temp2.dbf
  if [ -n "$group" ]; then chgrp "$group" geo.dbf temp2.dbf; fi
)
run_quorvex "$dir"
expect "rerun with private, read-only and group files" "$dir" 0 "" ""
check "patents.txt kept private" has "$dir" patents.txt "600 $me:$my_group"
check "ztest.txt kept read-only" has "$dir" ztest.txt "444 $me:$my_group"
# The run erases these before it makes them anew.
erased_kept() {
  local n bad=0
  for n in temp.txt geo2.txt temp.dbf; do has "$dir" "$n" "600 $me:$my_group" || bad=1; done
  return $bad
}
check "temp.txt, geo2.txt and temp.dbf, erased and made anew, kept private" erased_kept
if [ -n "$group" ]; then
  check "geo.dbf kept 0640 in group $group" has "$dir" geo.dbf "640 $me:$group"
  check "temp2.dbf, erased and made anew, kept 0640 in group $group" has "$dir" temp2.dbf "640 $me:$group"
else
  echo "modes: the runner has no other group; the tables' group is not tried"
  check "geo.dbf kept 0640" has "$dir" geo.dbf "640 $me:$my_group"
  check "temp2.dbf, erased and made anew, kept 0640" has "$dir" temp2.dbf "640 $me:$my_group"
fi
check "the other outputs as a new file's" has "$dir" iztest.txt "644 $me:$my_group"
check "the bytes of a plain second run" same_as "$dir" "$ref"

# --- new files under the umask -------------------------------------------------
for mask in 022 027; do
  dir=$work/umask$mask
  copy_example "$dir"
  (umask "$mask" && run_quorvex "$dir")
  expect "first run, umask $mask" "$dir" 0 "" ""
  want=$(printf '%o' $((0666 & ~8#$mask)))
  new_files() {
    local n bad=0
    ((${#outputs[@]} > 0)) || { echo "    the run made no file"; return 1; }
    for n in "${outputs[@]}"; do has "$dir" "$n" "$want $me:$my_group" || bad=1; done
    return $bad
  }
  check "every file made, umask $mask: $want" new_files
  check "inputs changed in place keep their bits, umask $mask" has "$dir" ti.dbf "644 $me:$my_group"
done

# --- as nobody ---------------------------------------------------------------
if can_be_nobody "$work"; then
  nogroup=$(id -gn nobody)
  # A group nobody is not in.
  foreign=root
  if getent group users >/dev/null && ! id -Gn nobody | grep -qw users; then foreign=users; fi
  dir=$work/nobody
  copy_example "$dir"
  chown -R "nobody:$nogroup" "$dir"
  run_quorvex "$dir" "${as_nobody[@]}"
  expect "nobody: first run" "$dir" 0 "" ""
  (
    cd "$dir"
    chmod 600 patents.txt
    chmod 444 ztest.txt
    chgrp "$foreign" geo.dbf ipatents.txt
    chmod 640 geo.dbf
    chmod 664 ipatents.txt
    # Tables the run changes after making them, and files it reads back.
    chmod 444 geo2.dbf temp.dbf temp2.dbf
    chmod 000 temp.txt
    chmod 200 geo2.txt
  )
  run_quorvex "$dir" "${as_nobody[@]}"
  expect "nobody: rerun with files it cannot give their group" "$dir" 0 "" ""
  check "nobody: patents.txt kept private" has "$dir" patents.txt "600 nobody:$nogroup"
  check "nobody: ztest.txt kept read-only" has "$dir" ztest.txt "444 nobody:$nogroup"
  check "nobody: geo.dbf of $foreign 0640, no read for $nogroup" has "$dir" geo.dbf "600 nobody:$nogroup"
  check "nobody: ipatents.txt of $foreign 0664, no write for $nogroup" has "$dir" ipatents.txt "644 nobody:$nogroup"
  read_only_tables() {
    local t bad=0
    for t in geo2.dbf temp.dbf temp2.dbf; do has "$dir" "$t" "644 nobody:$nogroup" || bad=1; done
    return $bad
  }
  check "nobody: read-only tables get write for their owner" read_only_tables
  check "nobody: unreadable temp.txt readable by its owner" has "$dir" temp.txt "400 nobody:$nogroup"
  check "nobody: write-only geo2.txt readable by its owner" has "$dir" geo2.txt "600 nobody:$nogroup"
  check "nobody: the bytes of a plain second run" same_as "$dir" "$ref"

  # Root in nobody's own folder: nobody's files stay nobody's; a file made
  # new is root's.
  rm "$dir/network.txt"
  run_quorvex "$dir"
  expect "root in nobody's folder" "$dir" 0 "" ""
  check "root in nobody's folder: patents.txt still nobody's" has "$dir" patents.txt "600 nobody:$nogroup"
  check "root in nobody's folder: a new network.txt is root's" has "$dir" network.txt "644 root:root"
  check "root in nobody's folder: the bytes of a plain second run" same_as "$dir" "$ref"
else
  echo "modes: not root or no setpriv; the runs as nobody are skipped"
fi

summary modes
