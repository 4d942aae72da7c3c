#!/usr/bin/env bash
# The settings editor beside the stand-in: the server writes its entry into its scratch
# registry; Linkset32 under a script loads it, shows every page of the sheet, changes
# nothing and closes; then a runtime program connects through the same entry.  A second
# script adds the server entry "velmsrv2" (the stand-in's host and port), makes it the
# default, sets DBDATE and applies; a runtime program with no settings of its own then
# fetches a DATE through it in that layout.  A third script deletes "velmsrv2": it leaves
# the registry at once, and the program's connection fails.
#
# usage: linkset_e2e_test.sh BUILD_DIR SOURCE_DIR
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
eval "$(STANDIN_USER=ann STANDIN_PASSWORD=e2e-secret VELMSRV=$build/bin/velmsrv \
        "$src/server/standin-env" "$work/standin")"
pid=$STANDIN_PID
hives=$VELMKIT_REGISTRY_DIR
before=$(cat "$hives/machine-registry.txt")

cat >"$work/script" <<'SCRIPT'
page 2
page 3
page 4
close
answer ok
SCRIPT
env -u DISPLAY -u VELMKIT_UI_FACE VELMKIT_UI_SCRIPT="$work/script" VELMKIT_UI_TRANSCRIPT="$work/transcript" \
    "$build/bin/Linkset32" >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; fail "Linkset32 exited $?"; }
grep -qx 'page 4 "About"' "$work/transcript" || { cat "$work/transcript" >&2; fail "the About page was not shown"; }
grep -qx 'sheet "Velmkit Settings" ended 0' "$work/transcript" || fail "the sheet did not close"
grep -q '^box warning "Linkset32": "VELMORTADIR is not set' "$work/transcript" || fail "no warning at the end"
[ "$(cat "$hives/machine-registry.txt")" = "$before" ] || fail "the server entries changed"
grep -q '"Names" multi "vksoctcp"' "$hives/user-registry.txt" || fail "the first load stored no protocol list"

printf 'e2e-secret\n' >"$work/pw"
chmod 600 "$work/pw"
VELMORTADIR=$build "$build/bin/first_query" demo ann "$work/pw" >"$work/query" 2>&1 \
    || { cat "$work/query" >&2; fail "first_query could not connect through the entry"; }
grep -qx 'connected to demo as ann' "$work/query" || fail "first_query did not connect"

# The editor's own settings from here on: no server or DBDATE from the environment.
unset VELMORTASERVER DBDATE
editor() {
    env -u DISPLAY -u VELMKIT_UI_FACE VELMKIT_UI_SCRIPT="$1" VELMKIT_UI_TRANSCRIPT="$2" \
        "$build/bin/Linkset32" >"$work/out" 2>"$work/err" || { cat "$work/err" "$2" >&2; fail "Linkset32 exited $?"; }
    grep -q '^FAILED' "$2" && { cat "$2" >&2; fail "the script $1 failed"; }
    return 0
}
probe() {
    VELMORTADIR=$build "$build/bin/linkset_date_probe" demo ann "$work/pw" >"$work/probe" 2>&1
}
cat >"$work/add" <<SCRIPT
page 2
type 305 velmsrv2
type 307 127.0.0.1
type 309 $STANDIN_PORT
choose 314 vxsoctcp
click 317
page 1
answer ok
choose 202 DBDATE=
type 205 Y4MD-
click 206
click apply
close
answer ok
SCRIPT
editor "$work/add" "$work/add.transcript"
grep -q 'Add this server entry?" \[ok cancel\] -> ok' "$work/add.transcript" || fail "no add question"
grep -q '^"velmsrv2" multi "protocol=vxsoctcp" "host=127.0.0.1" "service='"$STANDIN_PORT"'"' "$hives/machine-registry.txt" \
    || fail "velmsrv2 is not in the registry"
grep -qx '"VELMORTASERVER" sz "velmsrv2"' "$hives/machine-registry.txt" || fail "velmsrv2 is not the default"
probe || { cat "$work/probe" >&2; fail "the program could not fetch through velmsrv2"; }
grep -qx 'fetched date 2024-03-14' "$work/probe" || { cat "$work/probe" >&2; fail "the date is not in the Y4MD- layout"; }

cat >"$work/delete" <<SCRIPT
page 2
choose 305 velmsrv2
click 318
answer ok
answer ok
page 1
close
answer ok
SCRIPT
editor "$work/delete" "$work/delete.transcript"
grep -q 'The server entry velmsrv2 has been deleted.' "$work/delete.transcript" || fail "no deleted-server box"
grep -q '^"velmsrv2" multi' "$hives/machine-registry.txt" && fail "velmsrv2 is still in the registry"
if probe; then
    cat "$work/probe" >&2
    fail "the program connected through a deleted entry"
fi
# The default server is no longer in the server directory.
grep -qx 'CONNECT: failed, SQLCODE -25596' "$work/probe" || { cat "$work/probe" >&2; fail "not the runtime's number"; }
echo "ok"
