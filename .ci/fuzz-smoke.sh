#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ (sanitized, in their own build
# directory) and runs each of them for a fixed time, all at once.
#
#   .ci/fuzz-smoke.sh [seconds] [build-dir]     (defaults: 30, build-fuzz)
#
# Each target starts from its committed corpus fuzz/corpus/<target>/ and
# grows a working copy in <build-dir>/corpus/<target>/; the committed corpus
# is never changed except when a target crashes: its input is then copied to
# fuzz/corpus/<target>/crash-<hash> (commit it with the fix: the ordinary
# test suite replays it), and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
secs=${1:-30}
build=${2:-build-fuzz}
case $build in /*) ;; *) build=$root/$build ;; esac
# The targets, the longest input of each, the build it comes from and the
# options of its runs, as fuzz/targets lists them: a target built without
# AddressSanitizer comes from a build of its own, <build-dir>/undefined
# (UBSan alone).
targets=()
with_address=()
without_address=()
declare -A longest from options
while read -r name len needs; do
  case $name in '' | '#'*) continue ;; esac
  targets+=("$name")
  longest[$name]=$len
  sanitize=address,undefined
  options[$name]=
  for word in $needs; do
    case $word in
    sanitize=*) sanitize=${word#sanitize=} ;;
    libfuzzer=*) options[$name]+=" ${word#libfuzzer=}" ;;
    esac
  done
  case ",$sanitize," in
  *,address,*)
    with_address+=("$name")
    from[$name]=$build
    ;;
  *)
    without_address+=("$name")
    from[$name]=$build/undefined
    ;;
  esac
done <fuzz/targets

# build DIR SANITIZE TARGET...: configures DIR (TESMARA_SANITIZE on or off)
# and builds the targets' executables there.
build() {
  local dir=$1 sanitize=$2
  shift 2
  [ $# -gt 0 ] || return 0
  cmake -S "$root" -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESMARA_FUZZ=ON -DTESMARA_SANITIZE="$sanitize" -DTESMARA_BENCH=OFF >/dev/null
  cmake --build "$dir" -j "${JOBS:-8}" --target "${@/#/fuzz_}"
}
build "$build" ON "${with_address[@]}"
build "$build/undefined" OFF "${without_address[@]}"

# malloc_context_size=0: ASan records no stack at each allocation and free
# (a fifth of some targets' runs); it checks all the same, and only the
# report of a fault lacks the stacks where its memory was allocated and
# freed, which the corpus replay of the kept input in the sanitized test
# build prints in full.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:malloc_context_size=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
pids=()
for t in "${targets[@]}"; do
  work=$build/corpus/$t
  art=$build/artifacts/$t
  mkdir -p "$work" "$art"
  cp -n "$root/fuzz/corpus/$t/"* "$work/" 2>/dev/null || true
  read -ra extra <<<"${options[$t]}"
  "${from[$t]}/fuzz/fuzz_$t" -max_total_time="$secs" -max_len="${longest[$t]}" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$art/" "${extra[@]}" "$work" >"$build/fuzz-$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz $t: $(grep -E '^stat::number_of_executed_units' "$build/fuzz-$t.log" | awk '{print $2}') runs, no fault"
  else
    failed=1
    echo "fuzz $t: FAULT; log follows" >&2
    tail -n 40 "$build/fuzz-$t.log" >&2
    for f in "$build/artifacts/$t/"*; do
      [ -f "$f" ] || continue
      dest=$root/fuzz/corpus/$t/$(basename "$f")
      cp "$f" "$dest"
      echo "fuzz $t: input kept as ${dest#$root/}" >&2
    done
  fi
done
exit $failed
