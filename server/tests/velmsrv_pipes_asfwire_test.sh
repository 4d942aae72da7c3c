#!/usr/bin/env bash
# The kit's own client against the server over both pipe transports: "asfwire open" to an
# entry of protocol vkipcnmp (the server listening on a named pipe) and to one of protocol
# vzipcpip (the client starting the server's srvexec from the build tree) trades the same
# session messages as over TCP (SQ_VERSION, SQ_INFO, SQ_TXSTATE, an empty batch, SQ_EXIT) and
# gets the same replies; a wrong password ends either with 7 and -951 in oserr.  The srvexec
# program refuses to start without its data folder and user table.
set -u
velmsrv=$1
asfwire=$2
install=$3     # the folder whose lib/srvexec.exe the local pipe starts
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
failed=0

printf 'secret\n' | "$velmsrv" --add-user "$work/users" alice || exit 1
printf 'secret\n' > "$work/pw"
printf 'wrong\n' > "$work/bad"
export VELMKIT_PIPE_DIR="$work/pipes"
pipe=velm_e2e_$$
"$velmsrv" --data "$work/data" --users "$work/users" --log "$work/log" --version-number 0 \
    --version-text 9.0311.UC1 --listen "pipe:$pipe" > "$work/out" 2>&1 &
server=$!
up=
for _ in $(seq 500); do
    grep -qxF "listening pipe $pipe" "$work/out" && { up=1; break; }
    sleep 0.02
done
[ -n "$up" ] || { echo "FAIL: no listening line"; cat "$work/out"; exit 1; }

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

# The local pipe's entry beside the one the server wrote for its named pipe: this
# computer's host name (up to its first dot) as the host.
host=$(hostname)
host=${host%%.*}
registry="$work/data/registry/machine-registry.txt"
[ -f "$registry" ] || { echo "FAIL: no registry written"; exit 1; }
grep -q '"protocol=vkipcnmp"' "$registry" || { echo "FAIL: no named-pipe entry"; cat "$registry"; failed=1; }
sed -i "/^\"velmsrv\" multi/a \"velmpip\" multi \"protocol=vzipcpip\" \"host=$host\" \"service=srvexec\" \"options=\"" \
    "$registry"
export VELMKIT_REGISTRY_DIR="$work/data/registry"

# The started program's settings, inherited from the client.
export VELMORTADIR="$install" VELMSRV_DATA="$work/data2" VELMSRV_USERS="$work/users" \
    VELMSRV_LOG="$work/srvexec.log" VELMSRV_VERSION_NUMBER=0 VELMSRV_VERSION_TEXT=9.0311.UC1
settings=005100060016000600060006$(printf DBDATE | od -An -tx1 | tr -d ' \n')0005$(printf Y4MD- | od -An -tx1 | tr -d ' \n')0000000000000C
for entry in velmsrv velmpip; do
    expect "open $entry" 0 open "$entry" --user alice --password-file "$work/pw" --db stores \
        --send 0035000C --send "$settings" --send 0051000100000000 --send 0054000C --send 000C \
        --send 0038
    # SQ_INFO carries the version text, the listener's and the started program's alike.
    has "open $entry" capability=0 received=0035000A392E303331312E554331000C received=000C \
        received=00510002000E00000000392E303331312E554331000300040000000100040004000000000000 \
        received=00540000000C received=0038
    # A wrong password: no retry of a refusal.
    expect "open $entry, wrong password" 7 open "$entry" --user alice --password-file "$work/bad" --db stores
    has "open $entry, wrong password" failed=open asfcode=7 oserr=-951
done
[ -f "$work/data2/stores.db" ] || { echo "FAIL: srvexec opened no database"; failed=1; }
grep -q "srvexec .* SQ_EXIT" "$work/srvexec.log" || { echo "FAIL: no srvexec session"; cat "$work/srvexec.log"; failed=1; }
if grep -q -e secret -e wrong "$work/log" "$work/srvexec.log" "$work/all"; then
    echo "FAIL: a password in the log"
    failed=1
fi

# Without its data folder or user table the program does not start.
for unset_name in VELMSRV_DATA VELMSRV_USERS; do
    env -u "$unset_name" "$install/lib/srvexec.exe" srv "$host" < /dev/null > "$work/run" 2>&1
    status=$?
    [ "$status" -eq 2 ] || { echo "FAIL: srvexec without $unset_name gave $status"; failed=1; }
    grep -q "VELMSRV_DATA and VELMSRV_USERS" "$work/run" || { echo "FAIL: srvexec without $unset_name:"; cat "$work/run"; failed=1; }
done

kill -TERM "$server"
wait "$server"
status=$?
server=
[ "$status" -eq 0 ] || { echo "FAIL: SIGTERM gave $status"; failed=1; }
[ ! -e "$work/pipes/$pipe" ] || { echo "FAIL: the pipe's socket outlived the server"; failed=1; }
exit $failed
