#!/usr/bin/env bash
# The code generator end to end: the program codegen_e2e_gen writes (the statement writers
# driven as the statement handlers drive them) in the static form and under -thread, each
# compiled with gcc -Wall -Werror against the kit's headers, linked with the runtime and run
# against the stand-in server; what the program prints and the rows the server's SQLite file
# holds afterwards are compared with what the statements must give, and the program must end
# through WHENEVER SQLERROR STOP with status 1.
#
#   codegen_e2e_test.sh BUILD_DIR SOURCE_DIR GENERATOR INCL_DIR [CFLAGS]
set -uo pipefail
E2E_NEEDS_SQLITE3=1
# shellcheck source=e2e_setup.sh
. "$2/tarnc/tests/e2e/e2e_setup.sh"
gen=$program

for form in static thread; do
    "$gen" "e2e_$form.c" "$form" 2>"gen_$form.err" || fail "the generator ($form) ended with $?: $(cat "gen_$form.err")"
    # shellcheck disable=SC2086
    gcc -Wall -Werror $cflags -I "$incl" "e2e_$form.c" -o "e2e_$form" -L"$build/lib" -lclientrt \
        -Wl,-rpath,"$build/lib" 2>"gcc_$form.err" ||
        fail "e2e_$form.c does not compile: $(cat "gcc_$form.err")"
done
grep -q "sqli_stmt_tcb" e2e_thread.c || fail "the -thread program has no threaded calls"
grep -q "sqli_mt_ibind_tcb" e2e_thread.c || fail "the -thread program binds no host variables"
grep -q "_sqibind" e2e_static.c || fail "the static program has no bind array"

export STANDIN_USER=tarnc
export STANDIN_PASSWORD=codegen-e2e
settings=$(BUILD_DIR=$build VELMSRV=$build/bin/velmsrv sh "$src/server/standin-env" "$scratch/server") ||
    fail "the stand-in server did not start"
eval "$settings"
pid=$STANDIN_PID

cat >expected.out <<'OUT'
row 1 widget 12.50 45001
row 2 gadget null 45002
row 3 gizmo 7.25 45003
null prices 1
errors seen 1
disconnected
OUT
for form in static thread; do
    E2E_DB=e2e_$form "./e2e_$form" >"run_$form.out" 2>"run_$form.err"
    rc=$?
    [ "$rc" -eq 1 ] || fail "e2e_$form ended with $rc, not the 1 of WHENEVER SQLERROR STOP: $(cat "run_$form.out" "run_$form.err")"
    diff -u expected.out "run_$form.out" || fail "e2e_$form printed other rows (- expected, + got)"
    db=$scratch/server/data/e2e_$form.db
    [ -f "$db" ] || fail "no database file $db"
    sqlite3 -cmd ".timeout 5000" "$db" "select id || '|' || trim(label) || '|' || coalesce(price, 'null') from parts order by id" \
        >"rows_$form.out" 2>"sqlite_$form.err" || fail "sqlite3: $(cat "sqlite_$form.err")"
    printf '1|renamed|12.5\n2|gadget|null\n3|gizmo|7.25\n' >rows.expected
    diff -u rows.expected "rows_$form.out" || fail "the $form rows in the server's file differ (- expected, + got)"
done
if grep -rqF -- "$STANDIN_PASSWORD" e2e_static.c e2e_thread.c "$scratch/server/log" 2>/dev/null; then
    fail "the password shows in the generated code or the server's log"
fi
echo "both forms connected, bound, fetched, committed and stopped as the statements say"
