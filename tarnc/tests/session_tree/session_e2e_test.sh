#!/usr/bin/env bash
# The database and session, routine and extension fixtures of this folder end to end:
#   - the preprocessor of the build takes each without a diagnostic;
#   - the C it writes compiles with gcc -Wall -Werror against the kit's headers and runs;
#   - the statement texts of session.server, as the generated C carries them, reach the
#     stand-in server, whose answers are those the file gives ("SQLCODE TEXT"; the
#     statements its SQLite does not know are the server's -201).
#
#   session_e2e_test.sh BUILD_DIR SOURCE_DIR TARNC INCL_DIR SENDER [CFLAGS]
set -uo pipefail

build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
tarnc=$3
incl=$4
sender=$5
cflags=${6:-}
here=$src/tarnc/tests/session_tree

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
cd "$scratch" || fail "no scratch folder"
: >texts.out
for name in session routines extensions; do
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
    # The server texts the C carries, without the statement's ';'.
    sed -n 's#^/\* statement: \(.*\) \*/$#\1#p' "$name.c" | sed 's/ *;$//' >>texts.out
    sed -n 's/^ *" \(.*\)",$/\1/p' "$name.c" >>texts.out
done

: >send.in
while IFS= read -r line; do
    text=${line#* }
    grep -qxF -- "$text" texts.out || fail "the generated C holds no statement text \"$text\""
    printf '%s\n' "$text" >>send.in
done <"$here/session.server"

export STANDIN_USER=tarnc
export STANDIN_PASSWORD=session-e2e
settings=$(BUILD_DIR=$build VELMSRV=$build/bin/velmsrv sh "$src/server/standin-env" "$scratch/server") ||
    fail "the stand-in server did not start"
eval "$settings"
pid=$STANDIN_PID
export VELMORTADIR=$build
"$sender" send.in >sent.out 2>sender.err || fail "the sender ended with $?: $(cat sender.err)"
diff -u "$here/session.server" sent.out || fail "the server's answers differ (- expected, + got)"
