#!/usr/bin/env bash
# Settings files end to end beside the stand-in.  Registry A (the stand-in's scratch registry
# with its server entry): Linkset32 under a script makes that entry the default, adds a host
# entry for the entry's host with a user of the stand-in's table and that user's password
# typed into the password field, and writes a settings file.  Registry B, empty, same user:
# "Linkset32 -l FILE" stores everything without a window, and a runtime program using
# registry B connects with the host entry's login.  Registry C, empty: "Linkset32 -r FILE"
# opens with the sheet changed, and a scripted Apply writes registry C.  The file holds no
# clear password and is the owner's only.
#
# usage: linkset_files_e2e_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$1
src=$2
work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && sh "$src/server/standin-stop" "$pid" >/dev/null 2>&1 || true
    [ -n "${LINKSET_KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

export BUILD_DIR=$build
password=e2e-secret
eval "$(STANDIN_USER=ann STANDIN_PASSWORD=$password VELMSRV=$build/bin/velmsrv \
        "$src/server/standin-env" "$work/standin")"
pid=$STANDIN_PID
registry_a=$VELMKIT_REGISTRY_DIR
export VELMKIT_PASSWORD_KEYFILE=$work/password.key
# The editor's own settings from here on.
unset VELMORTASERVER DBDATE
host=$(sed -n 's/^"velmsrv" multi .*"host=\([^"]*\)".*/\1/p' "$registry_a/machine-registry.txt" | head -n 1)
[ -n "$host" ] || { cat "$registry_a/machine-registry.txt" >&2; fail "no host in the stand-in's entry"; }

editor() {   # REGISTRY SCRIPT TRANSCRIPT [ARGS...]
    local registry=$1 script=$2 transcript=$3
    shift 3
    env -u DISPLAY -u VELMKIT_UI_FACE VELMKIT_REGISTRY_DIR="$registry" VELMKIT_UI_SCRIPT="$script" \
        VELMKIT_UI_TRANSCRIPT="$transcript" "$build/bin/Linkset32" "$@" >"$work/out" 2>"$work/err" \
        || { cat "$work/err" "$transcript" >&2; fail "Linkset32 $* exited $?"; }
    grep -q '^FAILED' "$transcript" && { cat "$transcript" >&2; fail "the script $script failed"; }
    return 0
}

file=$work/moved.lkx
{
    printf 'page 2\nchoose 305 velmsrv\nclick 317\npage 3\ntype 312 %s\ntype 303 ann\n' "$host"
    printf 'choose 313 Password stored\n'
    printf '%s\n' "$password" | fold -w1 | sed 's/^/key 404 /'
    printf 'page 1\nanswer ok\nclick 210\nfile %s\nanswer ok\nclose\nanswer ok\n' "$file"
} >"$work/write"
editor "$registry_a" "$work/write" "$work/write.transcript"
grep -q '"Add this host entry?" \[ok cancel\] -> ok' "$work/write.transcript" || fail "no add question"
grep -q 'The settings file has been written.' "$work/write.transcript" || fail "no file written"
grep -q "$password" "$work/write.transcript" && fail "the transcript shows the password"
[ -f "$file" ] || fail "no settings file"
grep -q "$password" "$file" && fail "the file holds the password in clear"
[ "$(stat -c %a "$file")" = 600 ] || fail "the file is not the owner's only"
grep -q '^Hosts='"$host"';$' "$file" || { cat "$file" >&2; fail "the host entry is not listed"; }

# Registry B: the file stored without a window, no display and no script.
registry_b=$work/b
mkdir -m 700 "$registry_b"
env -u DISPLAY -u VELMKIT_UI_SCRIPT VELMKIT_REGISTRY_DIR="$registry_b" "$build/bin/Linkset32" -l "$file" \
    >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; fail "Linkset32 -l exited $?"; }
grep -q '"VELMORTASERVER" sz "velmsrv"' "$registry_b/user-registry.txt" || fail "B has no default server"
probe() {   # REGISTRY [VARIABLE=VALUE...]
    local registry=$1
    shift
    env "$@" VELMKIT_REGISTRY_DIR="$registry" VELMORTADIR="$build" "$build/bin/linkset_date_probe" demo \
        >"$work/probe" 2>&1
}
# "-l" leaves the scope setting empty, so that programs read the machine's environment, which
# it does not write: the program is told the server; its login is the host entry's.
probe "$registry_b" VELMORTASERVER=velmsrv || { cat "$work/probe" >&2; fail "no connection through B's host entry"; }
grep -q '^fetched date ' "$work/probe" || { cat "$work/probe" >&2; fail "nothing fetched through B"; }

# Registry C: the sheet opens on the file, changed; Apply writes it.
registry_c=$work/c
mkdir -m 700 "$registry_c"
printf 'page 2\npage 3\nexpect 303 ann\npage 1\nclick apply\nclose\nanswer ok\n' >"$work/read"
editor "$registry_c" "$work/read" "$work/read.transcript" -r "$file"
grep -q 'wait cursor\|^file ' "$work/read.transcript" && fail "-r showed a dialog or the wait cursor"
grep -q '"VELMORTASERVER" sz "velmsrv"' "$registry_c"/*registry.txt || fail "Apply did not write C"
probe "$registry_c" || { cat "$work/probe" >&2; fail "no connection through C's host entry"; }
echo "ok"
