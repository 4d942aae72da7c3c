#!/usr/bin/env bash
# Definitions end to end: defs_e2e.ec through the preprocessor in the static form and under
# -thread, each compiled with gcc -Wall -Werror, linked with the runtime and run against the
# stand-in server.  After every step a probe lists the objects of the server's SQLite file;
# the lists are compared with what the steps made and dropped.  Each statement reaches the
# server as one text, the one the generated file holds (seen in the SQLIDEBUG text trace);
# the stand-in's refusal of what SQLite cannot run comes back in SQLCODE.  The definition
# fixtures of the grammar go through the checked program and compile.
#
#   defs_e2e_test.sh BUILD_DIR SOURCE_DIR TARNC INCL_DIR [CFLAGS]
set -uo pipefail
E2E_NEEDS_SQLITE3=1
# shellcheck source=e2e_setup.sh
. "$2/tarnc/tests/e2e/e2e_setup.sh"
tarnc=$program

cp "$src/tarnc/tests/e2e/defs_e2e.ec" . || fail "no source"
for form in static thread; do
    mkdir -p "$form" && cp defs_e2e.ec "$form/" || fail "no folder for $form"
    args=()
    [ "$form" = thread ] && args=(-thread)
    (cd "$form" && "$tarnc" "${args[@]}" defs_e2e.ec) >"tarnc_$form.out" 2>&1 ||
        fail "the preprocessor ($form) refused defs_e2e.ec: $(cat "tarnc_$form.out")"
    [ -s "tarnc_$form.out" ] && fail "the preprocessor ($form) reported: $(cat "tarnc_$form.out")"
    # shellcheck disable=SC2086
    gcc -Wall -Werror $cflags -I "$incl" "$form/defs_e2e.c" -o "defs_e2e_$form" -L"$build/lib" \
        -lclientrt -Wl,-rpath,"$build/lib" 2>"gcc_$form.err" ||
        fail "defs_e2e.c ($form) does not compile: $(cat "gcc_$form.err")"
done

# The grammar's definition fixtures (without the lines the grammar itself refuses) through the
# checked program: taken whole and compiled, or refused for exactly the rule each breaks (a
# correlation name in a trigger's AFTER condition, an opaque type's MAXLEN after its internal
# length, a named constraint on a TEMP table).
while read -r fixture refusal; do
    base=$(basename "$fixture" .ec)
    mkdir -p "fixture_$base" || fail "no folder for $base"
    grep -v 'refused \*/$' "$src/tarnc/tests/$fixture" >"fixture_$base/$base.ec" || fail "no fixture $fixture"
    (cd "fixture_$base" && "$tarnc" "$base.ec") >"tarnc_$base.out" 2>&1
    rc=$?
    if [ "$refusal" = - ]; then
        [ "$rc" -eq 0 ] && [ ! -s "tarnc_$base.out" ] || fail "$base.ec was refused: $(cat "tarnc_$base.out")"
        # shellcheck disable=SC2086
        gcc -Wall -Werror $cflags -c -I "$incl" "fixture_$base/$base.c" -o "fixture_$base/$base.o" \
            2>"gcc_$base.err" || fail "$base.c does not compile: $(cat "gcc_$base.err")"
    else
        [ "$rc" -ne 0 ] || fail "$base.ec was taken whole"
        got=$(grep -o ": error -[0-9]*" "tarnc_$base.out" | tr '\n' ' ')
        [ "$got" = ": error $refusal " ] || fail "$base.ec: $(cat "tarnc_$base.out")"
    fi
done <<'FIXTURES'
schema_tree/privileges.ec -732
change_tree/change.ec -
schema_tree/types.ec -9626
change_tree/tables.ec -576
FIXTURES

export STANDIN_USER=tarnc
export STANDIN_PASSWORD=defs-e2e
settings=$(BUILD_DIR=$build VELMSRV=$build/bin/velmsrv sh "$src/server/standin-env" "$scratch/server" \
    --full-engine) ||
    fail "the stand-in server did not start"
eval "$settings"
pid=$STANDIN_PID

