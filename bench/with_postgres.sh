#!/bin/sh
# Runs a benchmark whose peer is libpq (stmt_update_bench, connect_cycle_bench,
# fastpath_bench, insert_cursor_bench, kit_fetch_bench, exec_immed_bench, blob_transfer_bench,
# coll_image_bench, lo_transfer_bench, odbc_insert_bench, odbc_fetch_bench, odbc_array_insert_bench, odbc_blob_bench, dtq_fetch_bench, dtq_lo_bench, dtq_prepared_bench) with a private PostgreSQL cluster made with initdb in a temporary folder
# (fsync and synchronous commit off, trust logins on 127.0.0.1 only, a free port), stopped
# and removed at the end.
# PostgreSQL and libpq come from the Debian packages, installed when missing (as root).  The
# build folder BUILD (default build-bench, made without sanitizers) is configured again so
# that the benchmark links libpq.  Further arguments go to the benchmark.
#
#     bench/with_postgres.sh BENCH [BUILD] [--benchmark_repetitions=3 ...]
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
stmt_update_bench | connect_cycle_bench | fastpath_bench | insert_cursor_bench | kit_fetch_bench | exec_immed_bench | blob_transfer_bench | coll_image_bench | lo_transfer_bench | odbc_insert_bench | odbc_fetch_bench | odbc_array_insert_bench | odbc_blob_bench | dtq_fetch_bench | dtq_lo_bench | dtq_prepared_bench) bench=$1; shift ;;
*) echo "usage: bench/with_postgres.sh stmt_update_bench|connect_cycle_bench|fastpath_bench|insert_cursor_bench|kit_fetch_bench|exec_immed_bench|blob_transfer_bench|coll_image_bench|lo_transfer_bench|odbc_insert_bench|odbc_fetch_bench|odbc_array_insert_bench|odbc_blob_bench|dtq_fetch_bench|dtq_lo_bench|dtq_prepared_bench [BUILD] [ARGS...]" >&2; exit 2 ;;
esac
build=${1:-$here/build-bench}
[ $# -gt 0 ] && shift

if ! command -v pg_config >/dev/null 2>&1 || ! ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "with_postgres.sh: PostgreSQL is missing; install postgresql and libpq-dev" >&2
        exit 1
    fi
    apt-get install -y postgresql libpq-dev
fi
# The ODBC benchmark's peer is psqlODBC, through the same driver manager.
if { [ "$bench" = odbc_insert_bench ] || [ "$bench" = odbc_fetch_bench ] || [ "$bench" = odbc_array_insert_bench ] || [ "$bench" = odbc_blob_bench ]; } && ! [ -e /usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "with_postgres.sh: psqlODBC is missing; install odbc-postgresql" >&2
        exit 1
    fi
    apt-get install -y odbc-postgresql
fi
# The fetch benchmark reads the stand-in's own file through the SQLite ODBC driver too.
if [ "$bench" = odbc_fetch_bench ] && ! [ -e /usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "with_postgres.sh: the SQLite ODBC driver is missing; install libsqliteodbc" >&2
        exit 1
    fi
    apt-get install -y libsqliteodbc
fi
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)

cmake -S "$here" -B "$build" -G Ninja -DKIT_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target "$bench" -j 3 >"$build/$bench.build.log" 2>&1 || {
    echo "with_postgres.sh: the build failed (see $build/$bench.build.log)" >&2
    exit 1
}

# The cluster belongs to an ordinary user: the server does not run as root.
owner=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
    owner=postgres
fi
as_owner() {
    if [ "$(id -un)" = "$owner" ]; then
        "$@"
    else
        runuser -u "$owner" -- "$@"
    fi
}

tmp=$(mktemp -d /tmp/bench_pg.XXXXXX)
chmod 755 "$tmp"
mkdir "$tmp/data" "$tmp/run"
chown "$owner" "$tmp/data" "$tmp/run"
cleanup() {
    as_owner "$pgbin/pg_ctl" -D "$tmp/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

as_owner "$pgbin/initdb" -D "$tmp/data" -U bench --auth=trust --no-sync >/dev/null
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >>"$tmp/data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$tmp/run'
fsync = off
synchronous_commit = off
full_page_writes = off
EOF
# Logins from 127.0.0.1 and the private socket only, without a password.
cat >"$tmp/data/pg_hba.conf" <<EOF
local all bench trust
host all bench 127.0.0.1/32 trust
EOF
as_owner "$pgbin/pg_ctl" -D "$tmp/data" -l "$tmp/run/log" -w start >/dev/null

PGHOST=127.0.0.1 PGPORT=$port PGUSER=bench PGDATABASE=postgres PGOPTIONS="-c client_min_messages=warning" \
    "$build/bench/$bench" "$@"
