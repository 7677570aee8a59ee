#!/usr/bin/env bash
# A short chaos run (tools/chaos.py) with a fixed seed, two rounds of every
# kind of damage, then rounds of other seeds that once failed: inv.dbf with a
# flipped byte that made its nr a type G (memo) field, whose copy temp2.dbf
# readers then refused. ctest runs it with the binary of the build it belongs
# to, so the sanitizer build checks itself. Longer runs: docs/hardening.md.
# Usage: chaos_test.sh QUORVEX_BINARY SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
python3 "$src/tools/chaos.py" --binary "$bin" --rounds "${CHAOS_ROUNDS:-24}" \
  --seed "${CHAOS_SEED:-1}" --jobs 2 --timeout 120
python3 "$src/tools/chaos.py" --binary "$bin" --seed 4242 --only 528 --timeout 120
