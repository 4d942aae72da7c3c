#!/usr/bin/env bash
# Automatic large objects end to end, through the driver manager to the stand-in, for both
# drivers: pyodbc with connection attribute 2262 inserts 1 MiB of bytes into a BLOB and a
# 1 MiB str into a CLOB, late and from buffers, and reads every row back equal
# (manager_lo.py).
#
#   odbc_lo_manager_test.sh BUILD_DIR SOURCE_DIR [PRELOAD]
set -uo pipefail
export STANDIN_PASSWORD=odbc-lo-pw
# shellcheck source=manager_clients_setup.sh
. "$2/odbc/tests/manager_clients_setup.sh"

for run in "velm_wide WIDE" "velm_narrow NARROW"; do
    set -- $run
    dsn=$1 kind=$2
    [[ " $test_dsns " == *" $dsn "* ]] || continue
    t=pylo_$dsn
    out=$(outside 0 "$pyodbc_python" "$src/odbc/tests/manager_lo.py" "$dsn" "$t" "$STANDIN_PASSWORD" "$kind" 2>&1) \
        || fail "pyodbc $dsn: $out"
    grep -qx "read back" <<<"$out" || fail "pyodbc $dsn: $out"
    if grep -q "Sanitizer" <<<"$out"; then fail "pyodbc $dsn: $out"; fi
done
echo "PASS"
