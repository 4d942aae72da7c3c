#!/usr/bin/env bash
# Dynamic SQL, cursors, descriptors and diagnostics end to end: dynamic_e2e.ec through the
# preprocessor in the static form and under -thread, each compiled with gcc -Wall -Werror
# against the kit's headers, linked with the runtime and run against the stand-in server.
# The program's lines are compared with what the statements must give, its fetched rows with
# the rows of the server's SQLite file, and that file's rows with what the program inserted.
# The diagnostics fixture of tests/embedded_tree goes the same way to a clean end; the dynamic
# SQL and cursor fixtures are taken whole; the descriptor fixture is refused only for a WITH
# MAX of a long variable.
#
#   dynamic_e2e_test.sh BUILD_DIR SOURCE_DIR TARNC INCL_DIR [CFLAGS]
set -uo pipefail
E2E_NEEDS_SQLITE3=1
# shellcheck source=e2e_setup.sh
. "$2/tarnc/tests/e2e/e2e_setup.sh"
tarnc=$program

# name form: preprocessed, compiled and linked as NAME_FORM.
build_one() {
    local name=$1 form=$2
    mkdir -p "$form" && cp "$name.ec" "$form/" || fail "no folder for $form"
    local args=()
    [ "$form" = thread ] && args=(-thread)
    (cd "$form" && "$tarnc" "${args[@]}" "$name.ec") >"tarnc_${name}_$form.out" 2>&1 ||
        fail "the preprocessor ($form) refused $name.ec: $(cat "tarnc_${name}_$form.out")"
    [ -s "tarnc_${name}_$form.out" ] &&
        fail "the preprocessor ($form) reported on $name.ec: $(cat "tarnc_${name}_$form.out")"
    # shellcheck disable=SC2086
    gcc -Wall -Werror $cflags -I "$incl" "$form/$name.c" -o "${name}_$form" -L"$build/lib" \
        -lclientrt -Wl,-rpath,"$build/lib" 2>"gcc_${name}_$form.err" ||
        fail "$name.c ($form) does not compile: $(cat "gcc_${name}_$form.err")"
}

cp "$src/tarnc/tests/e2e/dynamic_e2e.ec" "$src/tarnc/tests/embedded_tree/diagnostics.ec" . ||
    fail "no sources"
for form in static thread; do
    build_one dynamic_e2e "$form"
    build_one diagnostics "$form"
done
grep -q "sqli_mt_ibind" thread/dynamic_e2e.c || fail "the -thread program binds no values per thread"

export STANDIN_USER=tarnc
export STANDIN_PASSWORD=dynamic-e2e
settings=$(BUILD_DIR=$build VELMSRV=$build/bin/velmsrv sh "$src/server/standin-env" "$scratch/server") ||
    fail "the stand-in server did not start"
eval "$settings"
pid=$STANDIN_PID

for form in static thread; do
    E2E_DB=dynamic_$form "./dynamic_e2e_$form" >"run_$form.out" 2>"run_$form.err" ||
        fail "dynamic_e2e_$form ended with $?: $(cat "run_$form.out" "run_$form.err")"
    db="$scratch/server/data/dynamic_$form.db"
    [ -f "$db" ] || fail "no database file for $form: $(ls "$scratch/server/data")"
    # The rows as the server keeps them: the five executed (the third with its NULL), the
    # three put through the insert cursor, and the one executed with a descriptor.
    sqlite3 -cmd ".timeout 5000" -separator ' ' "$db" "select a, ifnull(b, '(null)') from items order by a" \
        >"rows_$form.txt" || fail "the items table of $form cannot be read"
    cat >expected_rows.txt <<'ROWS'
1 row 1
2 row 2
3 (null)
4 row 4
5 row 5
10 put 10
11 put 11
12 put 12
20 from descriptor
ROWS
    diff -u expected_rows.txt "rows_$form.txt" || fail "the rows of $form differ (- expected, + in the file)"
    # What the scroll cursor fetched, taken from the file: first, last, third, second, first;
    # then the descriptor's row, the first above 10.
    row() { sed -n "$1p" "rows_$form.txt"; }
    {
        echo "first: $(row 1)"
        echo "last: $(row 5)"
        echo "absolute 3: $(row 3)"
        echo "relative -1: $(row 2)"
        echo "prior: $(row 1)"
        echo "before the first: 100"
        echo "columns: 2"
        echo "column 1: a 2"
        echo "column 2: b 0"
        echo "descriptor row: $(row 7)"
        echo "structure: 2 columns, a b"
        echo "diagnostics: 2 42S02 with a message"
        echo "done"
    } >"expected_$form.out"
    diff -u "expected_$form.out" "run_$form.out" || fail "dynamic_e2e_$form printed other lines (- expected, + got)"
    "./diagnostics_$form" >"run_diag_$form.out" 2>&1 ||
        fail "diagnostics ($form) ended with $?: $(cat "run_diag_$form.out")"
done

# The dynamic-SQL and cursor fixtures (a PREPARE of a SELECT literal, cursors over SELECT,
# INSERT and EXECUTE PROCEDURE among their statements) are taken whole in both forms.  Their C
# names descriptor structures they never declare: not compiled.
for fixture in dynamic cursors; do
    cp "$src/tarnc/tests/embedded_tree/$fixture.ec" . || fail "no $fixture.ec"
    for form in static thread; do
        mkdir -p "fixture_$form" && cp "$fixture.ec" "fixture_$form/" || fail "no folder"
        args=()
        [ "$form" = thread ] && args=(-thread)
        (cd "fixture_$form" && "$tarnc" "${args[@]}" "$fixture.ec") >"tarnc_${fixture}_$form.out" 2>&1 ||
            fail "$fixture.ec ($form) was refused: $(cat "tarnc_${fixture}_$form.out")"
        grep -q "sqli_" "fixture_$form/$fixture.c" || fail "$fixture.c ($form) calls nothing"
    done
done

# The descriptor fixture: its one diagnostic is the long variable given as WITH MAX (its
# collection and row statements are taken).
for fixture in descriptors; do
    cp "$src/tarnc/tests/embedded_tree/$fixture.ec" . || fail "no $fixture.ec"
    "$tarnc" "$fixture.ec" >"tarnc_$fixture.out" 2>&1 && fail "$fixture.ec was taken whole"
    grep ": error -" "tarnc_$fixture.out" >"errors_$fixture.txt"
    [ -s "errors_$fixture.txt" ] || fail "$fixture.ec: no diagnostic: $(cat "tarnc_$fixture.out")"
    if grep -vE "error -33006: n is not" \
        "errors_$fixture.txt"; then
        fail "$fixture.ec has other diagnostics (above)"
    fi
done
echo "both forms made a table, inserted, fetched by scroll, put, described, read and set" \
    "descriptors and read the diagnostics as the statements say"
