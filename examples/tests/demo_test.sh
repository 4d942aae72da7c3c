#!/usr/bin/env bash
# The demonstration as `./dev demo` runs it (examples/demo.sh), with its temporary
# directory and registry under a scratch folder of the test:
#   run          every step works: the three rows fetched are the three inserted, the failing
#                statement shows a negative SQLCODE with its text, DISCONNECT succeeds, the
#                embedded-SQL program that tarn builds prints its steps and makes its database,
#                the server's log and the output hold no password; the statement whose values go
#                as bind values is shown, no other line looks like a failure (no error text,
#                no hex dump), and the last line says what was shown
#   no-server    a server program that does not start ends the demonstration at that step
#   step-fails   a CONNECT the server refuses ends it at the SQL step (and rtdemo sql
#                refuses a password file that others may read)
#   interrupted  a TERM while a step runs ends it at once
# Every case ends with the scratch folder empty (the temporary directory removed) and no
# server process of the test alive.
#
# usage: demo_test.sh BUILD_DIR SOURCE_DIR CASE
set -uo pipefail

build=$(cd "$1" && pwd)
src=$2
case_name=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tmp=$scratch/tmp
mkdir -p "$tmp"
out=$scratch/out
err=$scratch/err

fail() {
    echo "FAIL ($case_name): $*" >&2
    echo "--- demo output:" >&2
    cat "$out" >&2 2>/dev/null
    echo "--- demo errors:" >&2
    cat "$err" >&2 2>/dev/null
    exit 1
}

# A build folder whose programs run the real ones, but for rtdemo's "sql" mode ($1) and
# velmsrv's serving (anything but --add-user, $2) when the case gives shell text for them
# (the real program is $REAL there).
fake_build() {
    local fake=$scratch/fake
    mkdir -p "$fake/bin"
    for p in velmsrv asfwire rtdemo; do
        printf '#!/bin/sh\nexec "%s" "$@"\n' "$build/bin/$p" >"$fake/bin/$p"
    done
    if [ -n "${1:-}" ]; then
        # shellcheck disable=SC2016
        printf '#!/bin/sh\nREAL="%s"\nif [ "$1" = sql ]; then\n%s\nfi\nexec "$REAL" "$@"\n' \
            "$build/bin/rtdemo" "$1" >"$fake/bin/rtdemo"
    fi
    if [ -n "${2:-}" ]; then
        # shellcheck disable=SC2016
        printf '#!/bin/sh\nREAL="%s"\nif [ "$1" != --add-user ]; then\n%s\nfi\n%s\n' \
            "$build/bin/velmsrv" "$2" 'exec "$REAL" "$@"' >"$fake/bin/velmsrv"
    fi
    chmod +x "$fake/bin/"*
    echo "$fake"
}

# The server's process id from the demonstration's line.
server_pid() {
    sed -n 's/^demo: the stand-in server (pid \([0-9]*\)) listens on .*/\1/p' "$out"
}

# Nothing of the demonstration is left: no process that names the scratch folder, no
# temporary directory.
check_nothing_left() {
    local pid
    pid=$(server_pid)
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        fail "the stand-in server (pid $pid) is still alive"
    fi
    for f in /proc/[0-9]*/cmdline; do
        if tr '\0' ' ' <"$f" 2>/dev/null | grep -qF -- "$scratch/"; then
            fail "a process of the test is still alive: $(tr '\0' ' ' <"$f")"
        fi
    done
    [ -z "$(ls -A "$tmp")" ] || fail "the temporary directory was left: $(ls -A "$tmp")"
}

run_demo() {
    TMPDIR=$tmp bash "$src/examples/demo.sh" "$@" >"$out" 2>"$err" </dev/null
}

case $case_name in
run)
    printf 'demo-test-%s-%s\n' "$$" "$RANDOM$RANDOM" >"$scratch/password"
    chmod 600 "$scratch/password"
    run_demo "$build" --password-file "$scratch/password" --keep-log "$scratch/log"
    rc=$?
    [ $rc -eq 0 ] || fail "the demonstration exits $rc"
    grep -qx 'demo: done' "$out" || fail "no closing line"
    # The rows fetched are the rows inserted, in their order, and no others.
    # (The embedded-SQL program's own INSERT lines come after tarn's line.)
    inserted=$(sed -n '/^tarn esqldemo\.ec/q; s/^  INSERT \((.*)\): 1 row$/\1/p' "$out")
    fetched=$(sed -n 's/^  FETCH demo_items: row [1-3] \((.*)\)$/\1/p' "$out")
    want="(1, 'bolt', 0.25, 2026-01-05)
