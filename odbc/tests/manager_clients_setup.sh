# Sourced by the manager scripts that drive isql and pyodbc (after `set -uo pipefail`, with
# the script's arguments BUILD_DIR SOURCE_DIR [PRELOAD] and STANDIN_PASSWORD set): the
# stand-in started, the data sources velm_wide and velm_narrow of both drivers, `fail`,
# `outside LEAKS PROGRAM...` (a program built elsewhere with the sanitizer runtime first) and
# `pyodbc_python`.  Without clients built elsewhere the script passes at once.

# shellcheck source=test_drivers.sh
. "$2/odbc/tests/test_drivers.sh"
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
