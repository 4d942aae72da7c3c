#!/usr/bin/env bash
# Collection and row host variables end to end: coll_e2e.ec through the preprocessor in the
# static form and under -thread, each compiled with gcc -Wall -Werror against the kit's
# headers, linked with the runtime and run against the stand-in server.  The program's lines
# (the elements of each variable walked through cursors, static and over prepared statements,
# the ROW's fields) are compared with
# what the statements must give, and the SET, LIST and MULTISET columns of the server's
# SQLite file with the elements the program read back.
#
#   coll_e2e_test.sh BUILD_DIR SOURCE_DIR TARNC INCL_DIR [CFLAGS]
set -uo pipefail
E2E_NEEDS_SQLITE3=1
# shellcheck source=e2e_setup.sh
. "$2/tarnc/tests/e2e/e2e_setup.sh"
tarnc=$program

cp "$src/tarnc/tests/e2e/coll_e2e.ec" . || fail "no source"
for form in static thread; do
    mkdir -p "$form" && cp coll_e2e.ec "$form/" || fail "no folder for $form"
    args=()
    [ "$form" = thread ] && args=(-thread)
    (cd "$form" && "$tarnc" "${args[@]}" coll_e2e.ec) >"tarnc_$form.out" 2>&1 ||
        fail "the preprocessor ($form) refused coll_e2e.ec: $(cat "tarnc_$form.out")"
    [ -s "tarnc_$form.out" ] && fail "the preprocessor ($form) reported: $(cat "tarnc_$form.out")"
    # shellcheck disable=SC2086
    gcc -Wall -Werror $cflags -I "$incl" "$form/coll_e2e.c" -o "coll_e2e_$form" -L"$build/lib" \
        -lclientrt -Wl,-rpath,"$build/lib" 2>"gcc_$form.err" ||
        fail "coll_e2e.c ($form) does not compile: $(cat "gcc_$form.err")"
done

export STANDIN_USER=tarnc
export STANDIN_PASSWORD=coll-e2e
settings=$(BUILD_DIR=$build VELMSRV=$build/bin/velmsrv sh "$src/server/standin-env" "$scratch/server") ||
    fail "the stand-in server did not start"
eval "$settings"
pid=$STANDIN_PID

# The hex of fixed-size INTEGER elements, most significant byte first.
ints_hex() {
    local n
    for n in "$@"; do printf '%08X' "$n"; done
}
# The start of varying-size VARCHAR elements: each one's length byte and bytes, then -1.
words_hex() {
    local w
    for w in "$@"; do printf '%02X' "${#w}"; printf '%s' "$w" | od -An -tx1 | tr -d ' \n' | tr a-f A-F; done
    printf 'FFFFFFFF'
}

for form in static thread; do
    E2E_DB=coll_$form "./coll_e2e_$form" >"run_$form.out" 2>"run_$form.err" ||
        fail "coll_e2e_$form ended with $?: $(cat "run_$form.out" "run_$form.err")"
    # The SET keeps 1 once; the LIST has 5 at 1 and 15 at 2, 20 updated to 25 and 30 deleted
    # through the cursor; PUT gave 1 to 3 and the prepared INSERT 9; the MULTISET keeps fig
    # twice; the ROW's fields were set by name.
    cat >"expected_$form.out" <<'LINES'
prepared: 1 2 3 9
pair: 42 hello
row 1
set: 3 1 7
list: 5 10 15 25
multiset: fig pear fig
row: 42 hello
row 2
set: 4 5
list: 9 8 9
multiset: kiwi
row: -1 z
named: 5 five
bare: 6 five
named again: 6 seven
set after: 100
done
LINES
    diff -u "expected_$form.out" "run_$form.out" || fail "coll_e2e_$form printed other lines (- expected, + got)"
    db="$scratch/server/data/coll_$form.db"
    [ -f "$db" ] || fail "no database file for $form: $(ls "$scratch/server/data")"
    q() { sqlite3 -cmd ".timeout 5000" "$db" "$1" || fail "sqlite3 cannot answer: $1"; }
    # The columns as the server keeps them, against the elements the program read back.
    [ "$(q "select hex(s) from ct where id = 1")" = "$(ints_hex 100)" ] ||
        fail "$form: row 1's SET in the file: $(q "select hex(s) from ct where id = 1")"
    [ "$(q "select hex(l) from ct where id = 1")" = "$(ints_hex 5 10 15 25)" ] ||
        fail "$form: row 1's LIST in the file: $(q "select hex(l) from ct where id = 1")"
    case "$(q "select hex(m) from ct where id = 1")" in
    "$(words_hex fig pear fig)"*) ;;
    *) fail "$form: row 1's MULTISET in the file: $(q "select hex(m) from ct where id = 1")" ;;
    esac
    [ "$(q "select hex(s) || ' ' || hex(l) from ct where id = 2")" = "$(ints_hex 4 5) $(ints_hex 9 8 9)" ] ||
        fail "$form: row 2's SET and LIST in the file: $(q "select hex(s), hex(l) from ct where id = 2")"
    [ "$(q "select count(*) from ct")" = 2 ] || fail "$form: other rows in the file"
    # The named ROWs written back are element data like the server's own literal: its first
    # field changed to 6, then its second to seven.
    one=$(q "select hex(p) from nt where id = 1")
    [ "$(q "select hex(p) from nt where id = 2")" = "$(ints_hex 6)${one:8}" ] ||
        fail "$form: the named ROW in the file: $(q "select hex(p) from nt where id = 2")"
    [ "$(q "select substr(hex(p), 1, 20) from nt where id = 3")" = "$(ints_hex 6)$(words_hex seven | cut -c1-12)" ] ||
        fail "$form: the named ROW without owner in the file: $(q "select hex(p) from nt where id = 3")"
done
echo "both forms allocated, filled, walked, edited, wrote, read back and freed their collection and row variables"
