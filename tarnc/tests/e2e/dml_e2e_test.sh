#!/usr/bin/env bash
# SELECT, INSERT, UPDATE and DELETE end to end: dml_e2e.ec through the preprocessor in the
# static form and under -thread, each compiled with gcc -Wall -Werror against the kit's
# headers, linked with the runtime and run against the stand-in server.  The program's lines
# are compared with what the statements must give and with the rows of the server's SQLite
# file, and that file's rows with what the program inserted, updated and deleted.  The
# grammar's query, expression and data-change fixtures go through the checked program too.
#
#   dml_e2e_test.sh BUILD_DIR SOURCE_DIR TARNC INCL_DIR [CFLAGS]
set -uo pipefail
E2E_NEEDS_SQLITE3=1
# shellcheck source=e2e_setup.sh
. "$2/tarnc/tests/e2e/e2e_setup.sh"
tarnc=$program

cp "$src/tarnc/tests/e2e/dml_e2e.ec" . || fail "no source"
for form in static thread; do
    mkdir -p "$form" && cp dml_e2e.ec "$form/" || fail "no folder for $form"
    args=()
    [ "$form" = thread ] && args=(-thread)
    (cd "$form" && "$tarnc" "${args[@]}" dml_e2e.ec) >"tarnc_$form.out" 2>&1 ||
        fail "the preprocessor ($form) refused dml_e2e.ec: $(cat "tarnc_$form.out")"
    [ -s "tarnc_$form.out" ] && fail "the preprocessor ($form) reported: $(cat "tarnc_$form.out")"
    # shellcheck disable=SC2086
    gcc -Wall -Werror $cflags -I "$incl" "$form/dml_e2e.c" -o "dml_e2e_$form" -L"$build/lib" \
        -lclientrt -Wl,-rpath,"$build/lib" 2>"gcc_$form.err" ||
        fail "dml_e2e.c ($form) does not compile: $(cat "gcc_$form.err")"
done

# The grammar's query, expression and data-change fixtures through the checked program: the
# expressions and the data changes are taken whole and their C compiles; the queries are
# refused only for their static FOR UPDATE (a cursor's form).
cp "$src/tarnc/tests/query_tree/expressions.ec" "$src/tarnc/tests/query_tree/query.ec" \
    "$src/tarnc/tests/change_tree/change.ec" . || fail "no grammar fixtures"
for form in static thread; do
    args=()
    [ "$form" = thread ] && args=(-thread)
    mkdir -p "grammar_$form" && cp expressions.ec query.ec change.ec "grammar_$form/" || fail "no folder"
    for whole in expressions change; do
        (cd "grammar_$form" && "$tarnc" "${args[@]}" "$whole.ec") >"tarnc_${whole}_$form.out" 2>&1 ||
            fail "$whole.ec ($form) was refused: $(cat "tarnc_${whole}_$form.out")"
        # shellcheck disable=SC2086
        gcc -Wall -Werror $cflags -c -I "$incl" "grammar_$form/$whole.c" -o "grammar_$form/$whole.o" \
            2>"gcc_${whole}_$form.err" || fail "$whole.c ($form) does not compile: $(cat "gcc_${whole}_$form.err")"
    done
    for fixture in query; do
        (cd "grammar_$form" && "$tarnc" "${args[@]}" "$fixture.ec") >"tarnc_${fixture}_$form.out" 2>&1 &&
            fail "$fixture.ec ($form) was taken whole"
        grep ": error -" "tarnc_${fixture}_$form.out" >"errors_${fixture}_$form.txt"
        [ -s "errors_${fixture}_$form.txt" ] || fail "$fixture.ec ($form): no diagnostic"
        if grep -vE "error -33039: FOR UPDATE is only allowed" \
            "errors_${fixture}_$form.txt"; then
            fail "$fixture.ec ($form) has other diagnostics (above)"
        fi
    done
done

export STANDIN_USER=tarnc
export STANDIN_PASSWORD=dml-e2e
settings=$(BUILD_DIR=$build VELMSRV=$build/bin/velmsrv sh "$src/server/standin-env" "$scratch/server") ||
    fail "the stand-in server did not start"
eval "$settings"
pid=$STANDIN_PID

for form in static thread; do
    E2E_DB=dml_$form "./dml_e2e_$form" >"run_$form.out" 2>"run_$form.err" ||
        fail "dml_e2e_$form ended with $?: $(cat "run_$form.out" "run_$form.err")"
    db="$scratch/server/data/dml_$form.db"
    [ -f "$db" ] || fail "no database file for $form: $(ls "$scratch/server/data")"
    sqlite3 -cmd ".timeout 5000" -separator ' ' "$db" \
        "select id, ifnull(name, '(null)'), amount, born from people order by id" \
        >"people_$form.txt" || fail "the people table of $form cannot be read"
    sqlite3 -cmd ".timeout 5000" "$db" "select n from log order by n" >"log_$form.txt" || fail "no log table ($form)"
    sqlite3 -cmd ".timeout 5000" -separator ' ' "$db" "select n from scratch order by n" >"scratch_$form.txt" ||
        fail "no scratch table ($form)"
    # Row 1 renamed, row 2 with its NULL name, row 3's amount set through the cursor; row 4
    # deleted through the cursor and row 5 by its id.
    cat >expected_people.txt <<'ROWS'
1 Augusta Ada 1234.5 1915-12-10
2 (null) -7.25 2000-01-31
3 Grace 3.75 1906-12-09
ROWS
    diff -u expected_people.txt "people_$form.txt" || fail "the people rows of $form differ (- expected, + in the file)"
    printf '10\n30\n' >expected_log.txt
    diff -u expected_log.txt "log_$form.txt" || fail "the log rows of $form differ"
    # Emptied by DELETE without WHERE, then filled from people by INSERT ... SELECT.
    printf '102\n103\n' >expected_scratch.txt
    diff -u expected_scratch.txt "scratch_$form.txt" || fail "the scratch rows of $form differ"
    # The queries' answers, asked of the file in SQLite's own terms.
    q() { sqlite3 -cmd ".timeout 5000" -separator ' ' "$db" "$1" || fail "sqlite3 cannot answer: $1"; }
    counted=$(q "select count(*), count(distinct n) from scratch")
    liked=$(q "select count(*) from people where name like 'G%' or name is null")
    cases=$(q "select 'case: ' || id || ' ' || case when amount > 100 then 'big' else 'small' end
               from people where id between 1 and 3 order by id")
    inside=$(q "select max(n) from log where n in (select n from log where n > 10)")
    united=$(q "select id from people where id < 3 union select n from log where n > 10 order by 1" |
             tr '\n' ' ')
    # The lines printed: the rows as they were when read, the renamed name taken from the file.
    renamed=$(sqlite3 -cmd ".timeout 5000" "$db" "select name from people where id = 1")
    cat >"expected_$form.out" <<LINES
select: 2 (null) -7.25 01/31/2000
select: 4 Edsger 99999.99 05/11/1930
missing: 100, not found calls 1
cursor: 3 Grace 0.05 12/09/1906
cursor: 4 Edsger 99999.99 05/11/1930
cursor: 5 Barbara 10.00 11/03/1939
deleting: 4
scratch rows: 0
prepared: $renamed
scratch: $counted
like or null: $liked
$cases
in subquery: $inside
union: ${united% }
done
LINES
    diff -u "expected_$form.out" "run_$form.out" || fail "dml_e2e_$form printed other lines (- expected, + got)"
done
echo "both forms inserted, selected, fetched, updated and deleted as the statements say"
