#!/usr/bin/env bash
# The catalog functions end to end, through the driver manager to the stand-in, for both
# drivers: isql's `help` (SQLTables with every argument NULL) lists a table, a view and a
# public synonym with the system tables, `help TABLE` (SQLColumns) describes each kind of
# column, the same through iusql (the W forms), and pyodbc's tables() and columns()
# (manager_catalog.py).
#
#   odbc_catalog_manager_test.sh BUILD_DIR SOURCE_DIR [PRELOAD]
set -uo pipefail
export STANDIN_PASSWORD=odbc-catalog-pw
# shellcheck source=manager_clients_setup.sh
. "$2/odbc/tests/manager_clients_setup.sh"

# iusql has an overlapping strncpy of its own and keeps its buffer to the end: the string
# checks and the leak check stay off for it.
iusql_asan=replace_str=0:intercept_strlen=0:intercept_strchr=0:intercept_strndup=0

for dsn in $test_dsns; do
    t=ct_$dsn v=cv_$dsn s=cs_$dsn p=cp_$dsn
    listing=$(printf '%s\n' \
        "odbcdb|odbcuser|$p|SYNONYM|" "odbcdb|odbcuser|$t|TABLE|" "odbcdb|odbcuser|$v|VIEW|")
    system=$(printf 'odbcdb|velmorta|%s|SYSTEM TABLE|\n' syscolauth syscolumns sysconstraints sysdefaults \
        sysfragments sysindexes sysprocbody sysprocedures sysreferences syssyntable systabauth systables)
    # The columns as an ODBC 2 application sees them: ODBC 2 type codes, 12 columns and the
    # extended type id.
    columns=$(printf "odbcdb|odbcuser|$t|%s\n" \
        'k|4|INTEGER|10|4|0|10|0||0' \
        'd|3|DECIMAL|8|10|2|10|1||0' \
        'dt|11|DATETIME YEAR TO SECOND|19|16||0|1||0' \
        'iv|110|INTERVAL DAY(2) TO SECOND|11|28|0|0|1||0' \
        's|12|VARCHAR|20|20||0|1||0' \
        'b|1|CHAR|4|4||0|1||0')
    synonym_columns=${columns//|$t|/|$s|}

    out=$(printf '%s\n' \
        "CREATE TABLE $t (k INTEGER NOT NULL, d DECIMAL(8,2), dt DATETIME YEAR_TO_SECOND, iv INTERVAL DAY_TO_SECOND, s VARCHAR(20) DEFAULT 'abc', b CHAR(4) DEFAULT ' ')" \
        "CREATE VIEW $v AS SELECT k, s FROM $t" \
        "CREATE SYNONYM $s FOR $t" \
        "CREATE PUBLIC SYNONYM $p FOR $t" \
        | outside 1 isql -b -v "$dsn" "$STANDIN_USER" "$STANDIN_PASSWORD" 2>&1) || fail "isql $dsn: $out"

    for client in isql iusql; do
        leaks=1 opts=${ASAN_OPTIONS:-}
        if [ $client = iusql ]; then leaks=0 opts=${ASAN_OPTIONS:+$ASAN_OPTIONS:}$iusql_asan; fi
        out=$(printf '%s\n' help "help $t" "help $s" \
            | ASAN_OPTIONS=$opts outside $leaks $client -b -v -d'|' "$dsn" "$STANDIN_USER" "$STANDIN_PASSWORD" 2>&1) \
            || fail "$client $dsn: $out"
        if grep -q "Sanitizer\|ERROR" <<<"$out"; then fail "$client $dsn: $out"; fi
        got=$(grep -aE "_$dsn\|[A-Z]+\|$" <<<"$out")
        [ "$got" = "$listing" ] || fail "$client $dsn help: got
$got
expected
$listing
(all output: $out)"
        got=$(grep -a "|velmorta|" <<<"$out")
        [ "$got" = "$system" ] || fail "$client $dsn help: system tables
$got"
        got=$(grep -a "|$t|[a-z]*|[0-9]" <<<"$out")
        [ "$got" = "$columns" ] || fail "$client $dsn help $t: got
$got
expected
$columns"
        got=$(grep -a "|$s|[a-z]*|[0-9]" <<<"$out")
        [ "$got" = "$synonym_columns" ] || fail "$client $dsn help $s: got
$got
expected
$synonym_columns"
    done

    out=$(outside 0 "$pyodbc_python" "$src/odbc/tests/manager_catalog.py" "$dsn" "_$dsn" "$STANDIN_PASSWORD" 2>&1) \
        || fail "pyodbc $dsn: $out"
    grep -qx "catalog rows" <<<"$out" || fail "pyodbc $dsn: $out"
    if grep -q "Sanitizer" <<<"$out"; then fail "pyodbc $dsn: $out"; fi
done
echo "PASS"
