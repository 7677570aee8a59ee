#!/usr/bin/env bash
# The README's Quick start and Install blocks, run as they stand there, in a
# copy of the source tree (so that build-release/ and the installed program
# land in this test's folder): `bash tools/run-example.sh` must build the
# program, run it on the example and name a folder holding every output;
# the Install block then installs the program, under DESTDIR, and the
# installed quorvex works; `--prefix DIR` as the README says. The Quick
# start's other command, `bash tools/test.sh`, is what CI runs (.ci/run).
# Usage: quick_start_test.sh QUORVEX_BINARY SOURCE_DIR (the binary is not used)
set -euo pipefail
src=$(realpath "${2:-$(dirname "$0")/..}")
# shellcheck source=tests/lib.sh
source "$src/tests/lib.sh"
new_work quickstart
on_exit() { if [ -n "${example_out:-}" ] && [[ $example_out == /tmp/quorvex-example.* ]]; then rm -rf "$example_out"; fi; }

block() { python3 "$src/tests/readme_blocks.py" "$src/README.md" show "$1"; }
tree=$work/tree
mkdir "$tree"
for f in CMakeLists.txt app platform tests tools example .ci .clang-format; do
  if [ -e "$src/$f" ]; then cp -r "$src/$f" "$tree/"; fi
done

mapfile -t quick < <(block quick-start | sed 's/ *#.*//' | grep -v '^$')
check "the Quick start is two commands" [ "${#quick[@]}" = 2 ]
check "its second, ${quick[1]:-}, is what CI runs" grep -qxF -- "${quick[1]:-none}" "$src/.ci/run"

echo "running: ${quick[0]}"
set +e
(cd "$tree" && bash -c "${quick[0]}") >"$work/quick.out" 2>&1
rc=$?
set -e
check "${quick[0]} ends with exit code 0" [ "$rc" = 0 ]
example_out=$(sed -n 's/^The outputs are in //p' "$work/quick.out")
listed_and_there() {
  local f
  [ -n "$example_out" ] && [ -d "$example_out" ] || return 1
  for f in patents.txt ipatents.txt ztest.txt iztest.txt coocc.txt network.txt paj.txt run.log; do
    grep -q "^  $f " "$work/quick.out" && [ -s "$example_out/$f" ] || { echo "missing: $f"; return 1; }
  done
}
check "it lists every output and leaves them in the folder it names" listed_and_there
same_as_built() { cmp -s "$example_out/ztest.txt" "$1/ztest.txt"; }
if [ "$rc" != 0 ]; then cat "$work/quick.out"; fi

mapfile -t install < <(block install | grep -v '^$')
check "Install is one command" [ "${#install[@]}" = 1 ]
(cd "$tree" && DESTDIR=$work/dest bash -c "${install[0]}") >/dev/null
check "${install[0]} installs quorvex to /usr/local/bin (under DESTDIR)" \
  eval '"$work/dest/usr/local/bin/quorvex" --help | grep -q "^usage: quorvex"'
(cd "$tree" && bash -c "${install[0]} --prefix $work/prefix") >/dev/null
check "with --prefix DIR it goes to DIR/bin" eval '"$work/prefix/bin/quorvex" -h | grep -q "^usage: quorvex"'
copy_example "$work/again"
(cd "$work/again" && "$work/prefix/bin/quorvex" </dev/null >run.log)
check "the installed program writes what run-example.sh's run wrote" same_as_built "$work/again"

summary "quick_start_test"
