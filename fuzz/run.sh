#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers), writes fresh seed corpora and runs every target for SECONDS
# (default 60) one after the other. Findings land in build-fuzz/fuzz/findings/.
#   bash fuzz/run.sh [SECONDS] [TARGET...]     targets: frame state msgpack mapbin json boundary
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(frame state msgpack mapbin json boundary)
build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUSKMOOR_FUZZ=ON \
  -DDUSKMOOR_TESTS=OFF -DDUSKMOOR_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_all
work="$build/fuzz"
rm -rf "$work/seeds"
"$work/fuzz_seeds" "$work/seeds"
mkdir -p "$work/findings"
status=0
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus/$t" "$work/seeds/$t"
  log="$work/$t.log"
  echo "== fuzz_$t por ${seconds}s"
  if ! "$work/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/findings/$t-" \
      "$work/corpus/$t" "$work/seeds/$t" >"$log" 2>&1; then
    echo "fuzz_$t: ACHADO (veja $log e $work/findings/)"
    status=1
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$log" | sed "s/^/   /" || true
done
exit $status
