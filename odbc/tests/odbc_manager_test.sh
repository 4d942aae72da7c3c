#!/usr/bin/env bash
# The drivers under the driver manager: a private ODBCSYSINI and ODBCINI registering both
# drivers and a data source of each (naming the stand-in server that standin-env starts, its
# database and locales), then the manager's own tools, programs built elsewhere connecting
# and disconnecting (isql, iusql, python3), the wire trace of a connect, and the harness.
#
#   odbc_manager_test.sh BUILD_DIR SOURCE_DIR HARNESS [PRELOAD]
#
# PRELOAD is the sanitizer runtime to preload into the programs built elsewhere (isql,
# iusql, python3), which load the sanitized drivers; empty in the plain build.
set -uo pipefail

build=$(cd "$1" && pwd)
src=$2
# shellcheck source=test_drivers.sh
. "$src/odbc/tests/test_drivers.sh"
harness=$3
preload=${4:-}

scratch=$(mktemp -d)
pid=
old_pid=
cleanup() {
    sh "$src/server/standin-stop" "$pid"
    [ -z "$old_pid" ] || sh "$src/server/standin-stop" "$old_pid"
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export STANDIN_USER=odbcuser
export STANDIN_PASSWORD=odbc-standin-pw
settings=$(BUILD_DIR=$build VELMSRV=$build/bin/velmsrv sh "$src/server/standin-env" "$scratch/server") \
    || fail "the stand-in server did not start"
eval "$settings"
pid=$STANDIN_PID
export VELMORTADIR=$build

ini=$scratch/ini
mkdir -p "$ini"
trace=$scratch/manager.trace
cat >"$ini/odbcinst.ini" <<INI
[ODBC]
Trace = Yes
TraceFile = $trace

[Velmorta ODBC 3.0 Driver]
Description = wide-character driver
Driver = $build/lib/libodbcdrvw.so
DontDLClose = 0

[Velmorta ODBC 3.0 Driver (narrow)]
Description = narrow-character driver
Driver = $build/lib/libodbcdrv.so
DontDLClose = 0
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

[velm_xa_wide]
Driver = Velmorta ODBC 3.0 Driver
DATABASE = odbcdb
SERVER = $VELMORTASERVER
UID = $STANDIN_USER
PWD = $STANDIN_PASSWORD
OPTIMIZEAUTOCOMMIT = 1
CLIENT_LOCALE = en_US.utf8
DB_LOCALE = en_US.utf8

[velm_xa_narrow]
Driver = Velmorta ODBC 3.0 Driver (narrow)
DATABASE = odbcdb2
SERVER = $VELMORTASERVER
UID = $STANDIN_USER
PWD = $STANDIN_PASSWORD
OPTIMIZEAUTOCOMMIT = 1
CLIENT_LOCALE = en_US.utf8
DB_LOCALE = en_US.utf8
INI
export ODBCSYSINI=$ini ODBCINI=$ini/odbc.ini ODBC_TRACE_FILE=$trace ODBC_FIXTURE=1

# The manager's installer lists both drivers from this odbcinst.ini.
drivers=$(odbcinst -q -d) || fail "odbcinst -q -d failed"
for d in "[Velmorta ODBC 3.0 Driver]" "[Velmorta ODBC 3.0 Driver (narrow)]"; do
    grep -qxF "$d" <<<"$drivers" || fail "odbcinst -q -d does not list $d: $drivers"
done
sources=$(odbcinst -q -s) || fail "odbcinst -q -s failed"
grep -qx "\[velm_wide\]" <<<"$sources" && grep -qx "\[velm_narrow\]" <<<"$sources" \
    || fail "odbcinst -q -s does not list both data sources: $sources"

# Programs built elsewhere load the drivers; the sanitized drivers need their runtime first.
# Leaks are looked for in the C programs, but for what iusql, readline and the installer
# library keep of their own to the end (the installer library's profile cache, which it drops
# unfreed when the process ends; preloaded, so that its frames are named); the interpreter
# keeps its own objects to the end.
printf 'leak:iusql\nleak:libreadline\nleak:libodbcinst.so\n' >"$scratch/lsan.supp"
installer=$(ldd "$build/lib/libodbcdrvw.so" | awk '/libodbcinst/ {print $3}')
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
clean() { if grep -q "Sanitizer" <<<"$2"; then fail "$1: $2"; fi; }
if [ "${ODBC_OUTSIDE_CLIENTS:-1}" != 0 ]; then
    user=$STANDIN_USER
    pw=$STANDIN_PASSWORD
    for dsn in $test_dsns; do
        # A data source, user and password: connected, and a clean quit.
        for tool in isql iusql; do
            out=$(echo quit | outside 1 "$tool" -v "$dsn" "$user" "$pw" 2>&1) || fail "$tool -v $dsn: $out"
            grep -q "Connected!" <<<"$out" || fail "$tool -v $dsn: $out"
            clean "$tool -v $dsn" "$out"
        done
        # A wrong password: the server's refusal, with the driver's prefix and its SQLSTATE.
        out=$(echo quit | outside 1 isql -v "$dsn" "$user" not-the-password 2>&1) && fail "isql $dsn connected: $out"
        grep -qF "[28000][unixODBC][Velmorta][Velmorta ODBC Driver][Velmorta]The user $user is not known to the server" \
            <<<"$out" || fail "isql -v $dsn with a wrong password: $out"
        clean "isql -v $dsn (wrong password)" "$out"
    done
    # iusql connects through the wide connect entry.
    grep -q "SQLDriverConnectW.c" "$trace" || fail "iusql did not connect through SQLDriverConnectW"

    # A connection string without a data source, under the binary wire trace.
    for lib in $test_libs; do
        driver=$(driver_name_of "$lib")
        wire=$scratch/wire_$(tr -dc a-z <<<"$driver")
        cs="DRIVER={$driver};SERVER=$VELMORTASERVER;HOST=127.0.0.1;SERVICE=$STANDIN_PORT;PROTOCOL=vxsoctcp"
        cs="$cs;DATABASE=odbcdb;UID=$user;PWD=$pw"
        out=$(echo quit | SQLIDEBUG=2:$wire outside 1 isql -v -k "$cs" 2>&1) || fail "isql -k ($driver): $out"
        grep -q "Connected!" <<<"$out" || fail "isql -k ($driver): $out"
        clean "isql -k ($driver)" "$out"
        files=$(ls "$wire"_* 2>/dev/null) || fail "no wire trace of isql -k ($driver)"
        printed=$("$build/bin/sqlidump" $files 2>&1) || fail "sqlidump: $printed"
        for want in "SQ_INTERNALVER" "Internal Version Number: 305" "SQ_INFO" '"OPTOFC"=' '"VLM_LONGID"=' "SQ_EXIT"; do
            grep -qF "$want" <<<"$printed" || fail "the wire trace of isql -k ($driver) lacks $want: $printed"
        done
        if grep -qaF "$pw" $files; then fail "the wire trace holds the password"; fi
    done
    if grep -qaF "$pw" "$scratch/server/log"; then fail "the stand-in's log holds the password"; fi

    out=$(outside 0 python3 "$src/odbc/tests/manager_connect.py" "$user" "$pw" $test_dsns 2>&1) \
        || fail "python3 through the manager: $out"
    clean python3 "$out"

    # pyodbc (in the system's interpreter, where ./dev installs it) with both drivers: by a
    # data source, and by a connection string to a 7.31 stand-in of its own.
    pyodbc_python=
    for p in python3 /usr/bin/python3; do
        if "$p" -c "import pyodbc" 2>/dev/null; then pyodbc_python=$p; break; fi
    done
    [ -n "$pyodbc_python" ] || fail "no python3 with pyodbc (./dev installs python3-pyodbc)"
    old=$(BUILD_DIR=$build VELMSRV=$build/bin/velmsrv sh "$src/server/standin-env" "$scratch/old" \
        --version-number 0 --version-text 7.31.TD2 --server-name velm_old) || fail "the 7.31 stand-in did not start"
    old_port=$(sed -n "s/^export STANDIN_PORT='\(.*\)'\$/\1/p" <<<"$old")
    old_pid=$(sed -n "s/^export STANDIN_PID='\(.*\)'\$/\1/p" <<<"$old")
    by_dsn=() by_string=()
    for lib in $test_libs; do
        by_dsn+=("$(tag_of "$lib"):DSN=$(dsn_of "$lib");UID=$user;PWD=$pw")
        by_string+=("$(tag_of "$lib"):DRIVER={$(driver_name_of "$lib")}")
    done
    out=$(outside 0 "$pyodbc_python" "$src/odbc/tests/manager_pyodbc.py" 128 "${by_dsn[@]}" 2>&1) \
        || fail "pyodbc through the manager: $out"
    clean pyodbc "$out"
    # The 7.31 server has no entry in the registry: its settings reach the runtime through the
    # process environment, where a VELMORTASERVER of the process's own would be found first.
    cs="SERVER=velm_old;HOST=127.0.0.1;SERVICE=$old_port;PROTOCOL=vxsoctcp;DATABASE=odbcdb;UID=$user;PWD=$pw"
    out=$(outside 0 env -u VELMORTASERVER "$pyodbc_python" "$src/odbc/tests/manager_pyodbc.py" 18 \
        "${by_string[@]/%/;$cs}" 2>&1) \
        || fail "pyodbc against the 7.31 stand-in: $out"
    clean pyodbc "$out"

    # Statements: pyodbc's cursor() and close() allocate and free them in the driver, and the
    # manager's trace shows the calls; a connection closed with a cursor left drops it.
    at=$(wc -c <"$trace")
    out=$(outside 0 "$pyodbc_python" "$src/odbc/tests/manager_stmt.py" "${by_dsn[@]}" 2>&1) \
        || fail "pyodbc cursors through the manager: $out"
    clean pyodbc "$out"
    calls=$(tail -c +$((at + 1)) "$trace")
    for want in "SQLAllocHandle.c" "Handle Type = 3" "SQLFreeHandle.c"; do
        grep -qF "$want" <<<"$calls" || fail "the manager's trace of pyodbc's cursors lacks $want"
    done
    # A stand-in killed under open statements: freeing them and the connection comes back.
    for lib in $test_libs; do
        driver=$(driver_name_of "$lib")
        tag=$(tr -dc a-z <<<"$driver")
        doomed=$(BUILD_DIR=$build VELMSRV=$build/bin/velmsrv sh "$src/server/standin-env" "$scratch/doomed_$tag" \
            --server-name "velm_doomed$tag") || fail "the stand-in to kill did not start"
        d_port=$(sed -n "s/^export STANDIN_PORT='\(.*\)'\$/\1/p" <<<"$doomed")
        d_pid=$(sed -n "s/^export STANDIN_PID='\(.*\)'\$/\1/p" <<<"$doomed")
        cs="DRIVER={$driver};SERVER=velm_doomed$tag;HOST=127.0.0.1;SERVICE=$d_port;PROTOCOL=vxsoctcp"
        cs="$cs;DATABASE=odbcdb;UID=$user;PWD=$pw"
        wire=$scratch/wire_doomed_$tag
        out=$(SQLIDEBUG=2:$wire outside 0 env -u VELMORTASERVER "$pyodbc_python" "$src/odbc/tests/manager_stmt.py" \
            --kill "$d_pid" "x:$cs" 2>&1) || fail "pyodbc with the stand-in killed ($driver): $out"
        clean pyodbc "$out"
        printed=$("$build/bin/sqlidump" "$wire"_* 2>&1)
        if grep -qF "SQ_RELEASE" <<<"$printed"; then fail "a release was sent ($driver): $printed"; fi
    done
fi

# The coordinator tests in the harness read their rows back through pyodbc with this.
if [ "${ODBC_OUTSIDE_CLIENTS:-1}" != 0 ]; then
    {
        echo '#!/usr/bin/env bash'
        if [ -n "$preload" ]; then
            printf 'export LD_PRELOAD=%q ASAN_OPTIONS=%q LSAN_OPTIONS=%q\n' "$preload${installer:+:$installer}" \
                "${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "suppressions=$scratch/lsan.supp"
        fi
        printf 'exec %q %q "$@"\n' "$pyodbc_python" "$src/odbc/tests/manager_rows.py"
    } >"$scratch/pyodbc_rows"
    chmod +x "$scratch/pyodbc_rows"
    export ODBC_PYODBC_ROWS=$scratch/pyodbc_rows
fi
# The harness's cases run on each driver (its parameter 0 the wide one, 1 the narrow one);
# the coordinator's cases enlist both drivers' connections and run with the wide driver's.
case ${ODBC_TEST_DRIVER:-} in
odbcdrvw) cases=(--gtest_filter=-*/1) ;;
odbcdrv) cases=(--gtest_filter=*/1) ;;
*) cases=() ;;
esac
LSAN_OPTIONS=suppressions=$scratch/lsan.supp "$harness" "${cases[@]}" || fail "the harness failed"
echo "PASS"
