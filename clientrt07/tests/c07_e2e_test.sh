#!/usr/bin/env bash
# The old program against the stand-in server: the server started in a scratch folder, the
# program run with its settings (and the thread count given), the rows it stored checked in
# the server's SQLite files once the server is stopped by its process id, and the folder
# removed.
#
#   c07_e2e_test.sh BUILD_DIR SOURCE_DIR PROGRAM [THREADS]
set -uo pipefail

build=$(cd "$1" && pwd)
src=$2
program=$3
threads=${4:-1}

scratch=$(mktemp -d)
pid=
cleanup() {
    sh "$src/server/standin-stop" "$pid"
    rm -rf "$scratch"
}
trap cleanup EXIT

export STANDIN_USER=alice
export STANDIN_PASSWORD=s3cret-standin
settings=$(BUILD_DIR=$build VELMSRV=$build/bin/velmsrv sh "$src/server/standin-env" "$scratch/server") || {
    echo "FAIL: the stand-in server did not start" >&2
    exit 1
}
eval "$settings"
pid=$STANDIN_PID
export VELMORTADIR=$build

"$program" "$threads" >"$scratch/out" 2>&1
rc=$?
cat "$scratch/out"
if [ "$rc" -ne 0 ]; then
    echo "FAIL: the program ended with $rc" >&2
    exit 1
fi
grep -q "all steps passed" "$scratch/out" || { echo "FAIL: the program did not finish" >&2; exit 1; }

# The server stopped first: it keeps its databases open, and a read beside it can find one
# locked.
sh "$src/server/standin-stop" "$pid"
pid=

# What each connection stored: 100 rows, their quantities, names on the second half.
for ((n = 0; n < threads; n++)); do
    db=$scratch/server/data/c07db$n.db
    got=$(sqlite3 "$db" "select count(*), sum(qty), count(name), min(name), max(name) from t7 where id <= 100" 2>&1)
    if [ "$got" != "100|50500|50|n051|n100" ]; then
        echo "FAIL: the rows of connection $n in $db: $got" >&2
        exit 1
    fi
    got=$(sqlite3 "$db" "select count(*), sum(s), sum(i), sum(d), min(c), max(c), min(dt), max(dt) from t7h" 2>&1)
    # DATE day 40001 to 40020: day 0 is 1899-12-31.
    if [ "$got" != "20|210|21000|220.0|h01|h20|2009-07-08|2009-07-27" ]; then
        echo "FAIL: the helper layer's rows of connection $n in $db: $got" >&2
        exit 1
    fi
done
echo "PASS ($threads)"
