#!/usr/bin/env bash
# The kit as a user meets it: installed into a fresh prefix, the demonstration program's
# source built against it from outside the source tree, once through pkg-config and once
# through find_package, both run beside the installed rtdemo with the installed stand-in
# server up; the installed example program built from its installed folder with its own
# Makefile (pkg-config) and CMake project and run against that server; the embedded-SQL
# example built by the installed tarn in one command and run against it; the libraries carry
# a SONAME, the headers lie in their own folder and no internal header is installed; every
# installed program answers --help (and -h) and --version and refuses an unknown option
# (asfwire's modes too), with help lines of at most 80 columns; the settings page names every
# setting of the runtime's table and every other setting the sources look up by name.
#
# usage: installed_kit_test.sh BUILD_DIR SOURCE_DIR C_COMPILER "EXTRA C FLAGS"
set -euo pipefail

build=$1
src=$2
cc=$3
extra_flags=$4
work=$(mktemp -d)
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
headers=incl/tarn
for f in lib/pkgconfig/clientrt.pc lib/pkgconfig/langlib.pc lib/pkgconfig/cfgreg.pc \
         lib/cmake/Velmkit/VelmkitConfig.cmake lib/cmake/Velmkit/VelmkitConfigVersion.cmake \
         $headers/sqlhdr.h $headers/zq_api.h $headers/cfgreg.h lvx/cm3/registry \
         share/man/man7/velmkit-settings.7 share/man/man7/velmkit.7 \
         share/doc/velmkit/examples/first_query/first_query.c \
         share/doc/velmkit/examples/first_query/Makefile \
         share/doc/velmkit/examples/first_query/CMakeLists.txt; do
    [ -e "$prefix/$f" ] || fail "the installation lacks $f"
done
# The public headers in their folder and nowhere else; the platform layer's stay out.
[ ! -e "$prefix/include" ] || fail "headers installed into include/: $(ls "$prefix/include")"
[ ! -e "$prefix/$headers/platform" ] || fail "the platform layer's headers are installed"
# Each library: the real file, its SONAME link and the link name.
for lib in clientrt langlib cfgreg kitplatform; do
    real=$(readlink -f "$prefix/lib/lib$lib.so")
    soname=$(objdump -p "$real" | sed -n 's/^ *SONAME *//p')
    [ "$soname" = "lib$lib.so.0" ] || fail "lib$lib.so has the SONAME '$soname'"
    [ -e "$prefix/lib/$soname" ] || fail "no $soname beside lib$lib.so"
done
grep -q 'run path' "$prefix/lib/pkgconfig/clientrt.pc" || fail "clientrt.pc says nothing on run paths"

# The source is copied out: nothing of the source or build tree is on any search path.
outside=$work/outside
mkdir -p "$outside/pc" "$outside/cmake"
cp "$src/examples/rtdemo.c" "$src/examples/rtdemo_sql.c" "$src/examples/rtdemo_sql.h" "$outside/"

# 1. pkg-config with the system compiler.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
cflags=$(pkg-config --cflags clientrt cfgreg) || fail "pkg-config --cflags clientrt cfgreg"
libs=$(pkg-config --libs clientrt cfgreg) || fail "pkg-config --libs clientrt cfgreg"
libdir=$(pkg-config --variable=libdir clientrt)
for name in langlib cfgreg; do
    pkg-config --exists "$name" || fail "pkg-config knows no $name"
done
# shellcheck disable=SC2086
"$cc" $extra_flags $cflags "$outside/rtdemo.c" "$outside/rtdemo_sql.c" -o "$outside/pc/rtdemo" \
    -pthread $libs -Wl,-rpath,"$libdir" || fail "building rtdemo.c through pkg-config"

