#!/usr/bin/env bash
# Rows fetched end to end, through the driver manager to the stand-in, for both drivers:
# isql prints the rows of a SELECT over the numeric types and BOOLEAN (declared BOOL on the
# stand-in) with NULLs, and pyodbc's fetchall() returns ints, floats, Decimals and bools
# equal to the values inserted (manager_fetch.py).
#
#   odbc_fetch_manager_test.sh BUILD_DIR SOURCE_DIR [PRELOAD]
set -uo pipefail
export STANDIN_PASSWORD=odbc-fetch-pw
# shellcheck source=manager_clients_setup.sh
. "$2/odbc/tests/manager_clients_setup.sh"

for dsn in $test_dsns; do
    t=isql_$dsn
    out=$(printf '%s\n' \
        "CREATE TABLE $t (i INTEGER, s SMALLINT, b INT8, f FLOAT, r SMALLFLOAT, d DECIMAL(12,2), m MONEY, k SERIAL, t BOOL)" \
        "INSERT INTO $t VALUES (1, -2, 9000000000, 2.5, 0.25, 12345.67, 9.99, 0, 't')" \
        "INSERT INTO $t VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL)" \
        "INSERT INTO $t VALUES (-2147483647, 32767, -5, -1e100, 3, -0.05, 0, 0, 'f')" \
        "SELECT * FROM $t ORDER BY i" \
        | outside 1 isql -b -v -d'|' "$dsn" "$STANDIN_USER" "$STANDIN_PASSWORD" 2>&1) || fail "isql $dsn: $out"
    if grep -q "Sanitizer" <<<"$out"; then fail "isql $dsn: $out"; fi
    want=$(printf '%s\n' '|||||||2|' '-2147483647|32767|-5|-1E+100|3|-0.05|0.0|3|0' \
        '1|-2|9000000000|2.5|0.25|12345.67|9.99|1|1')
    got=$(grep '|' <<<"$out")
    [ "$got" = "$want" ] || fail "isql $dsn: rows
$got
expected
$want
(all output: $out)"

    out=$(outside 0 "$pyodbc_python" "$src/odbc/tests/manager_fetch.py" "$dsn" "py_$dsn" "$STANDIN_PASSWORD" 2>&1) \
        || fail "pyodbc $dsn: $out"
    grep -qx "fetched" <<<"$out" || fail "pyodbc $dsn: $out"
    if grep -q "Sanitizer" <<<"$out"; then fail "pyodbc $dsn: $out"; fi
done
echo "PASS"
