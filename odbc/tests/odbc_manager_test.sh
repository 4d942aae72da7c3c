#!/usr/bin/env bash
# The drivers under the driver manager: a private ODBCSYSINI and ODBCINI registering both
# drivers and a data source of each (naming the stand-in server that standin-env starts),
# then the manager's own tools, programs built elsewhere, and the harness.
#
#   odbc_manager_test.sh BUILD_DIR SOURCE_DIR HARNESS [PRELOAD]
#
# PRELOAD is the sanitizer runtime to preload into the programs built elsewhere (isql,
# iusql, python3), which load the sanitized drivers; empty in the plain build.
set -uo pipefail

build=$(cd "$1" && pwd)
src=$2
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
SERVER = $VELMORTASERVER

[velm_narrow]
Driver = Velmorta ODBC 3.0 Driver (narrow)
SERVER = $VELMORTASERVER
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
# Leaks are looked for in the C programs; the interpreter keeps its own objects to the end.
outside() {
    local leaks=$1
    shift
    if [ -n "$preload" ]; then
        LD_PRELOAD="$preload" ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=$leaks "$@"
    else
        "$@"
    fi
}
if [ "${ODBC_OUTSIDE_CLIENTS:-1}" != 0 ]; then
    for tool in isql iusql; do
        for dsn in velm_wide velm_narrow; do
            out=$(outside 1 "$tool" -v "$dsn" </dev/null 2>&1)
            grep -q "Driver does not support this function" <<<"$out" \
                || fail "$tool -v $dsn: $out"
            if grep -q "Sanitizer" <<<"$out"; then fail "$tool -v $dsn: $out"; fi
        done
    done
    out=$(outside 0 python3 "$src/odbc/tests/manager_connect.py" velm_wide velm_narrow 2>&1) \
        || fail "python3 through the manager: $out"
    if grep -q "Sanitizer" <<<"$out"; then fail "python3: $out"; fi
fi

"$harness" || fail "the harness failed"
echo "PASS"
