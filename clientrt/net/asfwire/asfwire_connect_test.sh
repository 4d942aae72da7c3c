#!/usr/bin/env bash
# "asfwire listen" and "asfwire connect" against each other over 127.0.0.1: the field
# options through the connect layer in both forms, a refusal, and a fixture's bytes sent as
# they stand.  The password is printed by neither side.
set -u
asfwire=$1
fixtures=$2
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Starts a listener with the given options; sets port (empty when it did not come up).
start_listener() {
    rm -f "$work/listen.out"
    "$asfwire" listen "$@" '127.0.0.1|0|soctcp' > "$work/listen.out" 2>&1 &
    listener=$!
    port=
    for _ in $(seq 100); do
        port=$(sed -n 's/^port=//p' "$work/listen.out" 2>/dev/null)
        [ -n "$port" ] && return
        sleep 0.05
    done
}

# expect NAME FILE LINE...: every line is in the file.
expect() {
    local name=$1 file=$2
    shift 2
    cat "$file" >> "$work/all.log"
    for line in "$@"; do
        if ! grep -qxF -- "$line" "$file"; then
            echo "FAIL $name: no line '$line' in"
            cat "$file"
            failed=1
        fi
    done
}

printf 'se cret\n' > "$work/pw"
printf 'secret\n' > "$work/pw2"

# Field options; the password's blank makes it the binary form.
start_listener
"$asfwire" connect --user alice --password-file "$work/pw" --db stores --server srv \
    --env DBDATE=Y4MD- --env A=1 "127.0.0.1|$port|soctcp" > "$work/connect.out" 2>&1
echo "exit=$?" >> "$work/connect.out"
wait "$listener"
echo "exit=$?" >> "$work/listen.out"
expect "fields, client" "$work/connect.out" type=2 level=61 mux=0 sendbuf=4096 form=reply100 \
    service=srvexec sql_error=0 exit=0
expect "fields, listener" "$work/listen.out" type=1 level=61 form=binary user=alice \
    password=\<set\> option_kind=2 server=srv database=stores env.DBDATE=Y4MD- env.A=1 exit=0

# The text form, and --binary forcing the other.
for form in text binary; do
    start_listener
    flag=()
    [ $form = binary ] && flag=(--binary)
    "$asfwire" connect "${flag[@]}" --user bob --password-file "$work/pw2" --db db1 \
        "127.0.0.1|$port|soctcp" > "$work/connect.out" 2>&1
    echo "exit=$?" >> "$work/connect.out"
    wait "$listener"
    expect "$form, client" "$work/connect.out" exit=0
    expect "$form, listener" "$work/listen.out" form=$form user=bob database=db1
done

# A refusal with an SQL error.
start_listener --refuse -951
"$asfwire" connect --user alice --db stores "127.0.0.1|$port|soctcp" > "$work/connect.out" 2>&1
echo "exit=$?" >> "$work/connect.out"
wait "$listener"
expect "refused" "$work/connect.out" type=3 sql_error=-951 error=7 exit=7

# A fixture's bytes as they stand.
python3 "$here/fixture_bytes.py" "$fixtures/text_request.hex" > "$work/request"
start_listener
"$asfwire" connect "127.0.0.1|$port|soctcp" "$work/request" > "$work/connect.out" 2>&1
echo "exit=$?" >> "$work/connect.out"
wait "$listener"
expect "file, client" "$work/connect.out" type=2 level=61 mux=0 sendbuf=4096 exit=0
grep -q '^reply=0064' "$work/connect.out" || { echo "FAIL file: no marker 100 reply"; failed=1; }
expect "file, listener" "$work/listen.out" form=text user=alice database=stores

# Nobody listening, bad arguments.
"$asfwire" connect --user alice "127.0.0.1|1|soctcp" > "$work/connect.out" 2>&1
[ $? -eq 1 ] || { echo "FAIL nobody listening"; failed=1; }
"$asfwire" listen --refuse x "127.0.0.1|0|soctcp" > /dev/null 2>&1
[ $? -eq 2 ] || { echo "FAIL --refuse x"; failed=1; }
"$asfwire" connect --env novalue "127.0.0.1|1|soctcp" > /dev/null 2>&1
[ $? -eq 2 ] || { echo "FAIL --env without ="; failed=1; }

if grep -qE "se cret|secret" "$work/all.log"; then
    echo "FAIL a password was printed"
    failed=1
fi
exit $failed
