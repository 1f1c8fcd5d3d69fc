#!/usr/bin/env bash
# drivetown --benchmark --headless: a short run prints every figure, exits 0 and appends one row
# per run to its CSV (a header first); a bad route file is a clear error with status 2.
set -u
game=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

for run in 1 2; do
  out=$("$game" --benchmark --headless --seconds 2 --prefs "$work/p.db" --benchmark-csv "$work/bench.csv" 2>&1); rc=$?
  [ "$rc" = 0 ] || fail "run $run: status $rc: $out"
  for field in "benchmark: open world" "frames " "median " "1% low " "worst " "physics share " "draw calls " "appended to "; do
    grep -qF -- "$field" <<<"$out" || fail "run $run: no '$field' in: $out"
  done
  # 2 s at the fixed 1/60 s frame: 120 measured frames (the warm-up is not counted).
  frames=$(awk '/^frames/ {print $2}' <<<"$out")
  [ "$frames" -ge 119 ] && [ "$frames" -le 121 ] || fail "run $run: $frames frames"
done
[ "$(wc -l < "$work/bench.csv")" = 3 ] || fail "the CSV has $(wc -l < "$work/bench.csv") lines, not a header and two rows"
head -n 1 "$work/bench.csv" | grep -q '^date,version,machine,mode,' || fail "the CSV's header: $(head -n 1 "$work/bench.csv")"
awk -F, 'NR > 1 && (NF != 14 || $4 != "headless") { bad = 1 } END { exit bad }' "$work/bench.csv" || fail "a CSV row is malformed"

mkdir -p "$work/content" && cp -r "$(dirname "$0")/../../content/." "$work/content/"
printf '{"route": [[0, 0]]}\n' > "$work/content/benchmark.json"
out=$(DRIVETOWN_CONTENT="$work/content" "$game" --benchmark --headless --seconds 1 --prefs "$work/p.db" 2>&1); rc=$?
[ "$rc" = 2 ] && grep -qF "benchmark.json: route must list at least two" <<<"$out" || fail "a bad route: $rc $out"

if [ "$fails" -eq 0 ]; then echo "benchmark: all checks passed"; fi
exit "$fails"
