#!/usr/bin/env bash
# Character, date-time and interval columns end to end, through the driver manager to the
# stand-in, for both drivers: isql prints the rows of a table of CHAR, VARCHAR, NCHAR,
# LVARCHAR, DATE, DATETIME and INTERVAL columns with NULLs and text beyond ASCII, iusql
# prints the same rows read as wide text, and pyodbc returns str, date and datetime values
# equal to the values inserted, through SQL_C_CHAR and then SQL_C_WCHAR (manager_text.py).
#
#   odbc_text_manager_test.sh BUILD_DIR SOURCE_DIR [PRELOAD]
set -uo pipefail
export STANDIN_PASSWORD=odbc-text-pw
# shellcheck source=manager_clients_setup.sh
. "$2/odbc/tests/manager_clients_setup.sh"

# iusql has an overlapping strncpy of its own and keeps its buffer to the end: the string
# checks and the leak check stay off for it.
iusql_asan=replace_str=0:intercept_strlen=0:intercept_strchr=0:intercept_strndup=0

rows=$(printf '%s\n' \
    'Zoë      |naïve café 日本 😁|ñandú   |größer|2024-02-29|2024-02-29 13:14:15.678|12 03:04:05' \
    '||||||' \
    'plain     ||x         |x|1899-12-31|0001-01-01 00:00:00.000|-1 00:00:01')
# iusql shows each UTF-16 unit it reads as the unit's low byte.
wide_rows=$(printf '%s\n' "$rows" | "$pyodbc_python" -c '
import sys
text = sys.stdin.buffer.read().decode("utf-8")
units = text.encode("utf-16-le")
sys.stdout.buffer.write(bytes(units[i] for i in range(0, len(units), 2)))')

for dsn in $test_dsns; do
    t=isql_$dsn
    out=$(printf '%s\n' \
        "CREATE TABLE $t (k INTEGER, c CHAR(10), v VARCHAR(30), n NCHAR(10), l LVARCHAR(100), d DATE, dt DATETIME YEAR_TO_FRACTION(3), iv INTERVAL DAY_TO_SECOND)" \
        "INSERT INTO $t VALUES (1, 'Zoë', 'naïve café 日本 😁', 'ñandú', 'größer   ', '2024-02-29', '2024-02-29 13:14:15.678', '12 03:04:05')" \
        "INSERT INTO $t VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL)" \
        "INSERT INTO $t VALUES (3, 'plain', '', 'x', 'x', '1899-12-31', '0001-01-01 00:00:00.000', '-1 00:00:01')" \
        "SELECT c, v, n, l, d, dt, iv FROM $t ORDER BY k" \
        | outside 1 isql -b -v -d'|' "$dsn" "$STANDIN_USER" "$STANDIN_PASSWORD" 2>&1) || fail "isql $dsn: $out"
    if grep -q "Sanitizer" <<<"$out"; then fail "isql $dsn: $out"; fi
    got=$(grep '|' <<<"$out")
    [ "$got" = "$rows" ] || fail "isql $dsn: rows
$got
expected
$rows
(all output: $out)"

    out=$(echo "SELECT c, v, n, l, d, dt, iv FROM $t ORDER BY k" \
        | ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}$iusql_asan outside 0 iusql -b -v -d'|' "$dsn" "$STANDIN_USER" \
            "$STANDIN_PASSWORD" 2>&1) || fail "iusql $dsn: $out"
    if grep -q "Sanitizer" <<<"$out"; then fail "iusql $dsn: $out"; fi
    got=$(grep -a '|' <<<"$out")
    [ "$got" = "$wide_rows" ] || fail "iusql $dsn: rows
$(od -c <<<"$got")
expected
$(od -c <<<"$wide_rows")"

    out=$(outside 0 "$pyodbc_python" "$src/odbc/tests/manager_text.py" "$dsn" "py_$dsn" "$STANDIN_PASSWORD" \
        ${dsn#velm_wide} 2>&1) \
        || fail "pyodbc $dsn: $out"
    grep -qx "fetched" <<<"$out" || fail "pyodbc $dsn: $out"
    if grep -q "Sanitizer" <<<"$out"; then fail "pyodbc $dsn: $out"; fi
done
echo "PASS"
