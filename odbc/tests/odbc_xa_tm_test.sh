#!/usr/bin/env bash
# A transaction manager of its own (xa_tm_harness) loads the narrow driver, opens rmid 7 with
# "1|DSN=velm_narrow;...", takes that connection from the driver's handle export and inserts
# a row on it in a branch it prepares and commits; pyodbc, through the driver manager, then
# sees the row.
#
#   odbc_xa_tm_test.sh BUILD_DIR SOURCE_DIR HARNESS [PRELOAD]
set -uo pipefail
harness=$3
set -- "$1" "$2" "${4:-}"
export STANDIN_PASSWORD=odbc-xa-tm-pw
# shellcheck source=manager_clients_setup.sh
. "$2/odbc/tests/manager_clients_setup.sh"

t=xa_tm_$$
py() {
    outside 0 "$pyodbc_python" -c 'import pyodbc, sys
c = pyodbc.connect("DSN=velm_narrow;UID=%s;PWD=%s" % (sys.argv[1], sys.argv[2]), autocommit=True)
k = c.cursor()
if sys.argv[3] == "create":
    k.execute("CREATE TABLE %s (a INTEGER)" % sys.argv[4])
else:
    print("rows", *[r[0] for r in k.execute("SELECT a FROM %s ORDER BY a" % sys.argv[4]).fetchall()])
c.close()' "$STANDIN_USER" "$STANDIN_PASSWORD" "$@" 2>&1
}
out=$(py create "$t") || fail "pyodbc could not create the table: $out"
out=$(LSAN_OPTIONS=suppressions=$scratch/lsan.supp "$harness" "$build/lib/libodbcdrv.so" 7 \
    "1|DSN=velm_narrow;UID=$STANDIN_USER;PWD=$STANDIN_PASSWORD" "INSERT INTO $t VALUES (41)" \
    "INSERT INTO $t VALUES (42)" 2>&1) || fail "the transaction manager: $out"
grep -qx committed <<<"$out" || fail "the transaction manager: $out"
out=$(py read "$t") || fail "pyodbc could not read the table: $out"
grep -qx "rows 41 42" <<<"$out" || fail "pyodbc after the commit: $out"
if grep -q "Sanitizer" <<<"$out"; then fail "pyodbc: $out"; fi
echo "PASS"
