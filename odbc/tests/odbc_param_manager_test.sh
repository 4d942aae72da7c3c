#!/usr/bin/env bash
# Parameters end to end, through the driver manager to the stand-in, for both drivers:
# pyodbc's INSERT, UPDATE and SELECT with parameters and executemany of 10,000 rows with and
# without fast_executemany and insert cursors (manager_params.py).
#
#   odbc_param_manager_test.sh BUILD_DIR SOURCE_DIR [PRELOAD]
set -uo pipefail
export STANDIN_PASSWORD=odbc-param-pw
# shellcheck source=manager_clients_setup.sh
. "$2/odbc/tests/manager_clients_setup.sh"

for dsn in $test_dsns; do
    out=$(outside 0 "$pyodbc_python" "$src/odbc/tests/manager_params.py" "$dsn" "p_$dsn" "$STANDIN_PASSWORD" \
        ${dsn#velm_wide} 2>&1) \
        || fail "pyodbc $dsn: $out"
    grep -qx "parameters" <<<"$out" || fail "pyodbc $dsn: $out"
    if grep -q "Sanitizer" <<<"$out"; then fail "pyodbc $dsn: $out"; fi
done
echo "PASS"
