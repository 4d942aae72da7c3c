#!/bin/sh
# Runs the trace printer's benchmark with its peer, the packet analyser tshark, which comes
# from Debian's tshark package, installed when missing (as root: the capture on the loopback
# port needs root too).  The build folder BUILD (default build-bench, made without
# sanitizers) is configured and the benchmark built there.
#
#     bench/with_tshark.sh sqlidump_bench [BUILD]
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
sqlidump_bench) bench=$1; shift ;;
*) echo "usage: bench/with_tshark.sh sqlidump_bench [BUILD]" >&2; exit 2 ;;
esac
build=${1:-$here/build-bench}
[ $# -gt 0 ] && shift

if ! command -v tshark >/dev/null 2>&1; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "with_tshark.sh: tshark is missing; install the tshark package (the benchmark runs without it)" >&2
    else
        export DEBIAN_FRONTEND=noninteractive
        apt-get install -y tshark >/dev/null 2>&1 || {
            apt-get update -qq && apt-get install -y tshark >/dev/null
        }
    fi
fi

cmake -S "$here" -B "$build" -G Ninja -DKIT_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target "$bench" -j 3 >"$build/$bench.build.log" 2>&1 || {
    echo "with_tshark.sh: the build failed (see $build/$bench.build.log)" >&2
    exit 1
}

"$build/bench/$bench" "$@"
