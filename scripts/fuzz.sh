#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build for a bounded time, seeded with the test databases,
# after replaying the inputs that once made it fail (tests/damage/regressions/<target>).
#   scripts/fuzz.sh BUILD_FOLDER [SECONDS_PER_TARGET]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-20}
fixtures=${TABLEWRIGHT_FIXTURES:-$root/../shared/fixtures}
work=$(mktemp -d "${TMPDIR:-/tmp}/tw-fuzz-run-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build/fuzz/fuzz_seeds" "$fixtures" "$work/seeds"
declare -A max_len=([discovery]=200000 [long_value]=320000 [row]=8200)
# Seconds one input may take before it counts as a hang (inputs take milliseconds).
declare -A hang_after=([discovery]=10 [long_value]=10 [row]=10)
status=0
for name in discovery long_value row; do
  target="$build/fuzz/${name}_fuzz"
  regressions="$root/tests/damage/regressions/$name"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    echo "== $name: replaying $(ls "$regressions" | wc -l) regression inputs"
    "$target" -timeout="${hang_after[$name]}" -rss_limit_mb=4096 "$regressions"/* >"$work/$name-regressions.log" 2>&1 ||
      { tail -60 "$work/$name-regressions.log"; status=1; }
  fi
  mkdir -p "$work/corpus-$name" "$work/artifacts-$name"
  echo "== $name: fuzzing for ${seconds}s"
  if ! (cd "$work" && "$target" -max_total_time="$seconds" -max_len="${max_len[$name]}" -timeout="${hang_after[$name]}" \
          -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$work/artifacts-$name/" \
          "$work/corpus-$name" "$work/seeds/$name" >"$work/$name.log" 2>&1); then
    tail -60 "$work/$name.log"
    echo "fuzz target $name failed; the input is kept in $root/fuzz-failures/$name" >&2
    mkdir -p "$root/fuzz-failures/$name"
    cp "$work/artifacts-$name/"* "$root/fuzz-failures/$name/" 2>/dev/null || true
    status=1
  fi
  grep -E "^stat::number_of_executed_units|^Done [0-9]+ runs" "$work/$name.log" || true
done
exit $status
