#!/usr/bin/env bash
# File data sources end to end.  Each driver loaded without the manager (file_dsn_harness)
# saves a connection to the stand-in with SAVEFILE, the save dialog played by the scripted
# dialog model, then connects by that file with FILEDSN and runs DDL and DML on it; the file
# holds no password.  The driver manager, which reads FILEDSN itself, then takes the file:
# isql -k and pyodbc connect through both drivers and run statements, each one's row count
# checked, and read a query's rows back.
#
#   odbc_file_dsn_manager_test.sh BUILD_DIR SOURCE_DIR HARNESS [PRELOAD]
set -uo pipefail

build=$(cd "$1" && pwd)
src=$2
# shellcheck source=test_drivers.sh
. "$src/odbc/tests/test_drivers.sh"
harness=$3
preload=${4:-}

scratch=$(mktemp -d)
pid=
cleanup() {
    sh "$src/server/standin-stop" "$pid"
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export STANDIN_USER=odbcuser
export STANDIN_PASSWORD=odbc-filedsn-pw
settings=$(BUILD_DIR=$build VELMSRV=$build/bin/velmsrv sh "$src/server/standin-env" "$scratch/server") \
    || fail "the stand-in server did not start"
eval "$settings"
pid=$STANDIN_PID
export VELMORTADIR=$build
user=$STANDIN_USER
pw=$STANDIN_PASSWORD

ini=$scratch/ini
files=$scratch/filedsn
mkdir -p "$ini" "$files"
cat >"$ini/odbcinst.ini" <<INI
[ODBC]
FileDSNPath = $files

[Velmorta ODBC 3.0 Driver]
Driver = $build/lib/libodbcdrvw.so

[Velmorta ODBC 3.0 Driver (narrow)]
Driver = $build/lib/libodbcdrv.so
INI
: >"$ini/odbc.ini"
export ODBCSYSINI=$ini ODBCINI=$ini/odbc.ini
unset DISPLAY VELMKIT_UI_FACE

printf 'leak:iusql\nleak:libreadline\nleak:libodbcinst.so\n' >"$scratch/lsan.supp"
installer=$(ldd "$build/lib/libodbcdrvw.so" | awk '/libodbcinst/ {print $3}')
# The interpreter keeps its own objects to the end: leaks are looked for in isql only.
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

# pyodbc lives in the system's interpreter, where ./dev installs it.
pyodbc_python=
for p in python3 /usr/bin/python3; do
    if "$p" -c "import pyodbc" 2>/dev/null; then pyodbc_python=$p; break; fi
done
[ "${ODBC_OUTSIDE_CLIENTS:-1}" = 0 ] || [ -n "$pyodbc_python" ] || fail "no python3 with pyodbc (./dev installs python3-pyodbc)"

network="SERVER=$VELMORTASERVER;HOST=127.0.0.1;SERVICE=$STANDIN_PORT;PROTOCOL=vxsoctcp;DATABASE=odbcdb"
network="$network;CLIENT_LOCALE=en_US.utf8;DB_LOCALE=en_US.utf8"
for lib in $test_libs; do
    case $lib in
    odbcdrvw) driver="Velmorta ODBC 3.0 Driver" ;;
    *) driver="Velmorta ODBC 3.0 Driver (narrow)" ;;
    esac
    # The save dialog, started in the folder SAVEFILE names, is answered with a name in it.
    printf 'file t_%s\n' "$lib" >"$scratch/save.script"
    out=$(VELMKIT_UI_SCRIPT=$scratch/save.script VELMKIT_UI_TRANSCRIPT=$scratch/save.transcript \
        LSAN_OPTIONS=suppressions=$scratch/lsan.supp \
        "$harness" "$build/lib/lib$lib.so" 1 "DRIVER=$driver;$network;UID=$user;PWD=$pw;SAVEFILE=$files/" 2>&1) \
        || fail "$lib: the connect with SAVEFILE: $out"
    grep -qxF "file save \"Save as a File Data Source\" \"$files/*.dsn\" -> \"t_$lib\"" "$scratch/save.transcript" \
        || fail "$lib: the save dialog: $(cat "$scratch/save.transcript")"
    saved=$files/t_$lib.dsn
    [ -f "$saved" ] || fail "$lib: no file saved"
    grep -qxF "DRIVER=$driver" "$saved" || fail "$lib: the file names no driver: $(cat "$saved")"
    grep -qxF "SERVER=$VELMORTASERVER" "$saved" || fail "$lib: the file names no server: $(cat "$saved")"
    if grep -q "^PWD=" "$saved" || grep -qF "$pw" "$saved"; then fail "$lib: the file holds the password"; fi

    # The file, read without prompting (no script is needed: no dialog is shown), and
    # statements run on the connection it made.
    t=fd_$lib
    out=$(LSAN_OPTIONS=suppressions=$scratch/lsan.supp "$harness" "$build/lib/lib$lib.so" 0 \
        "FILEDSN=$saved;UID=$user;PWD=$pw" "CREATE TABLE $t (a INTEGER, b VARCHAR(10))" \
        "INSERT INTO $t VALUES (1, 'x')" "INSERT INTO $t VALUES (2, 'y')" "UPDATE $t SET b = 'z' WHERE a >= 1" \
        "SELECT a, b FROM $t" "DELETE FROM $t WHERE a = 9" 2>&1) || fail "$lib: the connect with FILEDSN: $out"
    counts=$(awk '$1 == "rows" {print $2}' <<<"$out" | tr '\n' ' ')
    # A query's row count is unknown (-1) until its rows are fetched.
    [ "$counts" = "0 1 1 2 -1 " ] && grep -qx "no data" <<<"$out" || fail "$lib: row counts '$counts' by FILEDSN: $out"
    # Prompting with no display and no script: the open dialog is cancelled, the connect refused.
    out=$(LSAN_OPTIONS=suppressions=$scratch/lsan.supp "$harness" "$build/lib/lib$lib.so" 1 \
        "FILEDSN=$saved;UID=$user;PWD=$pw" 2>&1) && fail "$lib: connected with its dialog cancelled: $out"
    grep -q "^diag HY000 -11099 " <<<"$out" || fail "$lib: the cancelled open dialog: $out"

    # The manager reads the file itself (a name in its FileDSNPath) and connects.
    if [ "${ODBC_OUTSIDE_CLIENTS:-1}" != 0 ]; then
        # isql -k passes the string to SQLDriverConnect, pyodbc to SQLDriverConnectW.
        cs="FILEDSN=t_$lib.dsn;UID=$user;PWD=$pw"
        # -b: one statement a line, SQLRowCount's answer printed for each.
        t=isql_$lib
        out=$(printf '%s\n' "CREATE TABLE $t (a INTEGER)" "INSERT INTO $t VALUES (1)" "INSERT INTO $t VALUES (2)" \
            "DELETE FROM $t WHERE a >= 1" | outside 1 isql -b -v -k "$cs" 2>&1) || fail "isql -k FILEDSN ($lib): $out"
        if grep -q "Sanitizer" <<<"$out"; then fail "isql -k FILEDSN ($lib): $out"; fi
        counts=$(grep -o "SQLRowCount returns -\?[0-9]*" <<<"$out" | awk '{print $3}' | tr '\n' ' ')
        [ "$counts" = "0 1 1 2 " ] || fail "isql -k FILEDSN ($lib): row counts '$counts': $out"
        # A query's rows read back on a connection made by the file (-d, : one row a line).
        out=$(printf '%s\n' "INSERT INTO $t VALUES (7)" "INSERT INTO $t VALUES (-3)" "SELECT a, a * 10 FROM $t ORDER BY a" \
            | outside 1 isql -b -d: -k "$cs" 2>&1) || fail "isql -k FILEDSN ($lib) query: $out"
        if grep -q "Sanitizer" <<<"$out"; then fail "isql -k FILEDSN ($lib) query: $out"; fi
        [ "$(grep ':' <<<"$out" | tr '\n' ' ')" = "-3:-30 7:70 " ] || fail "isql -k FILEDSN ($lib): the rows read: $out"
        out=$(outside 0 "$pyodbc_python" -c 'import pyodbc, sys
c = pyodbc.connect(sys.argv[1], autocommit=True)
print("Connected!", c.getinfo(pyodbc.SQL_DRIVER_NAME))
t = "py_" + sys.argv[2]
k = c.cursor()
counts = [k.execute(s).rowcount for s in ("CREATE TABLE %s (a INTEGER)" % t, "INSERT INTO %s VALUES (1)" % t,
                                          "UPDATE %s SET a = 2" % t, "DELETE FROM %s" % t)]
print("rows", *counts)
# A query: its columns described and its rows read.
k.execute("INSERT INTO %s VALUES (5)" % t)
k.execute("INSERT INTO %s VALUES (3)" % t)
print("columns", *[d[0] for d in k.execute("SELECT a, a + 1 AS b FROM %s ORDER BY a" % t).description])
print("fetched", *["%d/%d" % (a, b) for a, b in k.fetchall()])
c.close()' "$cs" "$lib" 2>&1) || fail "pyodbc FILEDSN ($lib): $out"
        grep -qix "Connected! $lib.dll" <<<"$out" || fail "pyodbc FILEDSN ($lib): $out"
        grep -qx "rows 0 1 1 1" <<<"$out" || fail "pyodbc FILEDSN ($lib): row counts: $out"
        grep -qx "columns a b" <<<"$out" || fail "pyodbc FILEDSN ($lib): the query: $out"
        grep -qx "fetched 3/4 5/6" <<<"$out" || fail "pyodbc FILEDSN ($lib): the rows read: $out"
        if grep -q "Sanitizer" <<<"$out"; then fail "pyodbc FILEDSN ($lib): $out"; fi
    fi
done
echo "PASS"
