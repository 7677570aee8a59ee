#!/usr/bin/env bash
# Runs stopped at random moments by SIGKILL, SIGINT and SIGTERM leave sound
# tables (tests/kill.py). The generated data set is M (2,000 places, 60,000
# addresses); the sanitizer build, several times slower, gets S.
# Usage: kill_test.sh QUORVEX_BINARY SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "${2:-$(dirname "$0")/..}")
preset=M
if grep -qa __asan_init "$bin"; then preset=S; fi
exec python3 "$src/tests/kill.py" --binary "$bin" --src "$src" --preset "${KILL_PRESET:-$preset}" \
  --rounds "${KILL_ROUNDS:-10}" --seed "${KILL_SEED:-1}"
