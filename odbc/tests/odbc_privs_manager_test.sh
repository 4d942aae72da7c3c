#!/usr/bin/env bash
# The privilege and procedure catalog functions end to end, through the driver manager to the
# stand-in, for both drivers: isql makes a table and its grants, then manager_procs.py
# creates three routines through pyodbc, reads them back with procedures() and
# procedureColumns(), and reads the grants with SQLTablePrivilegesW and SQLColumnPrivilegesW.
#
#   odbc_privs_manager_test.sh BUILD_DIR SOURCE_DIR [PRELOAD]
set -uo pipefail
export STANDIN_PASSWORD=odbc-privs-pw
# shellcheck source=manager_clients_setup.sh
. "$2/odbc/tests/manager_clients_setup.sh"

for dsn in $test_dsns; do
    t=pg_$dsn
    out=$(printf '%s\n' \
        "CREATE TABLE $t (id INTEGER, name CHAR(20), price DECIMAL(8,2))" \
        "GRANT SELECT ON $t TO public" \
        "GRANT SELECT, INSERT ON $t TO clerk WITH GRANT OPTION" \
        "GRANT UPDATE ON $t TO audit" \
        "GRANT UPDATE (price) ON $t TO buyer WITH GRANT OPTION" \
        | outside 1 isql -b -v "$dsn" "$STANDIN_USER" "$STANDIN_PASSWORD" 2>&1) || fail "isql $dsn: $out"
    out=$(outside 0 "$pyodbc_python" "$src/odbc/tests/manager_procs.py" "$dsn" "$STANDIN_PASSWORD" "$t" 2>&1) \
        || fail "pyodbc $dsn: $out"
    grep -qx "procedure and privilege rows" <<<"$out" || fail "pyodbc $dsn: $out"
    if grep -q "Sanitizer" <<<"$out"; then fail "pyodbc $dsn: $out"; fi
done
echo "PASS"
