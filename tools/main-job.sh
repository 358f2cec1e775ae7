#!/bin/sh
# The main job: grades the bundled hand-checked samples of examples/ end to
# end, then makes the generated sample test set, validates every test,
# grades the solver over it with the checker, and draws each sample as a PNG.
# Usage: main-job.sh BUILD_DIR. Everything it makes goes into BUILD_DIR.
set -eu
build=$(cd "${1:?usage: main-job.sh BUILD_DIR}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
tools="$build/tools"
samples="$build/samples"
reports="$build/samples-reports"
pictures="$build/samples-png"
rm -rf "$samples" "$reports" "$pictures"
failed=0

echo "== the bundled samples of examples/, solved and graded"
sh "$top/tools/samples.sh" "$build" || failed=1

echo "== the sample test set, in $samples"
sh "$top/tools/testset.sh" "$build" "$samples"
tests=$(ls "$samples" | sort -n)

echo "== validating every test"
for n in $tests; do
    "$tools/validate" "$samples/$n/tesmara.in" || failed=1
done

echo "== grading the solver"
"$tools/grade" "$build/solver/solver" "$samples" --reports "$reports" || failed=1

echo "== pictures of the samples"
mkdir "$pictures"
for n in $tests; do
    "$tools/show" "$samples/$n/tesmara.in" "$pictures/$n.png" || failed=1
done
echo "The pictures are in $pictures (one per test: 1.png to $(echo "$tests" | tail -n 1).png)."
echo "The checker's report files are in $reports."
exit $failed