# Every installed header compiles alone, as C, with the libraries' flags.
flags=$(pkg-config --cflags clientrt langlib cfgreg)
for h in "$prefix"/$headers/*.h; do
    rel=${h#"$prefix"/$headers/}
    # shellcheck disable=SC2086
    printf '#include "%s"\nint header_alone(void);\nint header_alone(void) { return 0; }\n' \
        "$rel" | "$cc" $flags -std=c99 -fsyntax-only -x c - \
        || fail "$rel does not compile alone"
done

# 2. A CMake project that finds the package.
cat > "$outside/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(rtdemo_outside C)
find_package(Velmkit 0.1 CONFIG REQUIRED)
find_package(Threads REQUIRED)
add_executable(rtdemo rtdemo.c rtdemo_sql.c)
target_link_libraries(rtdemo PRIVATE Velmkit::clientrt Velmkit::cfgreg Threads::Threads)
EOF
cmake -S "$outside" -B "$outside/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$extra_flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$extra_flags" >"$work/cmake.log" 2>&1 \
    || { cat "$work/cmake.log" >&2; fail "configuring the find_package project"; }
cmake --build "$outside/cmake" >>"$work/cmake.log" 2>&1 \
    || { cat "$work/cmake.log" >&2; fail "building the find_package project"; }

# The installed stand-in server, with a user, a data folder and its own registry.
standin=$work/standin
mkdir -p "$standin/data"
chmod 700 "$standin"
printf 'install-test-pw\n' | "$prefix/bin/velmsrv" --add-user "$standin/users" demo >/dev/null \
    || fail "velmsrv --add-user"
# The output file exists before the server starts: the loop below may read it before the
# server's shell has opened it.
: >"$standin/out"
"$prefix/bin/velmsrv" --data "$standin/data" --users "$standin/users" --log "$standin/log" \
    >"$standin/out" 2>&1 </dev/null &
server_pid=$!
port=
for _ in $(seq 1 200); do
    port=$(sed -n 's/^listening tcp 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$standin/out")
    [ -n "$port" ] && break
    sleep 0.05
done
[ -n "$port" ] || { cat "$standin/out" >&2; fail "the installed velmsrv did not listen"; }

# The programs' common part of their output: the settings they read, the locale bound, the
# message texts and the DECIMAL lines (the date, time and thread lines vary between runs).
steady() {
    sed -n '/^Settings/,/^DATE values/p' "$1" | grep -v '^DATE values'
}

export VELMKIT_REGISTRY_DIR=$work/registry
# The installed program finds its installation from its own place...
env -u VELMORTADIR "$prefix/bin/rtdemo" >"$work/installed.out" 2>&1 \
    || { cat "$work/installed.out" >&2; fail "the installed rtdemo"; }
grep -qx "  VELMORTADIR    $prefix" "$work/installed.out" \
    || fail "the installed rtdemo did not find its installation"
grep -qx '  bound          yes' "$work/installed.out" || fail "no client locale bound"
grep -q '^   -1202: An attempt was made to divide by zero\.$' "$work/installed.out" \
    || fail "the installed message files were not read"
# ...the programs built outside it are told where it is.
for built in pc cmake; do
    VELMORTADIR=$prefix "$outside/$built/rtdemo" >"$work/$built.out" 2>&1 \
        || { cat "$work/$built.out" >&2; fail "rtdemo built through $built"; }
    diff <(steady "$work/installed.out") <(steady "$work/$built.out") >&2 \
        || fail "rtdemo built through $built differs from the installed one"
    VELMORTADIR=$prefix "$outside/$built/rtdemo" locale >/dev/null \
        || fail "rtdemo locale built through $built"
done

# The installed diagnostic program reaches the installed server: a connect request with
# the user's login, accepted.
printf 'install-test-pw\n' >"$standin/password"
chmod 600 "$standin/password"
"$prefix/bin/asfwire" connect --user demo --password-file "$standin/password" --db one \
    --server velmsrv "127.0.0.1|$port|soctcp" >"$work/connect.out" 2>&1 \
    || { cat "$work/connect.out" >&2; fail "asfwire connect to the installed server"; }
# The SQL part of rtdemo built outside, through the public headers alone (a CONNECT also
# resolves the default server, which VELMORTASERVER names).
VELMORTASERVER=demo_server VELMORTADIR=$prefix \
    "$outside/pc/rtdemo" sql 127.0.0.1 "$port" demo "$standin/password" >"$work/sql.out" 2>&1 \
    || { cat "$work/sql.out" >&2; fail "rtdemo sql built outside"; }
grep -qx '  DISCONNECT CURRENT: ok' "$work/sql.out" || fail "rtdemo sql did not disconnect"

# The installed example, copied from its installed folder and built as its comments say:
# with its Makefile through pkg-config and with its CMake project through the package.  It
# reaches the installed server through the server's own entry, as the getting-started page
# tells: VELMKIT_REGISTRY_DIR names the registry that holds it, VELMORTASERVER its name.
example=$work/example
cp -r "$prefix/share/doc/velmkit/examples/first_query" "$example"
env -u PKG_CONFIG_PATH make -C "$example" PKG_CONFIG_PATH="$prefix/lib/pkgconfig" CC="$cc" CFLAGS="-O2 -Wall -Wextra -Werror $extra_flags" \
    LDFLAGS="$extra_flags" >"$work/make.log" 2>&1 \
    || { cat "$work/make.log" >&2; fail "building the installed example with its Makefile"; }
cmake -S "$example" -B "$example/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$extra_flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$extra_flags" >"$work/example-cmake.log" 2>&1 \
    && cmake --build "$example/cmake" >>"$work/example-cmake.log" 2>&1 \
    || { cat "$work/example-cmake.log" >&2; fail "building the installed example with CMake"; }
n=0
for built in "$example/first_query" "$example/cmake/first_query"; do
    n=$((n + 1))
    VELMKIT_REGISTRY_DIR=$standin/data/registry VELMORTASERVER=velmsrv VELMORTADIR=$prefix \
        "$built" "first$n" demo "$standin/password" >"$work/first.out" 2>&1 \
        || { cat "$work/first.out" >&2; fail "$built against the installed server"; }
    printf '%s\n' "connected to first$n as demo" "inserted (1, 'hello')" "inserted (2, 'world')" \
        "fetched (1, 'hello')" "fetched (2, 'world')" disconnected | diff - "$work/first.out" >&2 \
        || fail "$built printed something else"
done
# A host and port where the database belongs: the server refuses the name, creates nothing.
set +e
VELMKIT_REGISTRY_DIR=$standin/data/registry VELMORTASERVER=velmsrv VELMORTADIR=$prefix \
    "$example/first_query" "127.0.0.1:$port" demo "$standin/password" >"$work/first.out" 2>&1
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "the example with a host and port as database exited $rc"
grep -qx "CONNECT: failed, SQLCODE -329, SQLSTATE 3D000: The database 127.0.0.1:$port cannot be found, or no server can be tried for it." \
    "$work/first.out" || { cat "$work/first.out" >&2; fail "no -329 naming the database"; }
[ -z "$(find "$standin/data" -name '*:*')" ] || fail "a database file was made for 127.0.0.1:$port"

# The embedded-SQL example built by the installed tarn in one command, from a folder outside
# the trees: tarn finds its installation from its own place, starts the installed tarnc and
# tarnmf and links with the installed libraries; the program then reaches the installed
# server and prints each step; its rows are read back from the server's database file.
esql=$work/esql
mkdir -p "$esql"
cp "$prefix/share/doc/velmkit/examples/esqldemo/esqldemo.ec" "$esql/" \
    || fail "the installation lacks the embedded-SQL example"
esql_lists=()
if [ -n "$extra_flags" ]; then
    # shellcheck disable=SC2206
    esql_lists=(-cc $extra_flags -l $extra_flags)
fi
(cd "$esql" && env -u VELMORTADIR PATH="$(dirname "$cc"):$PATH" "$prefix/bin/tarn" -n \
    esqldemo.ec -o esqldemo "${esql_lists[@]}") >"$work/tarn.out" 2>&1 \
    || { cat "$work/tarn.out" >&2; fail "the installed tarn did not build esqldemo.ec"; }
for f in esqldemo.c esqldemo.c_ esqldemo.o esqldemo.lnk esqldemo; do
    [ -e "$esql/$f" ] || fail "tarn left no $f"
done
grep -qF "\"-Wl,-rpath,$prefix/lib\"" "$esql/esqldemo.lnk" \
    || fail "the link does not name the installation's libraries: $(cat "$esql/esqldemo.lnk")"
VELMKIT_REGISTRY_DIR=$standin/data/registry VELMORTASERVER=velmsrv VELMORTADIR=$prefix \
    "$esql/esqldemo" esql demo "$standin/password" >"$work/esql.out" 2>&1 \
    || { cat "$work/esql.out" >&2; fail "esqldemo against the installed server"; }
printf '%s\n' '  CONNECT TO "esql" USER "demo": ok' '  CREATE DATABASE esql_items: ok' \
    '  DATABASE esql_items: ok' '  BEGIN WORK: ok' \
    '  CREATE TABLE items (id integer, name char(20), price decimal(8,2)): ok' \
    "  INSERT (1, 'bolt', 0.25): 1 row" "  INSERT (2, 'hex nut M8', 1234.50): 1 row" \
    "  INSERT (3, 'washer', -7.05): 1 row" '  OPEN item_rows: ok' \
    "  FETCH item_rows: row 1 (1, 'bolt', 0.25)" "  FETCH item_rows: row 2 (2, 'hex nut M8', 1234.50)" \
    "  FETCH item_rows: row 3 (3, 'washer', -7.05)" '  FETCH item_rows: SQLCODE 100, no more rows after 3' \
    '  CLOSE item_rows: ok' '  FREE item_rows: ok' '  SELECT count(*) INTO :count FROM items: 3' \
    '  COMMIT WORK: ok' \
    '  CREATE DATABASE again (fails on purpose): SQLCODE -330, The database esql_items cannot be created: it exists, or the server creates none.' \
    '  DISCONNECT CURRENT: ok' | diff - "$work/esql.out" >&2 || fail "esqldemo printed something else"
[ -f "$standin/data/esql_items.db" ] || fail "esqldemo made no database file"
rows=$(sqlite3 -cmd ".timeout 5000" "$standin/data/esql_items.db" "SELECT id, trim(name), price FROM items ORDER BY id" 2>&1) \
    || fail "the rows of esqldemo's table: $rows"
[ "$rows" = "$(printf '1|bolt|0.25\n2|hex nut M8|1234.5\n3|washer|-7.05')" ] || fail "esqldemo's table holds: $rows"

# --help and --version of every installed program; an unknown option is a usage error.
version=$(sed -n 's/^Version: //p' "$prefix/lib/pkgconfig/clientrt.pc")
for prog in "$prefix"/bin/*; do
    name=$(basename "$prog")
    # The trace printer's command line is its own: -V for its version, and any other option
    # (--help among them) its usage text on standard error with status 1.
    if [ "$name" = sqlidump ]; then
        "$prog" -V | grep -q "^velmkit sqlidump $version\$" || fail "sqlidump -V"
        set +e
        "$prog" --help >"$work/stdout" 2>"$work/stderr"
        rc=$?
        set -e
        [ "$rc" -eq 1 ] && [ ! -s "$work/stdout" ] && grep -q '^Usage: sqlidump ' "$work/stderr" \
            || fail "sqlidump --help gave no usage (status $rc)"
        long=$(awk 'length($0) > 80' "$work/stderr")
        [ -z "$long" ] || fail "sqlidump's usage has lines over 80 columns: $long"
        [ -f "$prefix/share/man/man1/$name.1" ] || fail "no man page for $name"
        continue
    fi
    # The keyword-protection filter's command line is its own too: -h and -? give its usage
    # on standard error with status 0, and an option it does not know is refused before it.
    if [ "$name" = kwshield ]; then
        set +e
        "$prog" -h >"$work/stdout" 2>"$work/stderr"
        rc=$?
        set -e
        [ "$rc" -eq 0 ] && [ ! -s "$work/stdout" ] && grep -q '^Usage: kwshield ' "$work/stderr" \
            || fail "kwshield -h gave no usage (status $rc)"
        "$prog" --no-such-option >"$work/stdout" 2>"$work/stderr" </dev/null \
            || fail "kwshield with an unknown option exits non-zero"
        [ ! -s "$work/stdout" ] && grep -q '^Usage: kwshield ' "$work/stderr" \
            && grep -q -- '--no-such-option' "$work/stderr" \
            || fail "kwshield gave no refusal and usage for an unknown option"
        long=$(awk 'length($0) > 80' "$work/stderr")
        [ -z "$long" ] || fail "kwshield's usage has lines over 80 columns: $long"
        [ -f "$prefix/share/man/man1/$name.1" ] || fail "no man page for $name"
        continue
    fi
    # The command driver's command line is its own too: alone, or with -? or /? alone, it
    # shows its usage screen on standard output with status 0; other options go to the
    # compiler.
    if [ "$name" = tarn ]; then
        for a in "" "-?" "/?"; do
            if [ -z "$a" ]; then
                out=$("$prog") || fail "tarn alone exits non-zero"
            else
                out=$("$prog" "$a") || fail "tarn $a exits non-zero"
            fi
            printf '%s\n' "$out" | sed -n 2p | grep -q '^Usage: tarn ' || fail "tarn $a gave no usage"
            long=$(printf '%s\n' "$out" | awk 'length($0) > 80')
            [ -z "$long" ] || fail "tarn's usage has lines over 80 columns: $long"
        done
        [ -f "$prefix/share/man/man1/$name.1" ] || fail "no man page for $name"
        continue
    fi
    out=$("$prog" --help) || fail "$name --help exits non-zero"
    [ -n "$out" ] || fail "$name --help prints nothing"
    [ "$("$prog" -h)" = "$out" ] || fail "$name -h is not --help"
    long=$(printf '%s\n' "$out" | awk 'length($0) > 80')
    [ -z "$long" ] || fail "$name --help has lines over 80 columns: $long"
    out=$("$prog" --version) || fail "$name --version exits non-zero"
    [ "$out" = "$name $version" ] || fail "$name --version printed '$out'"
    set +e
    "$prog" --no-such-option >"$work/stdout" 2>"$work/stderr"
    rc=$?
    set -e
    [ "$rc" -eq 2 ] || fail "$name with an unknown option exits $rc"
    [ ! -s "$work/stdout" ] || fail "$name printed its usage error on standard output"
    grep -q 'usage' "$work/stderr" || fail "$name gave no usage on standard error"
    [ -f "$prefix/share/man/man1/$name.1" ] || fail "no man page for $name"
done
# The stand-in server makes the missing folder of a new user table, and says on standard
# error why it stops.
printf 'pw\n' | "$prefix/bin/velmsrv" --add-user "$work/new/folder/users" someone >/dev/null \
    || fail "velmsrv --add-user into a missing folder"
[ "$(stat -c %a "$work/new/folder")" = 700 ] || fail "the new folder is not owner-only"
kill -TERM "$server_pid"
wait "$server_pid" || fail "velmsrv ended with $? after SIGTERM"
server_pid=
grep -qx 'velmsrv: stopping: SIGTERM' "$standin/out" || fail "velmsrv did not say why it stopped"

# The diagnostic program's modes give their own usage line for an unknown option.
for mode in decode connect listen open csmcfg; do
    set +e
    "$prefix/bin/asfwire" "$mode" --no-such-option >"$work/stdout" 2>"$work/stderr" </dev/null
    rc=$?
    set -e
    [ "$rc" -eq 2 ] || fail "asfwire $mode with an unknown option exits $rc"
    [ ! -s "$work/stdout" ] || fail "asfwire $mode printed its usage error on standard output"
    grep -q "^usage: asfwire $mode " "$work/stderr" || fail "asfwire $mode gave no usage"
done

# The settings page names every setting of the runtime's table.
page=$work/settings.txt
sed 's/\\f[BIRP]//g; s/\\e/\\/g' "$prefix/share/man/man7/velmkit-settings.7" >"$page"
names=$(sed -n '/define INETLOGIN_VARS/,/^$/p' "$src/include/inetlogin.h" |
        grep -o 'X([A-Z_0-9]*' | sed 's/X(//')
[ "$(echo "$names" | wc -l)" -ge 55 ] || fail "the settings table was not read from inetlogin.h"
for n in $names; do
    grep -qE "(^|[^A-Z_0-9])$n([^A-Z_0-9]|$)" "$page" || fail "the settings page lacks $n"
done
# ...and every other name the kit's sources look up by its literal name: the environment
# lookups, the named settings constants, the lists sent to the server and the registry
# values read.
looked_up=$(cd "$src" && {
    grep -rhoE --include='*.c' --include='*.cpp' --include='*.h' --exclude-dir=tests \
        --exclude-dir=fuzz \
        '(^|[^A-Za-z_0-9])(vlm_getenv|crtv_getenv|getenv|_zq_ext_getenv|zq_env_value|cfg_stored_getenv|setting_number|setting|env_number|take_variable|env)\("[A-Za-z_0-9]+"' \
        platform clientrt locale server examples | sed 's/.*("//; s/"$//'
    grep -rhoE --include='*.cpp' --include='*.h' --exclude-dir=tests --exclude-dir=fuzz \
        '(#define [A-Z_0-9]+_(ENV|SETTING)|[A-Z_0-9]+_(ENV|SETTING) =) "[A-Za-z_0-9]+"' \
        platform clientrt locale | sed 's/.* "//; s/"$//'
    grep -rhoE --include='*.cpp' --exclude-dir=tests --exclude-dir=fuzz \
        'plat_reg_query_value\([a-z_]+, "[A-Za-z_0-9]+"' platform clientrt locale \
        | sed 's/.*, "//; s/"$//'
    sed -nE '/(connect|national|server|lc|lvx_value)_names\[[^]]*\] = \{/,/\};/p' \
        clientrt/core/env_lists.cpp clientrt/core/lvx_binding.cpp clientrt/core/lvx_contexts.cpp \
        | grep -oE '"[A-Z_0-9]+"' | tr -d '"'
} | sort -u)
[ "$(echo "$looked_up" | wc -l)" -ge 100 ] || fail "the sources' lookups were not found"
missing=
for n in $looked_up; do
    grep -qE "(^|[^A-Za-z_0-9])$n([^A-Za-z_0-9]|$)" "$page" || missing="$missing $n"
done
[ -z "$missing" ] || fail "the settings page lacks$missing"
echo "installed kit: ok"
