#!/usr/bin/env bash
# connprobe under a script beside the stand-in: the TCP/IP test of "localhost" succeeds; the
# embedded-SQL test with the stand-in's server entry, host, port, a user of its table and the
# password shows text 102 (114 with a wrong password); the ODBC test through the kit's driver,
# registered in a test odbcinst.ini with a data source naming the stand-in (the file also under
# the name the driver reports, on the library path), shows 112, the driver's answers and its file's size and times.  Close ends the
# program with status 0.
#
# usage: connprobe_e2e_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$1
src=$2
work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && sh "$src/server/standin-stop" "$pid" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

export BUILD_DIR=$build
password=e2e-secret
eval "$(STANDIN_USER=ann STANDIN_PASSWORD=$password VELMSRV=$build/bin/velmsrv \
        "$src/server/standin-env" "$work/standin")"
pid=$STANDIN_PID
export VELMORTADIR=$build
umask 077

protocol=$(sed -n 's/^"'"$VELMORTASERVER"'" multi .*"protocol=\([^"]*\)".*/\1/p' \
    "$VELMKIT_REGISTRY_DIR/machine-registry.txt" | head -n 1)
[ -n "$protocol" ] || fail "no protocol in the stand-in's server entry"

# The kit's driver, and its file under the name it reports on the library path.
mkdir -p "$work/lib" "$work/ini"
ln -s "$build/lib/libodbcdrvw.so" "$work/lib/odbcdrvW.dll"
cat >"$work/ini/odbcinst.ini" <<INI
[Velmorta ODBC 3.0 Driver]
Driver = $build/lib/libodbcdrvw.so
INI
cat >"$work/ini/odbc.ini" <<INI
[velm_e2e]
Driver = Velmorta ODBC 3.0 Driver
DATABASE = demo
SERVER = $VELMORTASERVER
HOST = 127.0.0.1
SERVICE = $STANDIN_PORT
PROTOCOL = $protocol
UID = ann
PWD = $password
CLIENT_LOCALE = en_US.utf8
DB_LOCALE = en_US.utf8
INI
export ODBCSYSINI=$work/ini ODBCINI=$work/ini/odbc.ini LD_LIBRARY_PATH=$work/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}

text() { sed -n "s/^$1\t//p" "$src/desktop/connprobe/connprobe.txt"; }
size=$(stat -L -c %s "$build/lib/libodbcdrvw.so")
cat >"$work/script" <<SCRIPT
type 1003 localhost
click 1007
expect 1011 $(text 116)
expect 1006 127.0.0.1
page 2
type 1000 $VELMORTASERVER
type 1003 127.0.0.1
type 1004 $STANDIN_PORT
type 1002 ann
type 1008 $password
type 1010 demo
click 1012
expect 1016 $(text 102)
type 1008 not-the-password
click 1012
expect 1016 $(text 114)
page 3
type 1015 velm_e2e
click 1016
expect 1020 $(text 112)
expect 1015 velm_e2e
expect 1023 odbcdrvW.dll
expect 1013 ann
expect 1032 $work/lib/odbcdrvW.dll
expect 1033 $size bytes
expect 1034 $(LC_ALL=C date -d "@$(stat -L -c %Y "$build/lib/libodbcdrvw.so")" '+%a %b %e %H:%M:%S %Y')\\n
click 1014
SCRIPT
status=0
# The driver manager's installer library keeps its profile cache to the end, unfreed, and is
# unloaded with probecli before then, so that its frames cannot be named in a suppression:
# leaks are not looked for in this run.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 env -u DISPLAY -u VELMKIT_UI_FACE VELMKIT_UI_SCRIPT="$work/script" VELMKIT_UI_TRANSCRIPT="$work/transcript" \
    "$build/bin/connprobe" >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 0 ] || { cat "$work/err" "$work/transcript" >&2; fail "connprobe ended with $status"; }
grep -q '^FAILED' "$work/transcript" && { cat "$work/transcript" >&2; fail "the script failed"; }
grep -q "$password" "$work/transcript" "$work/out" && fail "the password was shown or printed"
grep -qx 'ODBC connection closed.' "$work/out" || { cat "$work/out" >&2; fail "probecli did not close"; }
echo "ok"
