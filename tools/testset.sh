#!/bin/sh
# Makes a test directory: for each line "KIND SIDE SEED [options]" of PLAN
# (blank lines and lines starting with # skipped), test N (the N-th such
# line) gets N/tesmara.in from gen and N/tesmara.ok from the solver.
# Usage: testset.sh BUILD_DIR OUT_DIR [PLAN]; without PLAN, the sample plan
# below. OUT_DIR must not exist yet.
set -eu
usage() { echo "usage: testset.sh BUILD_DIR OUT_DIR [PLAN]" >&2; exit 2; }
[ $# -ge 2 ] && [ $# -le 3 ] || usage
build=$(cd "$1" && pwd) || usage
out=$2
gen="$build/tools/gen"
solver="$build/solver/solver"
for exe in "$gen" "$solver"; do
    [ -x "$exe" ] || { echo "testset.sh: $exe is not built" >&2; exit 2; }
done
if [ -e "$out" ]; then
    echo "testset.sh: $out already exists; name a new folder" >&2
    exit 2
fi

sample_plan() {
    cat <<'PLAN'
# The sample test set. The checker records only the first digit of a test
# number, so a set of more than 9 tests has reports that mix them up.
uniform 1 1
checker 4 1
checker 128 1
noise 16 7 --colours 2
noise 239 11 --colours 3
quadtree 64 4 --split 60
quadtree 239 5 --split 80 --colours 4
blocks 100 9 --rects 12 --colours 5
blocks 239 13 --rects 40 --colours 6
PLAN
}

plan=$(if [ $# -eq 3 ]; then cat "$3"; else sample_plan; fi)
mkdir -p "$out"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tesmara-testset.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

n=0
printf '%s\n' "$plan" | while IFS= read -r line; do
    case $line in ''|'#'*) continue ;; esac
    n=$((n + 1))
    rm -f "$scratch"/*
    # The plan's words are gen's arguments. A test's folder is made only
    # once its input and answer are.
    # shellcheck disable=SC2086
    "$gen" $line > "$scratch/tesmara.in"
    (cd "$scratch" && "$solver")
    mkdir "$out/$n"
    cp "$scratch/tesmara.in" "$out/$n/tesmara.in"
    { cat "$scratch/tesmara.out"; printf '\r\n'; } > "$out/$n/tesmara.ok"
    printf 'test %s: gen %s: answer %s\n' "$n" "$line" "$(cat "$scratch/tesmara.out")"
done
