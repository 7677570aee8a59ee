#!/usr/bin/env bash
# Runs stopped at random moments by SIGKILL, SIGINT and SIGTERM leave sound
# tables (tests/kill.py): on the generated set M (2,000 places, 60,000
# addresses), and on the example set, whose coocc.dbf brings in the
# co-occurrence, network and Pajek phases.
# Usage: kill_test.sh QUORVEX_BINARY SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
status=0
python3 "$src/tests/kill.py" --binary "$bin" --src "$src" --preset "${KILL_PRESET:-M}" \
  --rounds "${KILL_ROUNDS:-10}" --seed "${KILL_SEED:-1}" || status=1
python3 "$src/tests/kill.py" --binary "$bin" --src "$src" --preset example \
  --rounds "${KILL_ROUNDS:-10}" --seed "${KILL_SEED:-1}" || status=1
exit $status
