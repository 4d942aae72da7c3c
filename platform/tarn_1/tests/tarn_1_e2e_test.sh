#!/usr/bin/env bash
# The embedded-SQL connection test against the stand-in: its server entry, host, port, a
# user of its table and the password connect (0); a wrong password does not; the program's
# login record is as it was after each.
#
# usage: tarn_1_e2e_test.sh BUILD_DIR SOURCE_DIR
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
export VELMORTADIR=$build
unset VELMORTASERVER
umask 077
printf 'e2e-secret\n' >"$work/right"
printf 'wrong-one\n' >"$work/wrong"

"$build/bin/tarn_1_check" velmsrv 127.0.0.1 "$STANDIN_PORT" ann "$work/right" demo >"$work/out" 2>&1 \
    || { cat "$work/out" >&2; fail "the check did not run"; }
grep -qx 'result 0' "$work/out" || { cat "$work/out" >&2; fail "no connection with the right password"; }
grep -qx 'login record restored' "$work/out" || fail "the login record was left changed"

"$build/bin/tarn_1_check" velmsrv 127.0.0.1 "$STANDIN_PORT" ann "$work/wrong" demo >"$work/out" 2>&1 \
    || { cat "$work/out" >&2; fail "the check did not run"; }
grep -q '^result -' "$work/out" || { cat "$work/out" >&2; fail "a wrong password connected"; }
grep -qx 'login record restored' "$work/out" || fail "the login record was left changed after a failure"
echo "ok"
