#!/usr/bin/env bash
# The demonstration that `./dev demo` runs once the kit is built: the tour of the runtime
# (rtdemo, rtdemo money, rtdemo locale), then the stand-in server started in a temporary
# directory with a user of a random password, an association opened to it (asfwire open)
# and the SQL part (rtdemo sql: CONNECT, CREATE TABLE, INSERT, a cursor, an error,
# DISCONNECT), then the embedded-SQL program examples/esqldemo.ec built by tarn and run
# against the same server.  The password lives only in a file of that directory that only its owner
# may read; it is never on a command line or in the environment.  The server is stopped by
# its process id on every path (success, a failed step, an interrupt) and the directory is
# removed.  Each step's outcome is a line; a failed step ends the demonstration with a line
# naming it and a non-zero exit status.
#
# usage: examples/demo.sh BUILD_DIR [--password-file FILE] [--keep-log FILE]
#   --password-file FILE  the user's password is the first line of FILE, not a random one
#   --keep-log FILE       the server's log is copied to FILE before the directory goes
set -uo pipefail

usage() {
    echo "usage: demo.sh BUILD_DIR [--password-file FILE] [--keep-log FILE]" >&2
    exit 2
}
[ $# -ge 1 ] || usage
build=$1
shift
given_password=
keep_log=
while [ $# -gt 0 ]; do
    case $1 in
    --password-file) [ $# -ge 2 ] || usage; given_password=$2; shift 2 ;;
    --keep-log) [ $# -ge 2 ] || usage; keep_log=$2; shift 2 ;;
    *) usage ;;
    esac
done
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd) || { echo "demo: no build directory $1" >&2; exit 2; }
bin=$build/bin

umask 077
work=$(mktemp -d "${TMPDIR:-/tmp}/velmkit-demo.XXXXXX") || exit 1
standin=$work/standin
server_pid=
step_pid=

# The stand-in server's process id: the one standin-env reported, else the one its keeper
# recorded (an interrupt during the start), and only while that process is our server.
our_server() {
    local pid=$server_pid
    if [ -z "$pid" ] && [ -s "$standin/server.pid" ]; then
        pid=$(cat "$standin/server.pid")
    fi
    case $pid in '' | *[!0-9]*) return 1 ;; esac
    tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -qF -- "$standin/" || return 1
    echo "$pid"
}

stop_server() {
    local pid
    pid=$(our_server) || { server_pid=; return 0; }
    kill -TERM "$pid" 2>/dev/null
    # It closes its connections and waits at most 2 s for their threads.
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
    server_pid=
    echo "demo: the stand-in server (pid $pid) is stopped"
}

cleanup() {
    # A second interrupt must not cut the cleanup short.
    trap '' INT TERM HUP
    if [ -n "$step_pid" ]; then
        kill -TERM "$step_pid" 2>/dev/null
        wait "$step_pid" 2>/dev/null
    fi
    stop_server
    if [ -n "$keep_log" ] && [ -f "$standin/log" ]; then
        cp "$standin/log" "$keep_log"
    fi
    rm -rf "$work"
}
trap cleanup EXIT
current_step=
trap 'echo "demo: interrupted during the step \"$current_step\"" >&2; exit 130' INT TERM HUP

# Runs one step: its command's outcome, or the line naming it and the end.  The command
# runs in the background so that an interrupt is taken at once, not when it ends.
step() {
    local name=$1
    shift
    current_step=$name
    "$@" &
    step_pid=$!
    wait "$step_pid"
    local rc=$?
    step_pid=
    if [ $rc -ne 0 ]; then
        echo "demo: the step \"$name\" failed (exit status $rc)" >&2
        exit 1
    fi
}

# Runs a command with its standard output into a file.
output_to() {
    local file=$1
    shift
    "$@" >"$file"
}

