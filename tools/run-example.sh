#!/usr/bin/env bash
# Builds quorvex, copies the bundled example to a fresh folder, runs it there
# without a terminal with the default answers, and lists what it wrote.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
bash "$root/tools/build.sh" "$root/build"
work=${1:-$(mktemp -d /tmp/quorvex-example.XXXXXX)}
mkdir -p "$work"
cp -r "$root/example/." "$work/"
cd "$work"
"$root/build/quorvex" </dev/null >run.log
echo "quorvex ran in $work (screen output in run.log); files written:"
ls -l "$work"
