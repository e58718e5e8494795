#!/usr/bin/env bash
# Fuzzes every reader of the file package with libFuzzer for the given number of seconds each
# (default 10), starting from seeds that the package's own writers produce.
#   scripts/fuzz.sh [seconds]
# Builds with Clang into build/fuzz. Each target keeps its corpus in build/fuzz/corpus/<name>;
# an input that finds a fault is saved as build/fuzz/findings/<name>/crash-... (or leak-,
# timeout-, oom-) and the run ends with status 1 after the other targets have had their turn.
# Replay one with: build/fuzz/fuzzers/<name> <file>
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
bash scripts/bootstrap.sh fuzz-deps

dir=build/fuzz
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVANELL_FUZZ=ON -DKORVANELL_TESTS=OFF >/dev/null
fi
cmake --build "$dir" -j "$(nproc)" --target fuzzers

rm -rf "$dir/seeds"
"$dir/fuzz_seeds" "$dir/seeds"

failed=()
for target in "$dir"/fuzzers/fuzz_*; do
  name=$(basename "$target")
  seeds="$dir/seeds/${name#fuzz_}"
  mkdir -p "$dir/corpus/$name" "$dir/findings/$name"
  echo "== $name (${seconds}s)"
  # An input may take at most 10 s, 2 GiB in all and 256 MiB in one allocation: the inputs are
  # a few kilobytes, so more is a hang or an allocation sized by an unchecked count.
  if ! ASAN_OPTIONS=detect_leaks=1 "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -malloc_limit_mb=256 -print_final_stats=0 -artifact_prefix="$dir/findings/$name/" \
      "$dir/corpus/$name" "$seeds" >"$dir/findings/$name.log" 2>&1; then
    failed+=("$name")
    tail -n 40 "$dir/findings/$name.log"
  else
    grep -E "^(#[0-9]+\s+DONE|Done [0-9]+ runs)" "$dir/findings/$name.log" | tail -n 1 || true
  fi
done

if ((${#failed[@]})); then
  echo "Faults found by: ${failed[*]} (inputs in $dir/findings/)" >&2
  exit 1
fi
echo "No faults found."