# What asfwire's exchange shows, in words: the server's capability, the version text of
# its answer to SQ_VERSION (code 53, a counted text, then SQ_EOT) and its answer to SQ_EXIT
# (56).  Anything else is shown as it came.
show_association() {
    local cap first second len text
    cap=$(sed -n 's/^capability=//p' "$1")
    first=$(sed -n 's/^received=//p' "$1" | sed -n 1p)
    second=$(sed -n 's/^received=//p' "$1" | sed -n 2p)
    echo "  the association is open, as a CONNECT opens it (server capability ${cap:-none})"
    if [[ $first =~ ^0035([0-9A-F]{4})([0-9A-F]*)000C$ ]]; then
        len=$((16#${BASH_REMATCH[1]}))
        # shellcheck disable=SC2059
        text=$(printf "$(printf '%s' "${BASH_REMATCH[2]:0:$((len * 2))}" | sed 's/../\\x&/g')")
        echo "  SQ_VERSION sent, answered with the server's version text \"$text\""
    else
        echo "  SQ_VERSION sent, answered with the bytes $first"
    fi
    if [ "$second" = 0038 ]; then
        echo "  SQ_EXIT sent, answered with SQ_EXIT; the association released"
    else
        echo "  SQ_EXIT sent, answered with the bytes $second"
    fi
}

# The demonstration keeps its stored settings in a registry of its own.
registry=$work/registry
mkdir -p "$registry"
cat >"$registry/machine-registry.txt" <<'HIVE'
velmkit registry hive 1
[Software\Velmkit\Client\Environment]
"DBCENTURY" sz "C"
"VELMORTASERVER" sz "demo_server"
end
HIVE
export VELMKIT_REGISTRY_DIR=$registry

step "rtdemo" "$bin/rtdemo"
step "rtdemo money" env DBMONEY='DM,' "$bin/rtdemo" money
step "rtdemo locale" env CLIENT_LOCALE=en_US.819 DB_LOCALE=en_US.utf8 "$bin/rtdemo" locale

# The user's password: random, in a file only its owner may read.
password=$work/password
if [ -n "$given_password" ]; then
    # shellcheck disable=SC2016
    step "read the password file" sh -c 'head -n 1 "$1" >"$2"' sh "$given_password" "$password"
else
    # shellcheck disable=SC2016
    step "make a password" sh -c 'od -An -N18 -tx1 /dev/urandom | tr -d " \n" >"$1" &&
                                  echo >>"$1"' sh "$password"
fi
chmod 600 "$password"
mkdir -m 700 "$standin"
# shellcheck disable=SC2016
step "add the user demo" sh -c '"$1" --add-user "$2" demo <"$3" >/dev/null' sh \
    "$bin/velmsrv" "$standin/users" "$password"

# The server on a free port of 127.0.0.1, its databases, log and own registry in the
# directory.
step "start the stand-in server" env VELMSRV="$bin/velmsrv" "$src/server/standin-env" \
    "$standin" >"$work/standin.env"
server_pid=$(sed -n "s/^export STANDIN_PID='\([0-9]*\)'\$/\1/p" "$work/standin.env")
port=$(sed -n "s/^export STANDIN_PORT='\([0-9]*\)'\$/\1/p" "$work/standin.env")
if [ -z "$server_pid" ] || [ -z "$port" ]; then
    echo "demo: the step \"start the stand-in server\" failed (no process id or port)" >&2
    exit 1
fi
echo "demo: the stand-in server (pid $server_pid) listens on 127.0.0.1 port $port"

# An association as a CONNECT opens it, through the server's own entry (SQ_VERSION, then
# SQ_EXIT).
echo "asfwire open velmsrv (SQ_VERSION, then SQ_EXIT):"
step "asfwire open" output_to "$work/asfwire.out" env VELMKIT_REGISTRY_DIR="$standin/data/registry" \
    "$bin/asfwire" open velmsrv --user demo --password-file "$password" --db demo \
    --send 0035000C --send 0038
show_association "$work/asfwire.out"

# SQL through the runtime, with the entry demo_server written into the demonstration's
# registry.
step "rtdemo sql" "$bin/rtdemo" sql 127.0.0.1 "$port" demo "$password"

# The embedded-SQL program, built by tarn in one command and run against the same server:
# CONNECT, CREATE DATABASE, DATABASE, BEGIN WORK, a table made, rows inserted through host
# variables and fetched back through a cursor, a singleton SELECT, COMMIT WORK, an error
# through WHENEVER and DISCONNECT.  A build with a sanitizer links the program with it too,
# as its libraries carry its runtime.
esql=$work/esqldemo
mkdir -p "$esql"
cp "$src/examples/esqldemo.ec" "$esql/"
esql_flags=()
if grep -qx 'KIT_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    esql_flags=(-cc "-fsanitize=address,undefined" -l "-fsanitize=address,undefined")
elif grep -qx 'KIT_TSAN:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    esql_flags=(-cc -fsanitize=thread -l -fsanitize=thread)
fi
echo "tarn esqldemo.ec -o esqldemo:"
# shellcheck disable=SC2016
step "tarn esqldemo.ec" sh -c 'cd "$1" && shift && exec "$@"' sh "$esql" \
    env VELMORTADIR="$build" "$bin/tarn" esqldemo.ec \
    -o esqldemo "${esql_flags[@]}"
server_name=$(sed -n "s/^export VELMORTASERVER='\(.*\)'\$/\1/p" "$work/standin.env")
echo "esqldemo esql demo (the program tarn built):"
step "esqldemo" env VELMORTADIR="$build" VELMKIT_REGISTRY_DIR="$standin/data/registry" \
    VELMORTASERVER="$server_name" "$esql/esqldemo" esql demo "$password"
if [ -f "$standin/data/esql_items.db" ]; then
    echo "demo: the server's data folder holds esql_items.db, the database esqldemo made"
else
    echo "demo: the step \"esqldemo\" failed (no database file esql_items.db)" >&2
    exit 1
fi

if grep -qF -f "$password" "$standin/log"; then
    echo "demo: the server's log holds the password" >&2
    exit 1
fi
echo "demo: the server's log ($(wc -l <"$standin/log") lines) holds no password"
stop_server
echo "demo: done"
echo "demo: shown: the runtime's own calls (settings, locale, messages, values, threads), then" \
     "SQL against the stand-in server (CONNECT, CREATE TABLE, INSERT with bind values, a" \
     "cursor, GET DIAGNOSTICS of a statement on a missing table, DISCONNECT), and an" \
     "embedded-SQL program built by tarn (CONNECT, CREATE DATABASE, DATABASE, BEGIN and" \
     "COMMIT WORK, a second CREATE DATABASE caught by WHENEVER, DISCONNECT)"
