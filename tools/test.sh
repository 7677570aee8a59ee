#!/usr/bin/env bash
# The test command: setup, build, all tests; then the same tests in a build
# with the address and undefined-behaviour sanitizers; then short fuzz runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
bash "$root/tools/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j"$(nproc)")
bash "$root/tools/build.sh" "$root/build-asan" -DQUORVEX_SANITIZE=ON
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$(nproc)")
if [ -x "$root/tools/fuzz.sh" ]; then bash "$root/tools/fuzz.sh" short; fi
