#!/usr/bin/env bash
# The embedded-statement fixtures of this folder end to end: the preprocessor of the build
# takes each without a diagnostic, and the C it writes compiles with gcc -Wall -Werror
# against the kit's headers, links with the shared runtime and runs to a clean end.
#
#   embedded_e2e_test.sh BUILD_DIR SOURCE_DIR TARNC INCL_DIR [CFLAGS]
set -uo pipefail

build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
tarnc=$3
incl=$4
cflags=${5:-}
here=$src/tarnc/tests/embedded_tree

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

command -v gcc >/dev/null 2>&1 || { echo "gcc is not installed: skipped"; exit 77; }
cd "$scratch" || fail "no scratch folder"
for name in cursors dynamic descriptors diagnostics whenever connections; do
    cp "$here/$name.ec" .
    "$tarnc" "$name.ec" >tarnc.out 2>tarnc.err
    rc=$?
    [ "$rc" -eq 0 ] || fail "tarnc ended with $rc on $name.ec: $(cat tarnc.err)"
    [ -s tarnc.err ] && fail "tarnc reported on $name.ec: $(cat tarnc.err)"
    # shellcheck disable=SC2086
    gcc -Wall -Werror $cflags -I "$incl" "$name.c" -o "$name" -L"$build/lib" -lclientrt \
        -Wl,-rpath,"$build/lib" 2>gcc.err ||
        fail "$name.c does not compile: $(cat gcc.err)"
    VELMORTADIR=$build "./$name" >run.out 2>&1 || fail "$name ended with $?: $(cat run.out)"
done
echo "every fixture preprocessed, compiled and ran"
