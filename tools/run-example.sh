#!/usr/bin/env bash
# The first command of a new user: installs what the program needs, builds
# it (Release, without the tests), runs it on a copy of the bundled example
# with the default answers and lists the files it wrote. One line per step;
# the compiler's output only when a step fails.
# Usage: run-example.sh [FOLDER]   (default: a fresh folder under /tmp)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-release
log=$(mktemp /tmp/quorvex-build.XXXXXX.log)

# Runs a step with its output in the log; shows the log when it fails.
step() {
  local what=$1
  shift
  echo "quorvex: $what"
  if ! "$@" >"$log" 2>&1; then
    cat "$log"
    echo "quorvex: failed: $what (output above, also in $log)" >&2
    exit 1
  fi
}

step "installing the Debian packages the program needs, when missing" bash "$root/tools/setup.sh" program
step "configuring a Release build in $build" \
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BUILD_TESTS=OFF
step "compiling (under a minute)" cmake --build "$build" -j"$(nproc)" --target quorvex
rm -f "$log"

echo "quorvex: built $build/quorvex; 'cmake --install $build' makes it the command quorvex (/usr/local/bin)"

work=${1:-$(mktemp -d /tmp/quorvex-example.XXXXXX)}
mkdir -p "$work"
cp -r "$root/example/." "$work/"
echo "quorvex: running on a copy of example/ with the default answers (25 and 5)"
if ! (cd "$work" && "$build/quorvex" </dev/null >run.log); then
  echo "quorvex: the run on the example failed; its screen output is in $work/run.log" >&2
  exit 1
fi

echo
echo "Outputs written (the other files there are the inputs and work tables):"
for f in patents.txt ipatents.txt ztest.txt iztest.txt coocc.txt network.txt paj.txt; do
  if [ -f "$work/$f" ]; then printf '  %-13s %7s bytes\n' "$f" "$(wc -c <"$work/$f")"; fi
done
printf '  %-13s %7s bytes  (the screen output)\n' run.log "$(wc -c <"$work/run.log")"
echo "The outputs are in $work"
