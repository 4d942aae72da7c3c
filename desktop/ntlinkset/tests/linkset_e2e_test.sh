#!/usr/bin/env bash
# The settings editor beside the stand-in: the server writes its entry into its scratch
# registry; Linkset32 under a script loads it, shows every page of the sheet, changes
# nothing and closes; then a runtime program connects through the same entry.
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
echo "ok"
