#!/usr/bin/env bash
# A source with a statement of every statement family between C functions
# (tarnc/tests/pass2/families.ec), end to end:
#   - the preprocessor of the build (lib/tarnc of the build tree) takes it without a diagnostic, and the tree
#     dump names the statements' kinds as families.kinds lists them;
#   - the C it writes compiles with gcc -Wall -Werror against the kit's headers and runs;
#   - the statement texts the C carries for the server reach the stand-in server: those of
#     families.server are sent as the generated C holds them, and the server's answers are
#     those the file gives ("SQLCODE TEXT", and a line "value N" after a SELECT's); the
#     statements the stand-in's SQLite does not know are the server's -201;
#   - the routine created and the grant made are in the server's catalog.
#
#   families_e2e_test.sh BUILD_DIR SOURCE_DIR TARNC INCL_DIR SENDER [CFLAGS]
#
# The program is linked with the build's runtime (CFLAGS: the build's sanitizer flags, which
# the shared runtime carries).
set -uo pipefail

build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
tarnc=$3
incl=$4
sender=$5
cflags=${6:-}
here=$src/tarnc/tests/grammar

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

cp "$src/tarnc/tests/pass2/families.ec" "$scratch/"
cd "$scratch" || fail "no scratch folder"

# Every statement parses, each to its kind.
TARNC_DUMP=tree "$tarnc" families.ec >tree.out 2>tarnc.err
rc=$?
[ "$rc" -eq 0 ] || fail "tarnc ended with $rc: $(cat tarnc.err)"
[ -s tarnc.err ] && fail "tarnc reported: $(cat tarnc.err)"
sed -n 's/^tree stmt kind=\([0-9]*([^)]*)\).*/\1/p' tree.out >kinds.out
diff -u "$here/families.kinds" kinds.out || fail "the statements' kinds differ (- expected, + got)"

# The C compiles without a warning and runs.
command -v gcc >/dev/null 2>&1 || { echo "gcc is not installed: skipped"; exit 77; }
# shellcheck disable=SC2086
gcc -Wall -Werror $cflags -I "$incl" families.c -o families -L"$build/lib" -lclientrt \
    -Wl,-rpath,"$build/lib" 2>gcc.err ||
    fail "families.c does not compile: $(cat gcc.err)"
VELMORTADIR=$build ./families >run.out 2>&1 || fail "the program ended with $?: $(cat run.out)"
[ "$(cat run.out)" = "define 6 fill 6" ] || fail "the program wrote: $(cat run.out)"

# The server texts of the generated C, without the statement's ';'.
sed -n 's#^/\* statement: \(.*\) \*/$#\1#p' families.c | sed 's/ *;$//' >texts.out
# Statements passed through as they are have their text in a statement-text array.
sed -n 's/^ *" \(.*\)",$/\1/p' families.c >>texts.out
: >send.in
while IFS= read -r line; do
    case $line in value\ *) continue ;; esac
    text=${line#* }
    grep -qxF -- "$text" texts.out || fail "the generated C holds no statement text \"$text\""
    printf '%s\n' "$text" >>send.in
done <"$here/families.server"

export STANDIN_USER=tarnc
export STANDIN_PASSWORD=families-e2e
settings=$(BUILD_DIR=$build VELMSRV=$build/bin/velmsrv sh "$src/server/standin-env" "$scratch/server") ||
    fail "the stand-in server did not start"
eval "$settings"
pid=$STANDIN_PID
export VELMORTADIR=$build
"$sender" send.in >sent.out 2>sender.err || fail "the sender ended with $?: $(cat sender.err)"
diff -u "$here/families.server" sent.out || fail "the server's answers differ (- expected, + got)"

# The server keeps the routine's text as it was sent (its body is not run), and the grant.
body="create procedure nothing ( ) end procedure"
{
    echo "select count(*) from velmorta.sysprocedures p, velmorta.sysprocbody b where p.procid = b.procid and p.procname = 'nothing' and b.datakey = 'T' and b.seqno = 1 and b.data = '$body'"
    echo "select count(*) from velmorta.systables t, velmorta.systabauth a where t.tabid = a.tabid and t.tabname = 'parts' and a.grantee = 'public' and a.tabauth = 's-------'"
} >catalog.in
"$sender" catalog.in >catalog.out 2>sender.err || fail "the sender ended with $?: $(cat sender.err)"
[ "$(grep -c '^value 1$' catalog.out)" = 2 ] || fail "the catalog holds: $(cat catalog.out)"
echo "every statement parsed, compiled, ran and reached the server"
