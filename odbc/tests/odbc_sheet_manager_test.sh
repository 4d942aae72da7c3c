#!/usr/bin/env bash
# The driver's dialogs end to end, for both drivers.  The installer's SQLConfigDataSourceW
# with a window makes the driver show its setup sheet, which a script plays: the data source
# named, the stand-in's server chosen from the registry's list, the database list opened,
# the connection tested, the server's database locale asked for, then OK.  isql connects by
# the data source and odbcinst shows its values.  SQLDriverConnectW through the manager with
# a window and SQL_DRIVER_COMPLETE on "DSN=NAME" without a password shows the connection
# sheet, where the script types it; the connection runs a statement.
#
#   odbc_sheet_manager_test.sh BUILD_DIR SOURCE_DIR HARNESS [PRELOAD]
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
export STANDIN_PASSWORD=odbc-sheet-pw
settings=$(BUILD_DIR=$build VELMSRV=$build/bin/velmsrv sh "$src/server/standin-env" "$scratch/server") \
    || fail "the stand-in server did not start"
eval "$settings"
pid=$STANDIN_PID
export VELMORTADIR=$build
user=$STANDIN_USER
pw=$STANDIN_PASSWORD
export VELMKIT_PASSWORD_KEYFILE=$scratch/password.key

ini=$scratch/ini
mkdir -p "$ini"
cat >"$ini/odbcinst.ini" <<INI
[Velmorta ODBC 3.0 Driver]
Driver = $build/lib/libodbcdrvw.so
Setup = $build/lib/libodbcdrvw.so

[Velmorta ODBC 3.0 Driver (narrow)]
Driver = $build/lib/libodbcdrv.so
Setup = $build/lib/libodbcdrv.so
INI
: >"$ini/odbc.ini"
export ODBCSYSINI=$ini ODBCINI=$ini/odbc.ini
unset DISPLAY VELMKIT_UI_FACE

printf 'leak:isql\nleak:libreadline\nleak:libodbcinst.so\nleak:libodbc.so\nleak:libltdl\n' >"$scratch/lsan.supp"
export LSAN_OPTIONS=suppressions=$scratch/lsan.supp
installer=$(ldd "$build/lib/libodbcdrvw.so" | awk '/libodbcinst/ {print $3}')
outside() {
    if [ -n "$preload" ]; then
        LD_PRELOAD="$preload${installer:+:$installer}" "$@"
    else
        "$@"
    fi
}

# A database for the list and the test.
for db in sheetdb; do
    out=$("$harness" connect "DRIVER=$build/lib/libodbcdrvw.so;SERVER=$VELMORTASERVER;HOST=127.0.0.1;SERVICE=$STANDIN_PORT;PROTOCOL=vxsoctcp;DATABASE=$db;UID=$user;PWD=$pw;CLIENT_LOCALE=en_US.utf8;DB_LOCALE=en_US.utf8" \
        "CREATE TABLE made (a INTEGER)" 2>&1) || fail "the database $db: $out"
done

for lib in $test_libs; do
    case $lib in
    odbcdrvw) driver="Velmorta ODBC 3.0 Driver" ;;
    *) driver="Velmorta ODBC 3.0 Driver (narrow)" ;;
    esac
    name=sheet_$lib
    # The password is typed for the test, the database list and the server's locale (the
    # stand-in's database locale, asked for by the server-locale box) only: the data source
    # keeps none.
    cat >"$scratch/setup.script" <<SCRIPT
