#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer in their own build directory, runs each
# for a given time, and merges the inputs that reach new code into the target's corpus in
# the source tree, which stays minimal.  Findings (crashing inputs) are left in <build>/fuzz-artifacts/.
#   cmake/kit_fuzz_run.sh BUILD_DIR SECONDS PARALLEL [TARGET...]
# Exits non-zero when a target found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$1 seconds=$2 parallel=$3
shift 3

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DKIT_FUZZ=ON -DKIT_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The list is written at configure time: every target with its corpus.
mapfile -t entries < "$build/fuzz_targets.txt"
declare -A corpus_of
names=()
for e in "${entries[@]}"; do
    name=${e%% *}
    corpus_of[$name]=${e#* }
    names+=("$name")
done
[ $# -gt 0 ] && names=("$@")
cmake --build "$build" -j "$parallel" --target "${names[@]}"

mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"
# Each shared library of the kit carries its own table of export ordinals under one name,
# which the sanitizer's check of globals defined twice takes for a fault.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_odr_violation=0}
run_one() {
    local name=$1 corpus=${corpus_of[$1]}
    local found
    found=$(mktemp -d)
    mkdir -p "$corpus"
    # New inputs go to the first directory; the saved corpus is read only.
    local rc=0
    "$build/bin/$name" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
        -max_len=16384 -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$name-" \
        "$found" "$corpus" >"$build/fuzz-logs/$name.log" 2>&1 || rc=$?
    # The corpus is kept minimal: the inputs saved under a name (seeds and reproducers of
    # mended faults) stay; those saved under their hash, old and new, come back only when
    # they reach code the others do not.
    local pool
    pool=$(mktemp -d)
    find "$corpus" -maxdepth 1 -type f -regextype posix-extended -regex '.*/[0-9a-f]{40}' \
        -exec mv -t "$pool" {} +
    if ! "$build/bin/$name" -merge=1 "$corpus" "$pool" "$found" \
            >>"$build/fuzz-logs/$name.log" 2>&1; then
        mv -t "$corpus" "$pool"/* 2>/dev/null || true
    fi
    rm -rf "$found" "$pool"
    local runs
    runs=$(grep -ao 'stat::number_of_executed_units: [0-9]*' "$build/fuzz-logs/$name.log" |
           tail -1 | awk '{print $2}' || true)
    if [ "$rc" -eq 0 ]; then
        echo "fuzz: $name: ${runs:-?} executions, no finding"
    else
        echo "fuzz: $name: FINDING after ${runs:-?} executions (see $build/fuzz-logs/$name.log)"
    fi
    echo "$rc" >"$build/fuzz-logs/$name.rc"
}

rm -f "$build"/fuzz-logs/*.rc
for name in "${names[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
        sleep 1
    done
    run_one "$name" &
done
wait
failed=0
for name in "${names[@]}"; do
    [ "$(cat "$build/fuzz-logs/$name.rc" 2>/dev/null || echo 1)" = 0 ] || failed=1
done
exit "$failed"
