# Sourced by the end-to-end scripts (after `set -uo pipefail`, with their arguments BUILD_DIR
# SOURCE_DIR PROGRAM INCL_DIR [CFLAGS]): build, src, program, incl and cflags set, a scratch
# folder made current and removed at the end with the stand-in whose pid the script puts in
# `pid`, `fail`, VELMORTADIR; a script that reads the server's files asks for sqlite3 with
# E2E_NEEDS_SQLITE3=1.  Without gcc (or sqlite3 where asked) the script is skipped (77).
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
program=$3
incl=$4
cflags=${5:-}

scratch=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then
        sh "$src/server/standin-stop" "$pid"
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
command -v gcc >/dev/null 2>&1 || { echo "gcc is not installed: skipped"; exit 77; }
if [ "${E2E_NEEDS_SQLITE3:-0}" = 1 ]; then
    command -v sqlite3 >/dev/null 2>&1 || { echo "sqlite3 is not installed: skipped"; exit 77; }
fi
cd "$scratch" || fail "no scratch folder"
export VELMORTADIR=$build
