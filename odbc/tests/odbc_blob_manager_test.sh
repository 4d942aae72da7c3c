#!/usr/bin/env bash
# Character, date-time, TEXT and BYTE parameters end to end, through the driver manager to
# the stand-in, for both drivers: pyodbc inserts str, date and datetime values, 1 MiB of text
# into TEXT and 1 MiB of bytes into BYTE with parameters and reads them back equal
# (manager_blob.py), with the text as UTF-8 and, for the wide driver, as pyodbc's default wide
# text; isql then prints the rows' character, date and short TEXT values.
#
#   odbc_blob_manager_test.sh BUILD_DIR SOURCE_DIR [PRELOAD]
set -uo pipefail
export STANDIN_PASSWORD=odbc-blob-pw
# shellcheck source=manager_clients_setup.sh
. "$2/odbc/tests/manager_clients_setup.sh"

rows=$(printf '%s\n' \
    '1|Zoë      |naïve café|2024-02-29|2024-02-29 13:14:15|' \
    '2|||||' \
    '3|x         ||1899-12-31|0001-01-01 00:00:00|short text')

for run in "velm_wide NARROW" "velm_wide DEFAULT" "velm_narrow NARROW"; do
    set -- $run
    dsn=$1 mode=$2
    [[ " $test_dsns " == *" $dsn "* ]] || continue
    t=py_${dsn}_$mode
    out=$(outside 0 "$pyodbc_python" "$src/odbc/tests/manager_blob.py" "$dsn" "$t" "$STANDIN_PASSWORD" "$mode" 2>&1) \
        || fail "pyodbc $dsn $mode: $out"
    grep -qx "read back" <<<"$out" || fail "pyodbc $dsn $mode: $out"
    if grep -q "Sanitizer" <<<"$out"; then fail "pyodbc $dsn $mode: $out"; fi

    out=$(echo "SELECT k, c, v, d, dt, CASE WHEN k = 3 THEN tx END FROM $t ORDER BY k" \
        | outside 1 isql -b -v -d'|' "$dsn" "$STANDIN_USER" "$STANDIN_PASSWORD" 2>&1) || fail "isql $dsn: $out"
    if grep -q "Sanitizer" <<<"$out"; then fail "isql $dsn: $out"; fi
    got=$(grep '|' <<<"$out")
    [ "$got" = "$rows" ] || fail "isql $dsn $mode: rows
$got
expected
$rows
(all output: $out)"
done
echo "PASS"
