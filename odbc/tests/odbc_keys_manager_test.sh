#!/usr/bin/env bash
# The key catalog functions and SQLGetTypeInfo end to end, through the driver manager to the
# stand-in, for both drivers: pyodbc's statistics(), primaryKeys(), foreignKeys(),
# rowIdColumns(), rowVerColumns() and getTypeInfo(), and the ROWID they report used
# (manager_keys.py).
#
#   odbc_keys_manager_test.sh BUILD_DIR SOURCE_DIR [PRELOAD]
set -uo pipefail
export STANDIN_PASSWORD=odbc-keys-pw
# shellcheck source=manager_clients_setup.sh
. "$2/odbc/tests/manager_clients_setup.sh"

for dsn in $test_dsns; do
    out=$(outside 0 "$pyodbc_python" "$src/odbc/tests/manager_keys.py" "$dsn" "_$dsn" "$STANDIN_PASSWORD" 2>&1) \
        || fail "pyodbc $dsn: $out"
    grep -qx "key rows" <<<"$out" || fail "pyodbc $dsn: $out"
    if grep -q "Sanitizer" <<<"$out"; then fail "pyodbc $dsn: $out"; fi
done
echo "PASS"
