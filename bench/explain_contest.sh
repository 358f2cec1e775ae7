#!/usr/bin/env bash
# How long grade --explain takes on a 100 x 50 contest: 100 submissions (the
# planted-fault fixtures, a few programs copied many times) over 50 tests
# (the examples 1 to 6 and 44 generated ones, sides 1 to 239), graded
# without and with --explain, each RUNS times; prints the median wall
# clock of each, the median of what grade says explaining took, and the
# explained submissions' seconds from the JSON of the last run. KEEP=1
# keeps the contest's folder.
#
#   bench/explain_contest.sh [build-dir] [runs]   (default: build, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
faulty=$build/tests/fixtures/faulty
work=$(mktemp -d "${TMPDIR:-/tmp}/explain-contest.XXXXXX")
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

# 40 right programs, 12 of each of five faults.
mkdir -p "$work/subs/accepted" "$work/subs/wrong_answer" "$work/subs/run_time_error"
for i in $(seq -w 40); do cp "$faulty/correct" "$work/subs/accepted/correct$i"; done
for i in $(seq -w 12); do
  for p in odd_side signed_clamp last_column side_3_mod_4; do
    cp "$faulty/$p" "$work/subs/wrong_answer/$p$i"
  done
  cp "$faulty/no_file_colour" "$work/subs/wrong_answer/no_file_colour$i"
done

# Tests 1 to 6 from the examples (the seventh writes hexadecimal, which the
# fixtures do not read), 7 to 50 generated.
mkdir -p "$work/tests"
for k in 1 2 3 4 5 6; do cp -r examples/$k "$work/tests/$k"; done
kinds=(noise blocks quadtree checker)
for k in $(seq 7 50); do
  side=$(( (k - 7) * 238 / 43 + 1 ))
  kind=${kinds[$(( k % 4 ))]}
  args=("$kind" "$side" "$k")
  [ "$kind" = checker ] || args+=(--colours $(( k % 3 == 0 ? 2 : 200 )))
  mkdir "$work/tests/$k"
  "$build/tools/gen" "${args[@]}" > "$work/tests/$k/tesmara.in"
  (cd "$work/tests/$k" && "$build/solver/solver" && mv tesmara.out tesmara.ok)
done

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
# One grade run: its wall clock and the seconds grade says explaining took.
timed() {
  local t0 t1
  rm -rf "$work/r"
  t0=$(date +%s.%N)
  "$build/tools/grade" --submissions "$work/subs" "$work/tests" --reports "$work/r" \
    --json "$work/r.json" "$@" > /dev/null 2> "$work/err" || true
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", b - a }'
}
plain=$(for _ in $(seq "$runs"); do timed --no-explain; done | median)
: > "$work/explaining"
explained=$(for _ in $(seq "$runs"); do
  timed --explain
  sed -n 's/^grade: .* explained in \([0-9.]*\) s$/\1/p' "$work/err" >> "$work/explaining"
done | median)
echo "grade, 100 submissions x 50 tests: $plain s without --explain, $explained s with it;" \
  "explaining $(median < "$work/explaining") s (medians of $runs)"
grep '^grade: .* explained in' "$work/err"
grep -o '"explained": {[^}]*}' "$work/r.json" |
  sed 's/.*"trials": \([0-9]*\), "seconds": \([0-9.]*\).*/\1 \2/' |
  awk '{ n++; t += $1; s += $2; if ($2 > m) m = $2 } END {
    printf "each: %.2f s on average, %.2f s the longest; %d trials in all\n", s / n, m, t }'
