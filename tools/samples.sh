#!/bin/sh
# Grades each sample test of examples/ from end to end: the solver runs in a
# scratch directory of the test's own, then the checker, given the test's
# number, grades its answer in one grading directory where the two report
# files accumulate, as they do on a grader's machine. Prints each verdict
# line, then both report files. Usage: samples.sh BUILD_DIR
#
# Fails when a sample's answer is not graded "Corect".
set -eu
build=$(cd "${1:?usage: samples.sh BUILD_DIR}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
solver="$build/solver/solver"
checker="$build/checker/checker"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tesmara-samples.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
grading="$scratch/grading"
mkdir "$grading"

failed=0
for n in $(ls "$top/examples" | grep -E '^[0-9]+$' | sort -n); do
    test="$top/examples/$n"
    work="$scratch/$n"
    mkdir "$work"
    cp "$test/tesmara.in" "$work/"
    (cd "$work" && "$solver") || true

    rm -f "$grading/tesmara.out"
    if [ -f "$work/tesmara.out" ]; then cp "$work/tesmara.out" "$grading/"; fi
    cp "$test/tesmara.ok" "$grading/"
    status=0
    line=$(cd "$grading" && "$checker" tesmara "$n") || status=$?
    line=$(printf '%s' "$line" | tr -d '\r')
    # The checker takes only the first digit of the test's number.
    case "$status $line" in
    "0 Test $(printf '%s' "$n" | cut -c1) Corect "*) ;;
    *) failed=1 ;;
    esac
    printf '%s (%s), checker status %s\n' "$line" "$(cat "$test/NAME")" "$status"
done

for report in borderou.rez PUNCTAJ.TXT; do
    printf '\n--- %s\n' "$report"
    if [ -f "$grading/$report" ]; then tr -d '\r' < "$grading/$report"; else echo "(none)"; fi
done
exit $failed
