#!/usr/bin/env bash
# Every common host type bound against the stand-in server: hostbind_e2e.ec through the
# preprocessor, compiled with gcc -Wall -Werror, linked with the runtime and run; the values
# it reads back must be the ones it inserted (and NULL through the indicators), and the
# server's SQLite file must hold the row.
#
#   hostbind_e2e_test.sh BUILD_DIR SOURCE_DIR TARNC INCL_DIR [CFLAGS]
set -uo pipefail
E2E_NEEDS_SQLITE3=1
# shellcheck source=e2e_setup.sh
. "$2/tarnc/tests/e2e/e2e_setup.sh"

cp "$src/tarnc/tests/e2e/hostbind_e2e.ec" . || fail "no source"
"$program" hostbind_e2e.ec >tarnc.out 2>&1 || fail "the preprocessor refused it: $(cat tarnc.out)"
[ -s tarnc.out ] && fail "the preprocessor reported: $(cat tarnc.out)"
# shellcheck disable=SC2086
gcc -Wall -Werror $cflags -I "$incl" hostbind_e2e.c -o hostbind -L"$build/lib" -lclientrt \
    -Wl,-rpath,"$build/lib" 2>gcc.err || fail "hostbind_e2e.c does not compile: $(cat gcc.err)"

export STANDIN_USER=tarnc
export STANDIN_PASSWORD=hostbind-e2e
settings=$(BUILD_DIR=$build VELMSRV=$build/bin/velmsrv sh "$src/server/standin-env" "$scratch/server") ||
    fail "the stand-in server did not start"
eval "$settings"
pid=$STANDIN_PID

E2E_DB=hostbind ./hostbind >run.out 2>run.err || fail "the program ended with $?: $(cat run.out run.err)"
cat >expected.out <<'LINES'
smallint -12
integer 123456
long -1234567890
smallfloat 1.50
float 2.250
char [velma              ]
string [ab12]
fixchar [wxyz]
varchar [var text]
decimal 1234.56
money -8.50
date 05/06/2024
datetime 2024-05-06 07:08:09
interval   3 04:05:06
int8 9007199254740993
member 7 23:59
indicators -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1
done
LINES
diff -u expected.out run.out || fail "the values read back differ (- expected, + got)"
db="$scratch/server/data/hostbind.db"
row=$(sqlite3 -cmd ".timeout 5000" -separator '|' "$db" "select s, i, l, name, vc, big, id from hv where i = 123456") ||
    fail "the table cannot be read"
[ "$row" = "-12|123456|-1234567890|velma|var text|9007199254740993|7" ] ||
    fail "the server's file holds: $row"
echo "every common host type went to the server and came back as it was"
