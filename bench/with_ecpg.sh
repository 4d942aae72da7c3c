#!/bin/sh
# Runs a preprocessor benchmark whose peer is ecpg (tarnc_bench).  ecpg comes from Debian's
# libecpg-dev, installed when missing (as root).  The build folder BUILD (default
# build-bench, made without sanitizers) is configured and the benchmark built there.
# Further arguments go to the benchmark.
#
#     bench/with_ecpg.sh tarnc_bench [BUILD] [--benchmark_repetitions=3 ...]
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
tarnc_bench) bench=$1; shift ;;
*) echo "usage: bench/with_ecpg.sh tarnc_bench [BUILD] [ARGS...]" >&2; exit 2 ;;
esac
build=${1:-$here/build-bench}
[ $# -gt 0 ] && shift

if ! command -v ecpg >/dev/null 2>&1; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "with_ecpg.sh: ecpg is missing; install libecpg-dev" >&2
        exit 1
    fi
    apt-get install -y libecpg-dev >/dev/null || {
        apt-get update -qq && apt-get install -y libecpg-dev >/dev/null
    }
fi

cmake -S "$here" -B "$build" -G Ninja -DKIT_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target "$bench" -j 3 >"$build/$bench.build.log" 2>&1 || {
    echo "with_ecpg.sh: the build failed (see $build/$bench.build.log)" >&2
    exit 1
}

"$build/bench/$bench" "$@"
