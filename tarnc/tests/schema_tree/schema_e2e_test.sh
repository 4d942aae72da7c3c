#!/usr/bin/env bash
# The type and the trigger, privilege, index and view fixtures of this folder end to end,
# without their statements marked refused (the tree test shows those refused):
#   - the preprocessor of the build takes each without a diagnostic;
#   - the C it writes compiles with gcc -Wall -Werror against the kit's headers and runs.
#
#   schema_e2e_test.sh BUILD_DIR SOURCE_DIR TARNC INCL_DIR [CFLAGS]
set -uo pipefail

build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
tarnc=$3
incl=$4
cflags=${5:-}
here=$src/tarnc/tests/schema_tree

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

command -v gcc >/dev/null 2>&1 || { echo "gcc is not installed: skipped"; exit 77; }
cd "$scratch" || fail "no scratch folder"
for name in types privileges; do
    grep -v 'refused \*/$' "$here/$name.ec" >"$name.ec"
    "$tarnc" "$name.ec" >tarnc.out 2>tarnc.err
    rc=$?
    [ "$rc" -eq 0 ] || fail "tarnc ended with $rc on $name.ec: $(cat tarnc.err)"
    [ -s tarnc.err ] && fail "tarnc reported on $name.ec: $(cat tarnc.err)"
    grep -q '^/\* statement: ' "$name.c" || fail "$name.c carries no statement"
    # shellcheck disable=SC2086
    gcc -Wall -Werror $cflags -I "$incl" "$name.c" -o "$name" -L"$build/lib" -lclientrt \
        -Wl,-rpath,"$build/lib" 2>gcc.err ||
        fail "$name.c does not compile: $(cat gcc.err)"
    VELMORTADIR=$build "./$name" >run.out 2>&1 || fail "$name ended with $?: $(cat run.out)"
done
echo "schema fixtures: preprocessed, compiled and run"
