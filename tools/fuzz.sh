#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build (fuzz/) side by side for a bounded
# time, each from a copy of its seed corpus so the tree is not written, and
# fails when any of them finds a crash or a broken invariant.
# Usage: tools/fuzz.sh BUILD_DIR [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=${2:-15}
runs="$build/runs"
rm -rf "$runs"

# Targets whose invariants must hold for an ordinary user too, whom
# permission bits stop: run as nobody when this script runs as root.
as_ordinary_user=(fuzz_ini_file)

targets=()
pids=()
for source in fuzz/fuzz_*.cpp; do
  target=$(basename "$source" .cpp)
  mkdir -p "$runs/$target/crashes"
  cp -r "fuzz/corpus/$target" "$runs/$target/corpus"
  runner=()
  if [ "$(id -u)" -eq 0 ] && [[ " ${as_ordinary_user[*]} " == *" $target "* ]]; then
    chown -R 65534:65534 "$runs/$target"
    runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  "${runner[@]}" "$build/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$runs/$target/crashes/" "$runs/$target/corpus" >"$runs/$target/log" 2>&1 &
  targets+=("$target")
  pids+=($!)
done

passed=0
failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  log="$runs/$target/log"
  if wait "${pids[$i]}"; then
    passed=$((passed + 1))
    echo "$target: ok, $(grep -o 'Done [0-9]* runs' "$log" | cut -d' ' -f2) runs in ${seconds} s," \
      "$(grep -o 'DONE *cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1 | tr -s ' ' | cut -d' ' -f2-)"
  else
    failed=$((failed + 1))
    echo "$target: FAILED, input in $runs/$target/crashes/, log $log"
    grep -A 30 -m 1 'ERROR\|invariant broken\|deadly signal' "$log" || tail -n 30 "$log"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
