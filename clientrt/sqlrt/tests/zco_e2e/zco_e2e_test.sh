#!/usr/bin/env bash
# A program of the bind-list calls or of the COBOL call interface against the stand-in
# server: the server started in a scratch folder, the program run with its settings, the
# server stopped by its process id and the folder removed afterwards.
#
#   zco_e2e_test.sh BUILD_DIR SOURCE_DIR c PROGRAM
#   zco_e2e_test.sh BUILD_DIR SOURCE_DIR cobol COBOL_SOURCE [LINK_FLAGS]
#
# The COBOL case compiles the source with GnuCOBOL's cobc against the build's shared
# runtime; without cobc it exits 77 (skipped).
set -uo pipefail

build=$(cd "$1" && pwd)
src=$2
kind=$3
what=$4
flags=${5:-}

scratch=$(mktemp -d)
pid=
cleanup() {
    sh "$src/server/standin-stop" "$pid"
    rm -rf "$scratch"
}
trap cleanup EXIT

case $kind in
c)
    program=$what
    ;;
cobol)
    if ! command -v cobc >/dev/null 2>&1; then
        echo "cobc is not installed: skipped"
        exit 77
    fi
    program=$scratch/zco_e2e
    cflags=()
    lflags=(-L"$build/lib" -lclientrt -Wl,-rpath,"$build/lib")
    for f in $flags; do
        cflags+=(-A "$f")
        lflags+=("$f")
    done
    link=()
    for f in "${lflags[@]}"; do link+=(-Q "$f"); done
    if ! cobc -x -free -fstatic-call "${cflags[@]}" -o "$program" "$what" "${link[@]}" \
        >"$scratch/cobc.log" 2>&1; then
        echo "FAIL: cobc could not build $what:" >&2
        cat "$scratch/cobc.log" >&2
        exit 1
    fi
    ;;
*)
    echo "usage: zco_e2e_test.sh BUILD_DIR SOURCE_DIR c|cobol PROGRAM|SOURCE [FLAGS]" >&2
    exit 2
    ;;
esac

export STANDIN_USER=alice
export STANDIN_PASSWORD=s3cret-standin
settings=$(BUILD_DIR=$build VELMSRV=$build/bin/velmsrv sh "$src/server/standin-env" "$scratch/server") || {
    echo "FAIL: the stand-in server did not start" >&2
    exit 1
}
eval "$settings"
pid=$STANDIN_PID
export VELMORTADIR=$build

"$program" >"$scratch/out" 2>&1
rc=$?
cat "$scratch/out"
if [ "$rc" -ne 0 ]; then
    echo "FAIL: $kind program ended with $rc" >&2
    exit 1
fi
grep -q "all steps passed" "$scratch/out" || { echo "FAIL: the program did not finish" >&2; exit 1; }
# The login never shows in what the server wrote.
if grep -rqF -- "$STANDIN_PASSWORD" "$scratch/server/log" "$scratch/server/server.out" 2>/dev/null; then
    echo "FAIL: the password shows in the server's log" >&2
    exit 1
fi
echo "PASS ($kind)"
