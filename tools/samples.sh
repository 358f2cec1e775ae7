#!/bin/sh
# Solves each sample test of examples/ in a scratch directory and compares
# the answer with the expected one. Usage: samples.sh BUILD_DIR
set -eu
build=$(cd "${1:?usage: samples.sh BUILD_DIR}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
solver="$build/solver/solver"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tesmara-samples.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failed=0
for n in $(ls "$top/examples" | grep -E '^[0-9]+$' | sort -n); do
    test="$top/examples/$n"
    work="$scratch/$n"
    mkdir "$work"
    cp "$test/tesmara.in" "$work/"
    (cd "$work" && "$solver") || true
    got=$(cat "$work/tesmara.out" 2>/dev/null || echo "(none)")
    want=$(tr -d '\r\n' < "$test/tesmara.ok")
    if [ "$got" = "$want" ]; then verdict=ok; else verdict="MISMATCH (expected $want)"; failed=1; fi
    printf 'test %s (%s): answer %s, %s\n' "$n" "$(cat "$test/NAME")" "$got" "$verdict"
done
exit $failed
