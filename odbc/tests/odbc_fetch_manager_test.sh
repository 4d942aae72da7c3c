#!/usr/bin/env bash
# Rows fetched end to end, through the driver manager to the stand-in, for both drivers:
# isql prints the rows of a SELECT over the numeric types with NULLs, and pyodbc's
# fetchall() returns ints, floats and Decimals equal to the values inserted
# (manager_fetch.py).
#
#   odbc_fetch_manager_test.sh BUILD_DIR SOURCE_DIR [PRELOAD]
set -uo pipefail

build=$(cd "$1" && pwd)
src=$2
preload=${3:-}

scratch=$(mktemp -d)
pid=
cleanup() {
    sh "$src/server/standin-stop" "$pid"
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "${ODBC_OUTSIDE_CLIENTS:-1}" = 0 ]; then
    echo "PASS (no clients built elsewhere in this build)"
    exit 0
fi

export STANDIN_USER=odbcuser
export STANDIN_PASSWORD=odbc-fetch-pw
settings=$(BUILD_DIR=$build VELMSRV=$build/bin/velmsrv sh "$src/server/standin-env" "$scratch/server") \
    || fail "the stand-in server did not start"
eval "$settings"
pid=$STANDIN_PID
export VELMORTADIR=$build

ini=$scratch/ini
mkdir -p "$ini"
cat >"$ini/odbcinst.ini" <<INI
[Velmorta ODBC 3.0 Driver]
Driver = $build/lib/libodbcdrvw.so

[Velmorta ODBC 3.0 Driver (narrow)]
Driver = $build/lib/libodbcdrv.so
INI
cat >"$ini/odbc.ini" <<INI
[velm_wide]
Driver = Velmorta ODBC 3.0 Driver
DATABASE = odbcdb
SERVER = $VELMORTASERVER
CLIENT_LOCALE = en_US.utf8
DB_LOCALE = en_US.utf8

[velm_narrow]
Driver = Velmorta ODBC 3.0 Driver (narrow)
DATABASE = odbcdb
SERVER = $VELMORTASERVER
CLIENT_LOCALE = en_US.utf8
DB_LOCALE = en_US.utf8
INI
export ODBCSYSINI=$ini ODBCINI=$ini/odbc.ini

printf 'leak:isql\nleak:libreadline\nleak:libodbcinst.so\nleak:libodbc.so\n' >"$scratch/lsan.supp"
installer=$(ldd "$build/lib/libodbcdrvw.so" | awk '/libodbcinst/ {print $3}')
# Programs built elsewhere take the sanitizer runtime first; the interpreter keeps its own
# objects to the end, so leaks are looked for in isql only.
outside() {
    local leaks=$1
    shift
    if [ -n "$preload" ]; then
        LD_PRELOAD="$preload${installer:+:$installer}" ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=$leaks \
            LSAN_OPTIONS=suppressions=$scratch/lsan.supp "$@"
    else
        "$@"
    fi
}

pyodbc_python=
for p in python3 /usr/bin/python3; do
    if "$p" -c "import pyodbc" 2>/dev/null; then pyodbc_python=$p; break; fi
done
[ -n "$pyodbc_python" ] || fail "no python3 with pyodbc (./dev installs python3-pyodbc)"

for dsn in velm_wide velm_narrow; do
    t=isql_$dsn
    out=$(printf '%s\n' \
        "CREATE TABLE $t (i INTEGER, s SMALLINT, b INT8, f FLOAT, r SMALLFLOAT, d DECIMAL(12,2), m MONEY, k SERIAL)" \
        "INSERT INTO $t VALUES (1, -2, 9000000000, 2.5, 0.25, 12345.67, 9.99, 0)" \
        "INSERT INTO $t VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0)" \
        "INSERT INTO $t VALUES (-2147483647, 32767, -5, -1e100, 3, -0.05, 0, 0)" \
        "SELECT * FROM $t ORDER BY i" \
        | outside 1 isql -b -v -d'|' "$dsn" "$STANDIN_USER" "$STANDIN_PASSWORD" 2>&1) || fail "isql $dsn: $out"
    if grep -q "Sanitizer" <<<"$out"; then fail "isql $dsn: $out"; fi
    want=$(printf '%s\n' '|||||||2' '-2147483647|32767|-5|-1E+100|3|-0.05|0.0|3' \
        '1|-2|9000000000|2.5|0.25|12345.67|9.99|1')
    got=$(grep '|' <<<"$out")
    [ "$got" = "$want" ] || fail "isql $dsn: rows
$got
expected
$want
(all output: $out)"

    out=$(outside 0 "$pyodbc_python" "$src/odbc/tests/manager_fetch.py" "$dsn" "py_$dsn" "$STANDIN_PASSWORD" \
        ${dsn#velm_wide} 2>&1) \
        || fail "pyodbc $dsn: $out"
    grep -qx "fetched" <<<"$out" || fail "pyodbc $dsn: $out"
    if grep -q "Sanitizer" <<<"$out"; then fail "pyodbc $dsn: $out"; fi
done
echo "PASS"
