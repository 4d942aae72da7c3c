#!/usr/bin/env bash
# Statements and their descriptions end to end, through the driver manager to the stand-in,
# for both drivers: isql runs DDL and DML and prints each statement's row count; pyodbc
# checks cursor.rowcount and the description of a query over one column of each built-in
# type (manager_describe.py).
#
#   odbc_bind_manager_test.sh BUILD_DIR SOURCE_DIR [PRELOAD]
set -uo pipefail
export STANDIN_PASSWORD=odbc-bind-pw
# shellcheck source=manager_clients_setup.sh
. "$2/odbc/tests/manager_clients_setup.sh"

for dsn in $test_dsns; do
    t=isql_$dsn
    # -b: batch mode, one statement a line; SQLRowCount's answer is printed for each.
    out=$(printf '%s\n' "CREATE TABLE $t (a INTEGER, b VARCHAR(10))" \
        "INSERT INTO $t VALUES (1, 'x')" "INSERT INTO $t VALUES (2, 'y')" "INSERT INTO $t VALUES (3, 'z')" \
        "UPDATE $t SET b = 'w' WHERE a >= 2" "DELETE FROM $t WHERE a = 1" "DELETE FROM $t WHERE a = 9" \
        | outside 1 isql -b -v "$dsn" "$STANDIN_USER" "$STANDIN_PASSWORD" 2>&1) || fail "isql $dsn: $out"
    if grep -q "Sanitizer" <<<"$out"; then fail "isql $dsn: $out"; fi
    counts=$(grep -o "SQLRowCount returns -\?[0-9]*" <<<"$out" | awk '{print $3}' | tr '\n' ' ')
    [ "$counts" = "0 1 1 1 2 1 0 " ] || fail "isql $dsn: row counts '$counts': $out"

    out=$(outside 0 "$pyodbc_python" "$src/odbc/tests/manager_describe.py" "$dsn" "py_$dsn" "$STANDIN_PASSWORD" 2>&1) \
        || fail "pyodbc $dsn: $out"
    grep -qx "described" <<<"$out" || fail "pyodbc $dsn: $out"
    if grep -q "Sanitizer" <<<"$out"; then fail "pyodbc $dsn: $out"; fi
done
echo "PASS"
