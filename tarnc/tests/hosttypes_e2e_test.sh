#!/usr/bin/env bash
# Every common host type declared in declare sections (tarnc/tests/pass2/hosttypes.ec),
# assigned and printed, end to end: the preprocessor of the build takes it without a
# diagnostic; the C it writes compiles with gcc -Wall -Werror against the kit's headers,
# links with the build's shared runtime and prints what the same program written in plain C
# (hosttypes_plain.c, the kit's types and their qualifiers set by hand) prints, and that is
# expected/hosttypes.out.
#
#   hosttypes_e2e_test.sh BUILD_DIR SOURCE_DIR TARNC INCL_DIR [FLAGS]
#
# FLAGS are the build's sanitizer options, which a program linked with its runtime needs.
set -uo pipefail

build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
tarnc=$3
incl=$4
flags=${5:-}
here=$src/tarnc/tests/pass2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cp "$here/hosttypes.ec" "$here/hosttypes_plain.c" "$scratch/"
cd "$scratch" || fail "no scratch folder"

"$tarnc" hosttypes.ec >tarnc.out 2>tarnc.err
rc=$?
[ "$rc" -eq 0 ] || fail "tarnc ended with $rc: $(cat tarnc.err)"
[ -s tarnc.err ] && fail "tarnc reported: $(cat tarnc.err)"
[ -s tarnc.out ] && fail "tarnc wrote: $(cat tarnc.out)"

command -v gcc >/dev/null 2>&1 || { echo "gcc is not installed: skipped"; exit 77; }
link=(-L"$build/lib" -lclientrt -Wl,-rpath,"$build/lib")
# shellcheck disable=SC2086
gcc -Wall -Werror $flags -I "$incl" hosttypes.c -o with_sql "${link[@]}" 2>gcc.err ||
    fail "hosttypes.c does not compile: $(cat gcc.err)"
# shellcheck disable=SC2086
gcc -Wall -Werror $flags -I "$incl" hosttypes_plain.c -o plain "${link[@]}" 2>gcc.err ||
    fail "hosttypes_plain.c does not compile: $(cat gcc.err)"

export VELMORTADIR=$build
./with_sql >with_sql.out 2>&1 || fail "the program ended with $?: $(cat with_sql.out)"
./plain >plain.out 2>&1 || fail "the plain program ended with $?: $(cat plain.out)"
diff -u plain.out with_sql.out || fail "the program prints otherwise than plain C (- plain, + program)"
diff -u "$here/expected/hosttypes.out" with_sql.out || fail "the output differs (- expected, + got)"
echo "every host type declared, assigned and printed as plain C does"
