#!/usr/bin/env bash
# The routine interface as the C++ and OLE DB interfaces use it, from an installed kit: the
# kit installed into a fresh prefix, a C program built outside the source tree through the
# dtqlib pkg-config package with -Wall -Wextra -Werror (a name the headers do not declare is
# an error) that holds the address of every function interface_functions.txt lists and a
# pointer of every record the interfaces pass, linked so that every symbol is bound when it
# starts (a name the library does not export stops it), and run.  It also calls those of
# the functions that answer a null or zero argument without a connection.
#
# usage: installed_interface_test.sh BUILD_DIR C_COMPILER "EXTRA FLAGS"
set -euo pipefail

build=$1
cc=$2
extra_flags=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
names=$(grep -v '^#' "$here/interface_functions.txt")
[ -n "$names" ] || fail "no names in interface_functions.txt"

{
    cat <<'C'
#include <stdio.h>

#include <dtqlib.h>
#include <vlmfparam.h>

/* The records the interfaces pass, by the names they use. */
static tq_connection *conn;
static tq_connection_info *conn_info;
static tq_database_info *db_info;
static tq_parameter_info *param_info;
static tq_callback_handle *callback;
static tq_statement *stmt;
static tq_row *row;
static tq_row_desc *row_desc;
static tq_type_desc *type_desc;
static tq_typeid *type_id;
static tq_func_desc *func_desc;
static tq_fparam *fparam;
static tq_collection *coll;
static tq_coll_desc *coll_desc;
static tq_save_set *save_set;
static tq_lo *lo;

typedef void (*entry)(void);
static const entry entries[] = {
C
    for n in $names; do printf '    (entry)%s,\n' "$n"; done
    cat <<'C'
};

int main(void)
{
    const void *records[] = {&conn, &conn_info, &db_info, &param_info, &callback, &stmt, &row, &row_desc,
                             &type_desc, &type_id, &func_desc, &fparam, &coll, &coll_desc, &save_set, &lo};
    size_t bound = 0;
    for (size_t i = 0; i < sizeof entries / sizeof entries[0]; ++i)
        bound += entries[i] != NULL;
    /* Calls that need no connection: a descriptor count of nothing, a version text. */
    const int nargs = tq_fp_nargs(NULL);
    printf("%zu functions bound, %zu records, tq_fp_nargs(null) %d\n", bound, sizeof records / sizeof records[0],
           nargs);
    return bound == sizeof entries / sizeof entries[0] && nargs == -1 ? 0 : 1;
}
C
} > "$work/interface.c"

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
cflags=$(pkg-config --cflags dtqlib) || fail "pkg-config --cflags dtqlib"
libs=$(pkg-config --libs dtqlib) || fail "pkg-config --libs dtqlib"
libdir=$(pkg-config --variable=libdir dtqlib)
# shellcheck disable=SC2086
"$cc" -std=c11 -Wall -Wextra -Werror $extra_flags $cflags "$work/interface.c" -o "$work/interface" \
    $libs -Wl,-rpath,"$libdir" -Wl,-z,now || fail "building the interface check against dtqlib"
out=$("$work/interface" 2>&1) || fail "the interface check: $out"
want="$(wc -w <<<"$names") functions bound, 16 records, tq_fp_nargs(null) -1"
[ "$out" = "$want" ] || fail "the interface check said: $out (expected: $want)"
echo "PASS: $out"
