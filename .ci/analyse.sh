#!/usr/bin/env bash
# Static checks over the project's own sources (platform/, solver/, checker/,
# tools/, tests/, bench/, fuzz/):
#   clang-tidy    the checks chosen in .clang-tidy, every finding an error;
#   cppcheck      warnings and portability, with the suppressions below;
#   clang-format  the layout of .clang-format (--dry-run --Werror).
#
#   .ci/analyse.sh [build-dir]     (default: build; it must be configured:
#                                      its compile_commands.json is used)
# Each check runs in full and reports; the script fails if any of them failed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
db=$build/compile_commands.json
if [ ! -f "$db" ]; then
  echo "analyse: no $db; configure the build first (make build)" >&2
  exit 2
fi
dirs=(platform solver checker tools tests bench fuzz)
# The tracked sources; outside a git checkout, the files found there.
list() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -- "${dirs[@]/%//$1}"
  else
    find "${dirs[@]}" -name "$1" -type f 2>/dev/null | sort
  fi
}
mapfile -t sources < <(list '*.cpp')
mapfile -t all < <(list '*.cpp'; list '*.h')
failed=0

echo "analyse: clang-tidy"
# Only the sources that the build compiles (the fuzz targets' own files
# compile in their replay form).
mapfile -t compiled < <(for f in "${sources[@]}"; do
  grep -qF "\"$root/$f\"" "$db" && echo "$root/$f"
done)
echo "  ${#compiled[@]} files"
if ! run-clang-tidy -quiet -p "$build" -j "${JOBS:-8}" "${compiled[@]}" >"$build/clang-tidy.log" 2>&1 ||
  grep -qE '(warning|error):' "$build/clang-tidy.log"; then
  grep -E '(warning|error):' -A3 "$build/clang-tidy.log" | head -200
  echo "analyse: clang-tidy found faults (whole log: $build/clang-tidy.log)" >&2
  failed=1
fi

echo "analyse: cppcheck"
# readdirCalled: its advice, readdir_r, is itself deprecated; readdir on a
# directory stream of one's own is safe.
if ! cppcheck --project="$db" --enable=warning,portability --library=posix --library=googletest \
  --inline-suppr --error-exitcode=1 -q -j "${JOBS:-8}" \
  --suppress=missingIncludeSystem --suppress=readdirCalled \
  --file-filter="$root/*" -i "$build"; then
  echo "analyse: cppcheck found faults" >&2
  failed=1
fi

echo "analyse: clang-format over ${#all[@]} files"
if ! clang-format --dry-run --Werror "${all[@]}" 2>"$build/clang-format.log"; then
  grep -E '^[^ ].*(warning|error):' "$build/clang-format.log" | cut -d: -f1 | sort -u |
    sed 's/^/  not formatted: /'
  echo "analyse: some files differ from .clang-format (clang-format -i <file> mends them)" >&2
  failed=1
fi
exit $failed
