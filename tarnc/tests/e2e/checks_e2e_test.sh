#!/usr/bin/env bash
# The checks end to end: checks_e2e.ec through the preprocessor in the static form and under
# -thread, each compiled with gcc -Wall -Werror against the kit's headers, linked with the
# runtime and run against the stand-in server.  The program's lines and its status 1 (the
# WHENEVER SQLERROR STOP after DISCONNECT ALL) are compared with what the statements must
# give; the database the program makes has its file in the server's data folder; the
# password shows neither in the generated code nor in the server's log.  The connection
# fixture of tests/embedded_tree goes the same way and runs to a clean end.
#
#   checks_e2e_test.sh BUILD_DIR SOURCE_DIR TARNC INCL_DIR [CFLAGS]
set -uo pipefail
# shellcheck source=e2e_setup.sh
. "$2/tarnc/tests/e2e/e2e_setup.sh"
tarnc=$program
cp "$src/tarnc/tests/e2e/checks_e2e.ec" . || fail "no checks_e2e.ec"

for form in static thread; do
    mkdir "$form" && cp checks_e2e.ec "$form/" || fail "no folder for $form"
    args=()
    [ "$form" = thread ] && args=(-thread -EDE2E_THREAD)
    (cd "$form" && "$tarnc" "${args[@]}" checks_e2e.ec) >"tarnc_$form.out" 2>&1 ||
        fail "the preprocessor ($form) ended with $?: $(cat "tarnc_$form.out")"
    # shellcheck disable=SC2086
    gcc -Wall -Werror $cflags -I "$incl" "$form/checks_e2e.c" -o "e2e_$form" -L"$build/lib" \
        -lclientrt -Wl,-rpath,"$build/lib" 2>"gcc_$form.err" ||
        fail "the $form program does not compile: $(cat "gcc_$form.err")"
done
grep -q "sqli_connect_open_tcb" thread/checks_e2e.c || fail "the -thread program has no threaded calls"
grep -q "sqli_connect_open(" static/checks_e2e.c || fail "the static program has no connect call"

export STANDIN_USER=tarnc
export STANDIN_PASSWORD=checks-e2e
settings=$(BUILD_DIR=$build VELMSRV=$build/bin/velmsrv sh "$src/server/standin-env" "$scratch/server") ||
    fail "the stand-in server did not start"
eval "$settings"
pid=$STANDIN_PID

cat >expected.out <<'OUT'
error negative
connected first
connected second
error negative
switched
error negative
database made and used
disconnected, errors seen 3
OUT
for form in static thread; do
    [ ! -e "$scratch/server/data/made_$form.db" ] || fail "made_$form is there before the run"
    E2E_DB=checks_$form E2E_MADE=made_$form "./e2e_$form" >"run_$form.out" 2>"run_$form.err"
    rc=$?
    [ "$rc" -eq 1 ] || fail "e2e_$form ended with $rc, not the 1 of WHENEVER SQLERROR STOP: $(cat "run_$form.out" "run_$form.err")"
    diff -u expected.out "run_$form.out" || fail "e2e_$form printed other lines (- expected, + got)"
    [ -f "$scratch/server/data/made_$form.db" ] ||
        fail "CREATE DATABASE of e2e_$form left no file in the data folder: $(ls "$scratch/server/data")"
done
# The connection fixture of the embedded-statement grammar through the checks in both forms:
# taken without a diagnostic, compiled, and run against the stand-in to a clean end.
for form in static thread; do
    mkdir "fixture_$form" && cp "$src/tarnc/tests/embedded_tree/connections.ec" "fixture_$form/" ||
        fail "no connections.ec"
    args=()
    [ "$form" = thread ] && args=(-thread)
    (cd "fixture_$form" && "$tarnc" "${args[@]}" connections.ec) >"fixture_$form.out" 2>&1 ||
        fail "the preprocessor ($form) refused connections.ec: $(cat "fixture_$form.out")"
    [ -s "fixture_$form.out" ] && fail "the preprocessor ($form) reported on connections.ec: $(cat "fixture_$form.out")"
    # shellcheck disable=SC2086
    gcc -Wall -Werror $cflags -I "$incl" "fixture_$form/connections.c" -o "connections_$form" \
        -L"$build/lib" -lclientrt -Wl,-rpath,"$build/lib" 2>"gcc_fixture_$form.err" ||
        fail "connections.c ($form) does not compile: $(cat "gcc_fixture_$form.err")"
    "./connections_$form" >"run_fixture_$form.out" 2>&1 ||
        fail "connections ($form) ended with $?: $(cat "run_fixture_$form.out")"
done
if grep -rqF -- "$STANDIN_PASSWORD" static/checks_e2e.c thread/checks_e2e.c "$scratch/server/log" 2>/dev/null; then
    fail "the password shows in the generated code or the server's log"
fi
echo "both forms connected twice, switched, made and opened a database, ran transactions," \
    "disconnected and stopped as the statements say"