type 1201 $name
type 1202 made through the setup sheet
page 2
choose 1301 $VELMORTASERVER
expect 1302 127.0.0.1
expect 1303 $STANDIN_PORT
type 1307 $user
type 1308 $pw
key 1306 DOWN
choose 1306 sheetdb
click 1309
answer ok
page 3
type 1401 en_US.utf8
check 1403 1
expect 1402 en_US.819
page 2
type 1308 
page 4
page 5
click ok
answer ok
SCRIPT
    out=$(VELMKIT_UI_SCRIPT=$scratch/setup.script VELMKIT_UI_TRANSCRIPT=$scratch/setup.transcript \
        outside "$harness" config "$driver" "$name" 2>&1) || fail "$lib: the setup sheet: $out $(cat "$scratch/setup.transcript" 2>/dev/null)"
    t=$(cat "$scratch/setup.transcript")
    grep -qF 'box information "Test connection": "The connection test succeeded." [ok] -> ok' <<<"$t" \
        || fail "$lib: the test connection: $t"
    grep -qF '  choose 1306 "sheetdb"' <<<"$t" || fail "$lib: the database list: $t"
    if grep -qF "$pw" <<<"$t"; then fail "$lib: the transcript shows the password"; fi

    values=$(odbcinst -q -s -n "$name" 2>&1) || fail "$lib: odbcinst: $values"
    for want in "Driver=$driver" "SERVER=$VELMORTASERVER" "DATABASE=sheetdb" "UID=$user" "CLIENT_LOCALE=en_US.utf8" \
        "DESCRIPTION=made through the setup sheet" "USESERVERDBLOCALE=1"; do
        grep -qixF "$want" <<<"$values" || fail "$lib: odbcinst shows no $want: $values"
    done
    if grep -qF "$pw" <<<"$values"; then fail "$lib: the data source holds the password"; fi

    # isql, built without the build's sanitizer, can carry only AddressSanitizer's runtime.
    if [ "${ODBC_OUTSIDE_CLIENTS:-1}" != 0 ]; then
        out=$(echo quit | outside isql "$name" "$user" "$pw" 2>&1) || fail "isql $name: $out"
        grep -q "Connected!" <<<"$out" || fail "isql $name: $out"
        if grep -q "Sanitizer" <<<"$out"; then fail "isql $name: $out"; fi
    fi

    # The data source has no password: the connection sheet asks for it.
    printf 'type 1308 %s\nclick ok\n' "$pw" >"$scratch/connect.script"
    out=$(VELMKIT_UI_SCRIPT=$scratch/connect.script VELMKIT_UI_TRANSCRIPT=$scratch/connect.transcript \
        outside "$harness" connect "DSN=$name" "INSERT INTO made VALUES (1)" 2>&1) \
        || fail "$lib: the connection sheet: $out $(cat "$scratch/connect.transcript" 2>/dev/null)"
    grep -qx "exec 0" <<<"$out" || fail "$lib: the statement: $out"
    t=$(cat "$scratch/connect.transcript")
    grep -qF 'sheet "Velmorta ODBC Driver Setup" pages "Connection" "Environment" "Advanced"' <<<"$t" \
        || fail "$lib: no connection sheet: $t"
    if grep -qF "$pw" <<<"$t"; then fail "$lib: the transcript shows the password"; fi

    # A database whose name holds a quote: the locale query finds it (the name goes to the
    # server as a parameter value); the sheet is cancelled, nothing is written.
    : >"$scratch/server/data/o'brien.db"
    cat >"$scratch/quote.script" <<SCRIPT
type 1201 quote_$lib
page 2
choose 1301 $VELMORTASERVER
type 1307 $user
type 1308 $pw
type 1306 o'brien
page 3
check 1403 1
expect 1402 en_US.819
close
SCRIPT
    out=$(VELMKIT_UI_SCRIPT=$scratch/quote.script VELMKIT_UI_TRANSCRIPT=$scratch/quote.transcript \
        outside "$harness" config "$driver" "quote_$lib" 2>&1)
    t=$(cat "$scratch/quote.transcript" 2>/dev/null)
    # A step that does not hold (the expected locale) fails the script.
    grep -qF '  check 1403 1' <<<"$t" && ! grep -q "ui script:" <<<"$out" \
        || fail "$lib: the locale of a quoted database name: $out $t"
    if grep -qF "$pw" <<<"$t"; then fail "$lib: the transcript shows the password"; fi
done
echo "PASS"
