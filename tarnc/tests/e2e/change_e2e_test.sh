#!/usr/bin/env bash
# The data-change and table-definition fixtures (change.ec, tables.ec) against the stand-in:
# the server texts the preprocessor makes of their statements (TARNC_DUMP=srvtext) are sent
# in order, after the statements of change.server that make tables for the data changes to
# work on; the server's answers must be those change.server gives, and the forms SQLite
# runs must have changed the server's file (a row inserted from a query, the table the first
# CREATE TABLE defines).
#
#   change_e2e_test.sh BUILD_DIR SOURCE_DIR TARNC INCL_DIR CFLAGS SENDER
set -uo pipefail
E2E_NEEDS_SQLITE3=1
# shellcheck source=e2e_setup.sh
. "$2/tarnc/tests/e2e/e2e_setup.sh"
tarnc=$program
sender=$6
here=$src/tarnc/tests/change_tree

cp "$here/change.ec" "$here/tables.ec" . || fail "no fixtures"

for f in change tables; do
    TARNC_DUMP=srvtext "$tarnc" "$f.ec" >"$f.dump" 2>"$f.err" || fail "$f.ec was refused: $(cat "$f.err")"
    sed -n 's/^srvtext [0-9]*:  //p' "$f.dump" | sed 's/;$//' >"$f.texts"
done
# Every text of the fixtures is among the ones change.server sends, in the fixtures' order.
grep -v '^value ' "$here/change.server" | cut -d' ' -f2- >sent_texts
cat change.texts tables.texts >fixture_texts
grep -xF -f fixture_texts sent_texts | diff -u fixture_texts - ||
    fail "change.server does not send the fixtures' texts as the preprocessor writes them"
grep -v '^value ' "$here/change.server" | cut -d' ' -f2- >send.in

export STANDIN_USER=tarnc
export STANDIN_PASSWORD=change-e2e
settings=$(BUILD_DIR=$build VELMSRV=$build/bin/velmsrv sh "$src/server/standin-env" "$scratch/server") ||
    fail "the stand-in server did not start"
eval "$settings"
pid=$STANDIN_PID
export VELMORTADIR=$build
"$sender" send.in >sent.out 2>sender.err || fail "the sender ended with $?: $(cat sender.err)"
diff -u "$here/change.server" sent.out || fail "the server's answers differ (- expected, + got)"
schema=$(sqlite3 -cmd ".timeout 5000" "$scratch/server/data/mt.db" \
    "select sql from sqlite_master where name = 't'") || fail "the server's file cannot be read"
case $schema in
*"a int not null unique"*"references p on delete cascade"*) ;;
*) fail "the table t of the server's file is: $schema" ;;
esac
echo "the fixtures' statements reached the server, and those SQLite runs changed its file"
