#!/usr/bin/env bash
# The kit's own client against the server over 127.0.0.1: "asfwire open" opens through
# ASF_Call to the server's directory entry as a CONNECT does and trades the session messages
# at internal version 0 (SQ_VERSION, SQ_INFO, SQ_TXSTATE, an empty batch, SQ_EXIT); a wrong
# password ends it with 7 and -951 in oserr.  "asfwire connect" builds the request through
# the connect layer in both forms; a good login is accepted, a wrong password refused with 7
# and -951, a database outside the data directory with -329.
set -u
velmsrv=$1
asfwire=$2
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
failed=0

printf 'secret\n' | "$velmsrv" --add-user "$work/users" alice || exit 1
printf 'secret\n' > "$work/pw"
printf 'wrong\n' > "$work/bad"
"$velmsrv" --data "$work/data" --users "$work/users" --log "$work/log" --version-number 0 \
    --version-text 9.0311.UC1 > "$work/out" 2>&1 &
server=$!
port=
for _ in $(seq 200); do
    port=$(sed -n 's/^listening tcp 127.0.0.1://p' "$work/out")
    [ -n "$port" ] && break
    sleep 0.02
done
[ -n "$port" ] || { echo "FAIL: no listening line"; cat "$work/out"; exit 1; }
address="127.0.0.1|$port|soctcp"

# expect NAME STATUS MODE ARGUMENT...: the run ended with STATUS.
expect() {
    local name=$1 status=$2
    shift 2
    "$asfwire" "$@" > "$work/run" 2>&1
    local got=$?
    [ "$got" -eq "$status" ] || { echo "FAIL $name: exit $got, not $status"; cat "$work/run"; failed=1; }
}
has() {
    local name=$1
    shift
    for line in "$@"; do
        grep -qxF -- "$line" "$work/run" || { echo "FAIL $name: no '$line'"; cat "$work/run"; failed=1; }
    done
    cat "$work/run" >> "$work/all"
}

# The association services, through the server's entry in its own registry.
export VELMKIT_REGISTRY_DIR="$work/data/registry"
settings=005100060016000600060006$(printf DBDATE | od -An -tx1 | tr -d ' \n')0005$(printf Y4MD- | od -An -tx1 | tr -d ' \n')0000000000000C
expect "open" 0 open velmsrv --user alice --password-file "$work/pw" --db stores \
    --send 0035000C --send "$settings" --send 0051000100000000 --send 0054000C --send 000C \
    --send 0038
has "open" capability=0 received=0035000A392E303331312E554331000C received=000C \
    received=00510002000E00000000392E303331312E554331000300040000000100040004000000000000 \
    received=00540000000C received=0038
expect "open, wrong password" 7 open velmsrv --user alice --password-file "$work/bad" --db stores
has "open, wrong password" failed=open asfcode=7 oserr=-951
unset VELMKIT_REGISTRY_DIR

for form in "" --binary; do
    expect "accepted $form" 0 connect $form --user alice --password-file "$work/pw" --db stores "$address"
    has "accepted $form" type=2 level=61 mux=0 sql_error=0 capability=0 version=9.0311.UC1
    expect "wrong password $form" 7 connect $form --user alice --password-file "$work/bad" --db stores "$address"
    has "wrong password $form" type=3 sql_error=-951 message=alice error=7
done
expect "outside the data directory" 7 connect --user alice --password-file "$work/pw" --db ../up "$address"
has "outside the data directory" sql_error=-329 error=7
[ -f "$work/data/stores.db" ] || { echo "FAIL: no database file"; failed=1; }
[ ! -e "$work/up.db" ] || { echo "FAIL: a file outside the data directory"; failed=1; }
if grep -q -e secret -e wrong "$work/log" "$work/all"; then
    echo "FAIL: a password in the log"
    failed=1
fi

kill -TERM "$server"
wait "$server"
status=$?
server=
[ "$status" -eq 0 ] || { echo "FAIL: SIGTERM gave $status"; failed=1; }
exit $failed
