#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehavior-
# Sanitizer) into build-fuzz and runs each one on its seed corpus in
# fuzz/corpus/<name>. New inputs go to a scratch folder, so the corpus in the
# repository stays as it is; a finding stops with its input saved in
# build-fuzz/findings.
#
# Usage: scripts/fuzz.sh [seconds per fuzzer (default 20)] [fuzzer names...]
# A longer run, ten minutes each:   scripts/fuzz.sh 600
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-20}"
shift || true
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(config calibration discovery frame sysinfo numbers)
dir="$here/build-fuzz"
CC=clang CXX=clang++ cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVALMO_FUZZ=ON -DVALMO_BENCHMARKS=OFF >/dev/null
targets=()
for n in "${names[@]}"; do targets+=("fuzz_$n"); done
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"
mkdir -p "$dir/findings"
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
status=0
for n in "${names[@]}"; do
  scratch="$(mktemp -d)"
  echo "== fuzz_$n: ${seconds} s"
  if ! "$dir/fuzz/fuzz_$n" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$dir/findings/$n-" "$scratch" "$here/fuzz/corpus/$n" >"$dir/fuzz_$n.log" 2>&1; then
    echo "fuzz_$n found a fault:"; tail -n 40 "$dir/fuzz_$n.log"; status=1
  fi
  # The last progress line (runs, coverage, corpus) and the totals.
  grep -E '^#[0-9]+[[:space:]]' "$dir/fuzz_$n.log" | tail -n 1 || true
  grep -E '^(Done|stat::peak_rss_mb)' "$dir/fuzz_$n.log" | tail -n 2 || true
  rm -rf "$scratch"
done
exit $status
