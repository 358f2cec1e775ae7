#!/bin/sh
# Makes a test folder from a plan: each plan line becomes test N (the N-th
# test line), N/tesmara.in from gen or copied from a file, N/tesmara.ok from
# the solver, N/NAME its description. Every input must pass validate. The
# folder is made under a temporary name beside OUT_DIR and renamed only once
# every test is made, so a failed run leaves nothing behind.
set -eu

usage() {
    cat <<'USAGE'
usage: testset.sh BUILD_DIR OUT_DIR [PLAN]
Makes the test folder OUT_DIR (which must not exist yet) from PLAN, or from
the sample plan without one. Each line of a plan is one test:

  KIND SIDE SEED [options]   gen's arguments: the input gen writes
  file PATH                  a hand-written input, copied (PATH relative to
                             the plan's folder)

A # starts a comment, anywhere on a line; a comment after a test is its
description, written to N/NAME (otherwise the line itself is). Blank lines
are skipped. Each input must pass validate; the answer is the solver's.

exit status: 0 the folder is made, 1 a test cannot be made (the plan line is
named), 2 usage error or a program that is not built
USAGE
}

exit_bad_test=1
exit_usage=2
if [ "${1:-}" = --help ]; then usage; exit 0; fi
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "testset.sh: expected BUILD_DIR OUT_DIR [PLAN]" >&2
    echo "(testset.sh --help tells more)" >&2
    exit $exit_usage
fi
build=$(cd "$1" 2>/dev/null && pwd) || {
    echo "testset.sh: $1 is no build folder" >&2
    exit $exit_usage
}
out=$2
gen="$build/tools/gen"
validate="$build/tools/validate"
solver="$build/solver/solver"
for exe in "$gen" "$validate" "$solver"; do
    [ -x "$exe" ] || { echo "testset.sh: $exe is not built" >&2; exit $exit_usage; }
done
if [ -e "$out" ]; then
    echo "testset.sh: $out already exists; name a new folder" >&2
    exit $exit_usage
fi

sample_plan() {
    cat <<'PLAN'
# The sample test set. The checker records only the first digit of a test
# number, so a set of more than 9 tests has reports that mix them up.
uniform 1 1                               # one cell
checker 4 1                               # the 4 x 4 checkerboard
checker 128 1                             # every block splits to single cells
noise 16 7 --colours 2                    # random, two colours
noise 239 11 --colours 3                  # the largest side, random
quadtree 64 4 --split 60                  # blocks split at random
quadtree 239 5 --split 80 --colours 4     # odd sides at every level
blocks 100 9 --rects 12 --colours 5       # a few rectangles
blocks 239 13 --rects 40 --colours 6      # many rectangles, the largest side
PLAN
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tesmara-testset.XXXXXX")
parent=$(dirname "$out")
made=$(mktemp -d "$parent/.$(basename "$out").XXXXXX") || {
    echo "testset.sh: cannot make a folder in $parent" >&2
    rm -rf "$scratch"
    exit $exit_usage
}
trap 'rm -rf "$scratch" "$made"' EXIT

if [ $# -eq 3 ]; then
    plan=$3
    [ -f "$plan" ] && [ -r "$plan" ] || { echo "testset.sh: cannot read $plan" >&2; exit $exit_usage; }
    plan_dir=$(cd "$(dirname "$plan")" && pwd)
else
    plan="the sample plan"
    sample_plan > "$scratch/plan"
    set -- "$1" "$2" "$scratch/plan"
    plan_dir=$(pwd)
fi

# Stops the run at plan line $lineno with a message naming it.
fail() {
    echo "testset.sh: $plan:$lineno: $*" >&2
    exit $exit_bad_test
}

lineno=0
n=0
while IFS= read -r line || [ -n "$line" ]; do
    lineno=$((lineno + 1))
    line=$(printf '%s' "$line" | tr -d '\r')
    words=${line%%#*}
    note=
    case $line in *'#'*) note=$(printf '%s' "${line#*#}" | sed 's/^[[:space:]]*//; s/[[:space:]]*$//') ;; esac
    set -f
    # shellcheck disable=SC2086
    set -- $words
    set +f
    [ $# -gt 0 ] || continue
    n=$((n + 1))
    rm -f "$scratch/tesmara.in" "$scratch/tesmara.out"
    if [ "$1" = file ]; then
        [ $# -eq 2 ] || fail "expected 'file PATH', found '$*'"
        case $2 in /*) src=$2 ;; *) src="$plan_dir/$2" ;; esac
        cp "$src" "$scratch/tesmara.in" 2>"$scratch/err" || fail "cannot copy $2: $(sed 's/^cp: //' "$scratch/err")"
    else
        "$gen" "$@" > "$scratch/tesmara.in" 2>"$scratch/err" || fail "gen $*: $(head -n 1 "$scratch/err")"
    fi
    "$validate" - < "$scratch/tesmara.in" 2>"$scratch/err" ||
        fail "$* makes an invalid input: $(head -n 1 "$scratch/err" | sed 's/^standard input: //')"
    (cd "$scratch" && "$solver") || fail "the solver fails on the input of '$*'"
    answer=$(cat "$scratch/tesmara.out")
    mkdir "$made/$n"
    cp "$scratch/tesmara.in" "$made/$n/tesmara.in"
    printf '%s\r\n' "$answer" > "$made/$n/tesmara.ok"
    if [ -n "$note" ]; then printf '%s\n' "$note"; else printf '%s\n' "$*"; fi > "$made/$n/NAME"
    if [ "$1" = file ]; then what="$*"; else what="gen $*"; fi
    printf 'test %s: %s: answer %s, valid\n' "$n" "$what" "$answer"
done < "$3"

[ $n -gt 0 ] || { lineno=$((lineno + 1)); fail "the plan holds no test"; }
if [ -e "$out" ]; then
    echo "testset.sh: $out appeared meanwhile; the tests are not kept" >&2
    exit $exit_usage
fi
chmod "$(printf '%o' $((0777 & ~$(umask))))" "$made"
mv "$made" "$out"
trap 'rm -rf "$scratch"' EXIT
echo "testset.sh: $n tests in $out"
