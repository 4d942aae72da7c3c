#!/usr/bin/env bash
# Shared sessions end to end: "asfwire open --sessions 3" opens three associations to the
# server's entry on one thread.  Against a listener with "sqlmux" they travel on one
# connection (one local port, slots 0, 1 and 2), and each session's SQ_INFO and SQ_EXIT are
# answered; against a plain listener each session has a connection of its own.
set -u
velmsrv=$1
asfwire=$2
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
failed=0

printf 'secret\n' | "$velmsrv" --add-user "$work/users" alice || exit 1
printf 'secret\n' > "$work/pw"
info_reply=00510002000A00000137392E30333131000300040000000100040004000000000000

# run NAME LISTEN: a server on LISTEN, three sessions opened to it, the server stopped.
run() {
    local name=$1 listen=$2
    rm -rf "$work/data" "$work/out" "$work/log"
    "$velmsrv" --data "$work/data" --users "$work/users" --log "$work/log" --listen "$listen" \
        > "$work/out" 2>&1 &
    server=$!
    local port=
    for _ in $(seq 250); do
        port=$(sed -n 's/^listening tcp 127.0.0.1://p' "$work/out")
        [ -n "$port" ] && break
        sleep 0.02
    done
    [ -n "$port" ] || { echo "FAIL $name: no listening line"; cat "$work/out"; failed=1; return; }
    VELMKIT_REGISTRY_DIR="$work/data/registry" VLM_SESSION_MUX=1 timeout 60 \
        "$asfwire" open velmsrv --sessions 3 --user alice --password-file "$work/pw" --db stores \
        --send 0051000100000000 --send 0038 > "$work/run" 2>&1
    local got=$?
    [ "$got" -eq 0 ] || { echo "FAIL $name: exit $got"; cat "$work/run"; failed=1; }
    kill -TERM "$server"
    wait "$server"
    local status=$?
    server=
    [ "$status" -eq 0 ] || { echo "FAIL $name: SIGTERM gave $status"; failed=1; }
}

# The lines that follow "session=K" in the exchange part of the run, one a line.
answers_of() {
    awk -v k="session=$1" '$0 == k { on = ++seen == 2; next } /^session=/ { on = 0 } on' "$work/run"
}

check_answers() {
    local name=$1
    for k in 0 1 2; do
        local want
        want=$(printf 'received=%s\nreceived=0038' "$info_reply")
        [ "$(answers_of "$k")" = "$want" ] ||
            { echo "FAIL $name: session $k answered"; cat "$work/run"; failed=1; }
    done
}

run "shared" "tcp:127.0.0.1:0:sqlmux"
slots=$(sed -n 's/^slot=//p' "$work/run" | tr '\n' ' ')
ports=$(sed -n 's/^port=//p' "$work/run" | sort -u | wc -l)
[ "$slots" = "0 1 2 " ] || { echo "FAIL shared: slots $slots"; cat "$work/run"; failed=1; }
[ "$ports" -eq 1 ] || { echo "FAIL shared: $ports connections"; cat "$work/run"; failed=1; }
check_answers "shared"
[ "$(grep -c 'ended by SQ_EXIT' "$work/log")" -eq 3 ] ||
    { echo "FAIL shared: the server's log"; cat "$work/log"; failed=1; }

run "plain" "tcp:127.0.0.1:0"
slots=$(sed -n 's/^slot=//p' "$work/run" | tr '\n' ' ')
ports=$(sed -n 's/^port=//p' "$work/run" | sort -u | wc -l)
[ "$slots" = "0 0 0 " ] || { echo "FAIL plain: slots $slots"; cat "$work/run"; failed=1; }
[ "$ports" -eq 3 ] || { echo "FAIL plain: $ports connections"; cat "$work/run"; failed=1; }
check_answers "plain"

exit $failed
