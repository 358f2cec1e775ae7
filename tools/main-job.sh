#!/bin/sh
# The main job: grades the bundled hand-checked samples of examples/ end to
# end, then makes the generated sample test set (each test validated and
# answered by the solver), grades the solver over it with the checker, and
# draws each sample as a PNG. Usage: main-job.sh BUILD_DIR. Everything it
# makes goes into BUILD_DIR; it says where at the end.
set -eu
build=$(cd "${1:?usage: main-job.sh BUILD_DIR}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
tools="$build/tools"
samples="$build/samples"
reports="$build/samples-reports"
pictures="$build/samples-png"
rm -rf "$samples" "$reports" "$pictures"
failed=0

echo "== 1. The hand-checked samples of examples/: solved, then graded by the checker"
sh "$top/tools/samples.sh" "$build" || failed=1

echo
echo "== 2. The sample test set: made by gen, each test validated and answered by the solver"
sh "$top/tools/testset.sh" --build "$build" "$samples" || exit 1
tests=$(ls "$samples" | sort -n)

echo
echo "== 3. The solver graded over the sample set"
"$tools/grade" "$build/solver/solver" "$samples" --reports "$reports" || failed=1

echo
echo "== 4. A picture of each sample"
mkdir "$pictures"
for n in $tests; do
    "$tools/show" "$samples/$n/tesmara.in" "$pictures/$n.png" || failed=1
done

echo
echo "== Where everything is"
echo "tests:    $samples (N/tesmara.in, N/tesmara.ok, N/NAME)"
echo "reports:  $reports (the checker's borderou.rez and PUNCTAJ.TXT)"
echo "pictures: $pictures (1.png to $(echo "$tests" | tail -n 1).png)"
if [ $failed -eq 0 ]; then echo "all done: every sample is graded Corect"; else echo "FAILED: see above"; fi
exit $failed
