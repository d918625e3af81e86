#!/usr/bin/env bash
# The benchmark: builds Release in build-release/, writes the benchmark database once (cached in
# build-release/bench/), then runs the contenders in turn for several rounds and prints medians
# and the ratios between them. The machine is noisy, so only ratios measured side by side count.
#   bash bench/run.sh            (BENCH_ROUNDS=n for more or fewer rounds, default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh --bench
rounds=${BENCH_ROUNDS:-5}
jobs=${BENCH_JOBS:-$(nproc)}

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABLEWRIGHT_UI=OFF >/dev/null
# Only what the benchmark runs (the tests are not built here).
targets=(make_bench_db paging_bench tablewright_probe)
cmake --build build-release -j "$jobs" --target "${targets[@]}"
bin=build-release/bench
probe=build-release/tools/tablewright_probe
db=$bin/bench.mdb
[ -f "$db" ] || "$bin/make_bench_db" "$db"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TABLEWRIGHT_PROBE_HOME=$work/home
mkdir -p "$TABLEWRIGHT_PROBE_HOME"

# The tables without OLE columns (type 11), from the probe's own scan.
"$probe" scan "$db" >"$work/scan.json"
pages=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["pages"])' "$work/scan.json")
mapfile -t tables < <(python3 -c '
import json, sys
for t in json.load(open(sys.argv[1]))["tables"]:
    if not t["name"].startswith("ASys") and all(c["type"] != 11 for c in t["columns"]):
        print(t["name"])' "$work/scan.json")
TABLES=$(printf '%s\n' "${tables[@]}")

# The contenders, each run in its own shell under GNU time.
run_cat() { cat "$db" >/dev/null; }
run_scan() { "$probe" scan "$db" >/dev/null; }
run_csv() {
  local args=() t
  while IFS= read -r t; do args+=(--table "$t"); done <<<"$TABLES"
  rm -rf "$work/csv"
  "$probe" csv "$db" "$work/csv" "${args[@]}" >/dev/null
}
run_mdb() {
  local t
  rm -rf "$work/mdb"; mkdir "$work/mdb"
  while IFS= read -r t; do mdb-export "$db" "$t" >"$work/mdb/$t.csv"; done <<<"$TABLES"
}
export -f run_cat run_scan run_csv run_mdb
export db probe bin work TABLES

contenders=(cat scan csv mdb)
declare -A times rss
# One timed run: wall seconds (nanosecond clock) and peak RSS in KiB from GNU time.
measure() {
  local name=$1 start end
  start=$(date +%s%N)
  /usr/bin/time -v -o "$work/time.$name" bash -c "run_$name"
  end=$(date +%s%N)
  times[$name]+="$(( (end - start) / 1000 )) "
  rss[$name]+="$(awk -F': ' '/Maximum resident/ {print $2}' "$work/time.$name") "
}
cat "$db" >/dev/null  # the page cache holds the file for every contender
for ((r = 1; r <= rounds; r++)); do
  for c in "${contenders[@]}"; do measure "$c"; done
done

"$bin/paging_bench" "$db" Orders 200 >"$work/paging.txt"

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
declare -A med peak
for c in "${contenders[@]}"; do
  med[$c]=$(echo "${times[$c]}" | median)
  peak[$c]=$(echo "${rss[$c]}" | tr ' ' '\n' | grep -v '^$' | sort -n | tail -1)
done

echo
echo "file $db: $(( $(stat -c %s "$db") / 1048576 )) MiB, $pages pages; tables exported: ${tables[*]}"
echo "cores $(nproc); rounds $rounds"
printf '%-10s %12s %12s\n' contender median_s peak_MiB
for c in "${contenders[@]}"; do
  printf '%-10s %12.3f %12.1f\n' "$c" "$(echo "${med[$c]} / 1000000" | bc -l)" \
    "$(echo "${peak[$c]} / 1024" | bc -l)"
done
ratio() { printf '%s %.2f\n' "$1" "$(echo "$2 / $3" | bc -l)"; }
ratio "scan/cat" "${med[scan]}" "${med[cat]}"
ratio "csv/mdb-export" "${med[csv]}" "${med[mdb]}"
ratio "csv/cat" "${med[csv]}" "${med[cat]}"
grep -E '^page_' "$work/paging.txt"
printf 'scan_peak_MiB %.0f\n' "$(echo "${peak[scan]} / 1024" | bc -l)"
printf 'scan_peak_goal_MiB %.0f\n' "$(echo "64 + 40 * $pages / 1048576" | bc -l)"
printf 'csv_peak_MiB %.0f\n' "$(echo "${peak[csv]} / 1024" | bc -l)"
printf 'mdb-export_peak_MiB %.0f\n' "$(echo "${peak[mdb]} / 1024" | bc -l)"
