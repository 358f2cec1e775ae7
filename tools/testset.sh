#!/bin/sh
# Makes a test folder from a plan, read whole by testplan first: each plan
# line becomes test N (the N-th test line), N/tesmara.in from gen or copied from a file, N/tesmara.ok from
# the solver, N/NAME its description. Every input must pass validate. The
# folder is made under a temporary name beside OUT_DIR and renamed only once
# every test is made, so a failed run leaves nothing behind. Usage: see
# usage() below, or testset.sh --help.
set -eu

usage() {
    cat <<'USAGE'
usage: testset.sh OUT_DIR [PLAN] [options]
Makes the test folder OUT_DIR from PLAN, or from the sample plan without
one. Each line of a plan is one test:

  KIND SIDE SEED [options]   gen's arguments: the input gen writes
  file PATH                  a hand-written input, copied (PATH relative to
                             the plan's folder)

A # starts a comment, anywhere on a line; a comment after a test is its
description, written to N/NAME (otherwise the line itself is). Blank lines
are skipped. Each input must pass validate; the answer is the solver's.

  OUT_DIR  the test folder to make, which must not exist yet
  PLAN     the plan (default: the sample plan of nine tests)

options:
  --build DIR     the build folder whose testplan, gen, validate and solver
                  are run (default: build/ of the checkout this script is
                  in)
  --help          this text
Each option is given at most once, as --name VALUE or --name=VALUE.
The older form, the build folder first (testset.sh BUILD_DIR OUT_DIR
[PLAN]), is still taken.

exit status: 0 the folder is made, 1 a test cannot be made (the plan line is
named), 2 usage error, a program that is not built or an OUT_DIR that exists
USAGE
}

exit_bad_test=1
exit_usage=2
bad_usage() {
    echo "testset.sh: $1" >&2
    echo "(testset.sh --help tells more)" >&2
    exit $exit_usage
}
# An unknown option, with the known one nearest to it as the C++ tools find
# it: one it starts, or one within two edits (a swap of neighbours is one).
unknown_option() {
    near=$(printf '%s\n' "${1#--}" | awk '
        function dist(a, b,    n, m, i, j, c, d) {
            n = length(a); m = length(b)
            for (i = 0; i <= n; i++) d[i, 0] = i
            for (j = 0; j <= m; j++) d[0, j] = j
            for (i = 1; i <= n; i++)
                for (j = 1; j <= m; j++) {
                    c = substr(a, i, 1) != substr(b, j, 1)
                    d[i, j] = d[i - 1, j] + 1
                    if (d[i, j - 1] + 1 < d[i, j]) d[i, j] = d[i, j - 1] + 1
                    if (d[i - 1, j - 1] + c < d[i, j]) d[i, j] = d[i - 1, j - 1] + c
                    if (i > 1 && j > 1 && substr(a, i, 1) == substr(b, j - 1, 1) &&
                        substr(a, i - 1, 1) == substr(b, j, 1) && d[i - 2, j - 2] + 1 < d[i, j])
                        d[i, j] = d[i - 2, j - 2] + 1
                }
            return d[n, m]
        }
        {
            best = ""; best_d = 3
            split("help build", known, " ")
            for (k = 1; k in known; k++) {
                dd = ($0 != "" && index(known[k], $0) == 1) ? 1 : dist($0, known[k])
                if (dd < best_d) { best_d = dd; best = known[k] }
            }
            print best
        }')
    case $1 in --*) [ -z "$near" ] || bad_usage "unknown option '$1'; did you mean --$near?" ;; esac
    bad_usage "unknown option '$1'"
}

# The command line as the C++ tools read theirs: --name VALUE or
# --name=VALUE, once; "--" ends the options; the operands in order.
build=
build_given=0
operands=0
ended=0
for arg in "$@"; do [ "$arg" = -- ] && break; [ "$arg" = --help ] && { usage; exit 0; }; done
while [ $# -gt 0 ]; do
    arg=$1
    shift
    case $ended:$arg in
        0:--) ended=1; continue ;;
        0:--build | 0:--build=*)
            [ $build_given -eq 0 ] || bad_usage "--build is given twice"
            build_given=1
            case $arg in
                --build=*) build=${arg#--build=} ;;
                *) [ $# -gt 0 ] || bad_usage "--build needs a value"; build=$1; shift ;;
            esac
            [ -n "$build" ] || bad_usage "--build must be a text that is not empty, found ''"
            continue ;;
        0:-?*) unknown_option "${arg%%=*}" ;;
    esac
    operands=$((operands + 1))
    eval "operand_$operands=\$arg"
done
# The older form: BUILD_DIR OUT_DIR [PLAN]. An OUT_DIR must not exist, so an
# existing build folder first is never an OUT_DIR.
# shellcheck disable=SC2154
if [ $build_given -eq 0 ] && [ $operands -ge 2 ] && [ -x "$operand_1/tools/gen" ]; then
    build=$operand_1
    operand_1=$operand_2
    operand_2=${operand_3:-}
    operands=$((operands - 1))
fi
[ $operands -ge 1 ] || bad_usage "expected OUT_DIR [PLAN]"
# shellcheck disable=SC2154
[ $operands -le 2 ] || bad_usage "expected OUT_DIR [PLAN], found '$operand_3' as well"
[ -n "$build" ] || build=$(dirname "$0")/../build
out=$operand_1
plan_arg=${operand_2:-}
build_dir=$build
build=$(cd "$build_dir" 2>/dev/null && pwd) || {
    echo "testset.sh: $build_dir is no build folder" >&2
    exit $exit_usage
}
gen="$build/tools/gen"
validate="$build/tools/validate"
solver="$build/solver/solver"
testplan="$build/tools/testplan"
for exe in "$gen" "$validate" "$solver" "$testplan"; do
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

if [ -n "$plan_arg" ]; then
    plan=$plan_arg
    plan_file=$plan
    [ -f "$plan" ] && [ -r "$plan" ] || { echo "testset.sh: cannot read $plan" >&2; exit $exit_usage; }
    plan_dir=$(cd "$(dirname "$plan")" && pwd)
else
    plan="the sample plan"
    plan_file=$scratch/plan
    sample_plan > "$plan_file"
    plan_dir=$(pwd)
fi

# Stops the run at plan line $lineno with a message naming it.
fail() {
    echo "testset.sh: $plan:$lineno: $*" >&2
    exit $exit_bad_test
}

# The plan is read whole first (testplan), so a line at fault stops the run
# before any test is made; the tests come back two lines each: the line's
# number and words, then the description.
"$testplan" --label="$plan" -- "$plan_file" >"$scratch/tests" 2>"$scratch/err" || {
    status=$?
    sed 's/^testplan: /testset.sh: /' "$scratch/err" >&2
    [ $status -eq 1 ] && exit $exit_bad_test
    exit $exit_usage
}

n=0
while IFS= read -r head && IFS= read -r note; do
    set -f
    # shellcheck disable=SC2086
    set -- $head
    set +f
    lineno=$1
    shift
    n=$((n + 1))
    rm -f "$scratch/tesmara.in" "$scratch/tesmara.out"
    if [ "$1" = file ]; then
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
done < "$scratch/tests"

if [ -e "$out" ]; then
    echo "testset.sh: $out appeared meanwhile; the tests are not kept" >&2
    exit $exit_usage
fi
chmod "$(printf '%o' $((0777 & ~$(umask))))" "$made"
mv "$made" "$out"
trap 'rm -rf "$scratch"' EXIT
echo "testset.sh: $n tests in $out"