# The probe: the step, then the file's tables, indexes and views (SQLite's own left out).
cat >probe.sh <<'PROBE'
#!/usr/bin/env bash
objects=$(sqlite3 -cmd ".timeout 5000" "$E2E_FILE" "select type || ' ' || name from sqlite_master
                               where name not like 'sqlite_%' and name not like 'velm_%'
                               order by type, name" | sed 's/^/ /' | tr -d '\n')
columns=$(sqlite3 -cmd ".timeout 5000" "$E2E_FILE" "select name from pragma_table_info('items')" | tr '\n' ' ')
[ -n "$columns" ] && objects="$objects (items: ${columns% })"
echo "$1:$objects" >>"$E2E_OBJECTS"
PROBE
chmod +x probe.sh

cat >expected_objects.txt <<'OBJECTS'
connect:
create table owners: table owners
create table items: table items table owners (items: id owner price label)
create index items_price: index items_price table items table owners (items: id owner price label)
create view cheap: index items_price table items table owners view cheap (items: id owner price label)
alter table items add note: index items_price table items table owners view cheap (items: id owner price label note)
insert owner: index items_price table items table owners view cheap (items: id owner price label note)
insert item: index items_price table items table owners view cheap (items: id owner price label note)
insert item breaking the check: index items_price table items table owners view cheap (items: id owner price label note)
grant: index items_price table items table owners view cheap (items: id owner price label note)
set isolation: index items_price table items table owners view cheap (items: id owner price label note)
update statistics: index items_price table items table owners view cheap (items: id owner price label note)
rename table: index items_price table items table owners view cheap (items: id owner price label note)
create trigger: index items_price table items table owners view cheap (items: id owner price label note)
create procedure: index items_price table items table owners view cheap (items: id owner price label note)
prepare create procedure: index items_price table items table owners view cheap (items: id owner price label note)
execute create procedure: index items_price table items table owners view cheap (items: id owner price label note)
drop view cheap: index items_price table items table owners (items: id owner price label note)
drop index items_price: table items table owners (items: id owner price label note)
drop table items: table owners
OBJECTS

for form in static thread; do
    db=defs_$form
    file="$scratch/server/data/$db.db"
    : >"objects_$form.txt"
    E2E_DB=$db E2E_PROBE="$scratch/probe.sh" E2E_FILE=$file E2E_OBJECTS="$scratch/objects_$form.txt" \
        SQLIDEBUG="1:$scratch/trace_$form" "./defs_e2e_$form" >"run_$form.out" 2>"run_$form.err" ||
        fail "defs_e2e_$form ended with $?: $(cat "run_$form.out" "run_$form.err")"
    # The probe before the connection sees no file yet.
    diff -u expected_objects.txt "objects_$form.txt" ||
        fail "the objects of $form differ after the steps (- expected, + in the file)"
    # The server may still be closing the file: sqlite3 waits for it.
    rows=$(sqlite3 -cmd ".timeout 5000" "$file" "select count(*) from owners" 2>&1)
    [ "$rows" = 1 ] || fail "owners rows ($form): $rows"

    # Every step's SQLCODE: the definitions, the rows and SET ISOLATION run, the stand-in
    # records GRANT, runs UPDATE STATISTICS and keeps the routines' texts; a CHECK broken, and
    # what it cannot run (RENAME TABLE, this CREATE TRIGGER), refused.
    codes=$(sed -n 's/^\([a-z].*\): \(-\?[0-9]\+\)$/\1 \2/p' "run_$form.out")
    for ok in "connect" "create table owners" "create table items" "create index items_price" \
        "create view cheap" "alter table items add note" "insert owner" "insert item" "grant" \
        "set isolation" "update statistics" "create procedure" "prepare create procedure" \
        "execute create procedure" "drop view cheap" "drop index items_price" "drop table items"; do
        grep -qx "$ok 0" <<<"$codes" || fail "$ok did not run ($form): $(cat "run_$form.out")"
    done
    for refused in "insert item breaking the check" "rename table" "create trigger"; do
        grep -qE "^$refused -[1-9][0-9]*$" <<<"$codes" ||
            fail "$refused was not refused ($form): $(cat "run_$form.out")"
    done
    grep -qx "rows in cheap: 1" "run_$form.out" || fail "the view's rows ($form): $(cat "run_$form.out")"
    grep -qx "done" "run_$form.out" || fail "no end ($form)"

    # Each statement text of the generated file reached the server once, as written there.
    # The text trace shows each message's bytes in hexadecimal, sixteen a line: the client's
    # messages are turned back into bytes, one line each.
    cat "$scratch/trace_$form"_* >"trace_$form.txt" 2>/dev/null || fail "no wire trace of $form"
    trace=$(awk 'BEGIN { for (i = 0; i < 16; ++i) hex[substr("0123456789abcdef", i + 1, 1)] = i }
                 /^ [CS]->[CS] /{ if (out) printf "\n"; out = ($1 == "C->S"); next }
                 out { for (i = 1; i <= NF; ++i) {
                           b = $i; v = length(b) == 1 ? hex[b] : hex[substr(b, 1, 1)] * 16 + hex[substr(b, 2, 1)]
                           if (v >= 32 && v < 127) printf "%c", v } }
                 END { printf "\n" }' "trace_$form.txt")
    sed -n 's/^    " \(.*\)",$/\1/p' "$form/defs_e2e.c" >"texts_$form.txt"
    [ -s "texts_$form.txt" ] || fail "no statement texts in defs_e2e.c ($form)"
    while IFS= read -r text; do
        seen=$(grep -cF -- "$text" <<<"$trace")
        [ "$seen" -eq 1 ] || fail "the text \"$text\" reached the server $seen times ($form)"
    done <"texts_$form.txt"
    for one in "create trigger items_log insert on items for each row (insert into owners values (9, 'x'))" \
        "grant select on items to public" "update statistics for table items" "rename table owners to people" \
        "create procedure spin ( n int , i int ) for i = 1 to n while i < 0 end while end for end procedure"; do
        grep -qF -- "$one" "texts_$form.txt" || fail "the generated file lacks \"$one\" ($form)"
    done
    # The prepared routine text went to the server once, as the program holds it.
    routine="create procedure addlog(n int) define t int; let t = n + 1; insert into owners (id) values (t); end procedure"
    [ "$(grep -cF -- "$routine" <<<"$trace")" -eq 1 ] || fail "the prepared routine text did not reach the server once ($form)"
done
echo "both forms made, altered and dropped the objects; the other statements reached the server as written"
