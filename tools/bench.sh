#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs every one of them.
# Extra arguments go to each benchmark (e.g. --benchmark_filter=FromLua).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DDUSKMOOR_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" -j"$(nproc)"
for b in "$root"/build-bench/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  (cd "$root" && "$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@")
done