(2, 'hex nut M8', 1234.50, 1999-12-31)
(3, 'washer', -7.05, 2000-02-29)"
    [ "$inserted" = "$want" ] || fail "the inserted rows are: $inserted"
    [ "$fetched" = "$want" ] || fail "the fetched rows are: $fetched"
    [ "$(grep -c '^  FETCH demo_items: row ' "$out")" -eq 3 ] || fail "not three rows fetched"
    grep -qx '  FETCH demo_items: SQLCODE 100, no more rows after 3' "$out" \
        || fail "the fetch did not end with SQLCODE 100"
    # The count and the sum, read into an int and a DECIMAL.
    grep -qx '  SELECT count(\*), sum(price) FROM items: 3 rows, 1227.70' "$out" \
        || fail "no count and sum of the rows"
    for s in 'server entry demo_server: vksoctcp, host 127.0.0.1, port [0-9]*: stored' \
             'CONNECT TO "demo@demo_server" USER "demo": ok' 'CREATE TABLE items .*: ok' \
             'DECLARE demo_items CURSOR FOR .*: ok' 'OPEN demo_items: ok' \
             'CLOSE demo_items: ok' 'FREE demo_items: ok' 'DISCONNECT CURRENT: ok'; do
        grep -qx "  $s" "$out" || fail "no line '$s'"
    done
    error_line='  INSERT INTO no_such_table (fails on purpose): failed, SQLCODE -206, '
    error_line+='SQLSTATE [0-9A-Z]\{5\}: The table no_such_table is not in the database\.'
    grep -qx "$error_line" "$out" || fail "the failing statement's SQLCODE and text are missing"
    # The association of asfwire and the tour before it.
    grep -q '^Threads:$' "$out" || fail "the tour of the runtime did not run"
    grep -qx '  INSERT with bind values: "insert into items values (?, ?, ?, ?)", once a row, the values sent:' \
        "$out" || fail "the statement of the bind values is not shown"
    grep -qx '  SQ_VERSION sent, answered with the server'"'"'s version text "[^"]*"' "$out" \
        || fail "the association's exchange is not shown in words"
    # The embedded-SQL program that tarn built, in one command, and its lines in order; the
    # database it made is a file of the server's data folder.
    grep -qx 'VELMORTA-TARN Version 9.51.TC1  ' "$out" || fail "tarn showed no banner"
    esql_want='  CONNECT TO "esql" USER "demo": ok
  CREATE DATABASE esql_items: ok
  DATABASE esql_items: ok
  BEGIN WORK: ok
  CREATE TABLE items (id integer, name char(20), price decimal(8,2)): ok
  INSERT (1, '"'"'bolt'"'"', 0.25): 1 row
  INSERT (2, '"'"'hex nut M8'"'"', 1234.50): 1 row
  INSERT (3, '"'"'washer'"'"', -7.05): 1 row
  OPEN item_rows: ok
  FETCH item_rows: row 1 (1, '"'"'bolt'"'"', 0.25)
  FETCH item_rows: row 2 (2, '"'"'hex nut M8'"'"', 1234.50)
  FETCH item_rows: row 3 (3, '"'"'washer'"'"', -7.05)
  FETCH item_rows: SQLCODE 100, no more rows after 3
  CLOSE item_rows: ok
  FREE item_rows: ok
  SELECT count(*) INTO :count FROM items: 3
  COMMIT WORK: ok
  CREATE DATABASE again (fails on purpose): SQLCODE -330, The database esql_items cannot be created: it exists, or the server creates none.
  DISCONNECT CURRENT: ok'
    esql_got=$(sed -n '/^esqldemo esql demo /,/^demo: /p' "$out" | sed '1d;$d')
    [ "$esql_got" = "$esql_want" ] || fail "esqldemo printed: $esql_got"
    grep -qx "demo: the server's data folder holds esql_items.db, the database esqldemo made" \
        "$out" || fail "no database file of esqldemo"
    odd=$(grep -v -e '^  INSERT INTO no_such_table (fails on purpose): ' \
               -e '^  CREATE DATABASE again (fails on purpose): ' "$out" |
          grep -iE 'cannot|fail|error|refused|live|received=|the bytes ') \
        && fail "lines that look like a failure: $odd"
    [ ! -s "$err" ] || fail "the demonstration wrote to standard error"
    tail -n 1 "$out" | grep -q '^demo: shown: ' || fail "the last line does not say what was shown"
    # No password in the server's log, nor anywhere in the output.
    [ -s "$scratch/log" ] || fail "the server's log was not kept"
    grep -q 'connections live' "$scratch/log" || fail "the server's log has no connection lines"
    grep -qF -f "$scratch/password" "$scratch/log" && fail "the server's log holds the password"
    grep -qF -f "$scratch/password" "$out" "$err" && fail "the output holds the password"
    grep -q '^demo: the stand-in server (pid [0-9]*) is stopped$' "$out" || fail "no stop line"
    check_nothing_left
    ;;
