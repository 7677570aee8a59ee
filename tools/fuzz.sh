#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz and runs every *_fuzz
# binary found there. "short" (default, for CI) gives each target about 20 s,
# "long" 10 min; FUZZ_SECONDS overrides both. Corpora grow in fuzz-corpus/,
# findings land in build-fuzz/findings/. Any finding fails the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-short}
case "$mode" in
  short) seconds=20 ;;
  long) seconds=600 ;;
  *) echo "usage: $0 [short|long]" >&2; exit 2 ;;
esac
seconds=${FUZZ_SECONDS:-$seconds}

build="$root/build-fuzz"
CXX=${FUZZ_CXX:-clang++} bash "$root/tools/build.sh" "$build" -DQUORVEX_FUZZ=ON

mapfile -t targets < <(find "$build" -maxdepth 1 -type f -name '*_fuzz' -perm -u+x | sort)
if ((${#targets[@]} == 0)); then
  echo "fuzz: no *_fuzz targets in $build" >&2
  exit 1
fi

failed=()
for bin in "${targets[@]}"; do
  name=$(basename "$bin")
  corpus="$root/fuzz-corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$corpus" "$findings"
  echo "fuzz: $name for ${seconds}s"
  if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" \
      >"$findings/log.txt" 2>&1; then
    echo "fuzz: $name found a problem; see $findings/log.txt" >&2
    tail -n 40 "$findings/log.txt" >&2
    failed+=("$name")
  else
    grep -E '^stat::number_of_executed_units|^Done' "$findings/log.txt" | sed "s/^/fuzz: $name: /" || true
  fi
done

if ((${#failed[@]})); then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} target(s) clean"
