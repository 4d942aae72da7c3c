#!/usr/bin/env bash
# Runs "asfwire decode" on every hand-written connect fixture and compares what it prints
# and its exit status with the fixture's .out file.
set -u
asfwire=$1
fixtures=$2
here=$(dirname "$0")
failed=0
count=0
for hex in "$fixtures"/*.hex; do
    name=$(basename "$hex" .hex)
    expected="$fixtures/$name.out"
    [ -f "$expected" ] || { echo "FAIL $name: no $name.out"; failed=1; continue; }
    args=()
    [ -f "$fixtures/$name.args" ] && read -r -a args < "$fixtures/$name.args"
    got=$(python3 "$here/fixture_bytes.py" "$hex" | "$asfwire" decode "${args[@]}"; echo "exit=$?")
    if [ "$got" != "$(cat "$expected")" ]; then
        echo "FAIL $name"
        diff <(echo "$got") "$expected"
        failed=1
    fi
    count=$((count + 1))
done
# The password of the binary fixture appears nowhere in the output.
if python3 "$here/fixture_bytes.py" "$fixtures/binary_request.hex" | "$asfwire" decode | grep -q "a b"; then
    echo "FAIL the password was printed"
    failed=1
fi
# Malformed input: a cut request prints only the error and exits 1.
got=$(python3 "$here/fixture_bytes.py" "$fixtures/binary_request.hex" | head -c 40 | "$asfwire" decode; echo "exit=$?")
if [ "$got" != $'error=-408\nexit=1' ]; then
    echo "FAIL cut request: $got"
    failed=1
fi
echo "$count fixtures"
exit $failed