no-server)
    fake=$(fake_build "" 'echo "velmsrv: refusing to start" >&2; exit 3')
    run_demo "$fake"
    rc=$?
    [ $rc -ne 0 ] || fail "the demonstration exits 0"
    grep -qx 'demo: the step "start the stand-in server" failed (exit status 1)' "$err" \
        || fail "no line naming the step"
    grep -q '^demo: the stand-in server (pid' "$out" && fail "a server was reported started"
    check_nothing_left
    ;;
step-fails)
    # The SQL part logs in as a user the server does not know.
    # shellcheck disable=SC2016
    fake=$(fake_build 'shift; exec "$REAL" sql "$1" "$2" intruder "$4"')
    run_demo "$fake"
    rc=$?
    [ $rc -ne 0 ] || fail "the demonstration exits 0"
    refused='^  CONNECT TO "demo@demo_server" USER "intruder": failed, '
    refused+='SQLCODE -[0-9]+, SQLSTATE [0-9A-Z]{5}: .+'
    grep -qE "$refused" "$out" || fail "no failure line of the CONNECT"
    grep -qx 'rtdemo sql: stopped at the step "CONNECT TO "demo@demo_server" USER "intruder""' \
        "$out" || fail "rtdemo sql did not name its step"
    grep -qx 'demo: the step "rtdemo sql" failed (exit status 1)' "$err" \
        || fail "no line naming the demonstration's step"
    [ -n "$(server_pid)" ] || fail "the server was not started"
    grep -q '^demo: the stand-in server (pid [0-9]*) is stopped$' "$out" || fail "no stop line"
    check_nothing_left
    # A password file that others may read is refused before anything is sent.
    printf 'readable\n' >"$scratch/open-password"
    chmod 644 "$scratch/open-password"
    VELMKIT_REGISTRY_DIR=$scratch/registry "$build/bin/rtdemo" sql 127.0.0.1 1 demo \
        "$scratch/open-password" >"$out" 2>"$err"
    rc=$?
    [ $rc -eq 1 ] || fail "rtdemo sql with a readable password file exits $rc"
    grep -qx 'rtdemo sql: stopped at the step "read the password file"' "$out" \
        || fail "the readable password file was not refused"
    ;;
interrupted)
    fake=$(fake_build 'echo "sql mode waits"; exec sleep 60')
    TMPDIR=$tmp bash "$src/examples/demo.sh" "$fake" >"$out" 2>"$err" </dev/null &
    demo=$!
    for _ in $(seq 1 2400); do
        grep -qx 'sql mode waits' "$out" 2>/dev/null && break
        kill -0 "$demo" 2>/dev/null || break
        sleep 0.05
    done
    grep -qx 'sql mode waits' "$out" || fail "the demonstration did not reach the SQL step"
    kill -TERM "$demo"
    wait "$demo"
    rc=$?
    [ $rc -eq 130 ] || fail "the interrupted demonstration exits $rc"
    grep -qx 'demo: interrupted during the step "rtdemo sql"' "$err" \
        || fail "no line naming the interrupted step"
    [ -n "$(server_pid)" ] || fail "the server was not started"
    check_nothing_left
    ;;
*)
    echo "usage: demo_test.sh BUILD_DIR SOURCE_DIR run|no-server|step-fails|interrupted" >&2
    exit 2
    ;;
esac
echo "demo ($case_name): ok"
