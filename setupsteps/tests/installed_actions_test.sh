#!/usr/bin/env bash
# The installer actions as a package's maintainer scripts run them: the kit installed into
# a fresh prefix, a product table naming that prefix, the installed bin/setupsteps keeping
# no copy of the kit's own compatibility library and then removing the leftovers present,
# and nothing else; run again it finds nothing to remove.
#
# usage: installed_actions_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
prog=$prefix/bin/setupsteps
[ -x "$prog" ] || fail "no bin/setupsteps installed"
code='{7D1A0C52-4E3B-4F8A-9C61-2B5E8D7F0A13}'
table=$work/products.txt
printf '# code state location\n%s 5 %s/\n' "$code" "$prefix" >"$table"
export VELMKIT_PRODUCT_TABLE=$table

# The kit's compatibility library is no previous runtime: no copy.
"$prog" CACheckInterfaceModuleDll "CustomActionData=$prefix/" 2>"$work/err" \
    || { cat "$work/err" >&2; fail "CACheckInterfaceModuleDll exited $?"; }
[ -e "$prefix/lib/libclientrt07.so" ] || fail "the installation has no lib/libclientrt07.so"
[ ! -e "$prefix/lib/libclientrt07.72x" ] || fail "the kit's own library was copied"

# The leftover list: the library, the help indexes, the SQLSTATE map, the message files of
# the ranges table and the message folder's help index.
msg=msg/en_us/04e4
listed=(lib/libclientrt07.so bin/odbcdrv.gid bin/linkset32.gid $msg/itoxmsg.pam)
for f in $(awk '!/^[ \t]*(#|$)/ { print $4 }' "$src/clientrt/msg/ranges.txt" | awk '!seen[$0]++'); do
    listed+=("$msg/$f")
done
listed+=("$msg/iem.gid")
present=()
for f in "${listed[@]}"; do
    if [ -e "$prefix/$f" ] || [ -L "$prefix/$f" ]; then
        present+=("$f")
    fi
done
[ "${#present[@]}" -ge 5 ] || fail "only ${#present[@]} leftovers were installed: ${present[*]}"
(cd "$prefix" && find . ! -type d | sort) >"$work/before"

"$prog" CARemoveRemainingFiles "ProductCode=$code" 2>"$work/err" \
    || { cat "$work/err" >&2; fail "CARemoveRemainingFiles exited $?"; }
(cd "$prefix" && find . ! -type d | sort) >"$work/after"
printf './%s\n' "${present[@]}" | sort >"$work/expected_gone"
comm -23 "$work/before" "$work/after" | diff "$work/expected_gone" - >&2 \
    || fail "removed other files than the leftovers present"
[ ! -s "$work/err" ] || { cat "$work/err" >&2; fail "messages on a clean removal"; }

# Run again: nothing left to remove, nothing else touched.
"$prog" CARemoveRemainingFiles "ProductCode=$code" 2>"$work/err" \
    || { cat "$work/err" >&2; fail "the second CARemoveRemainingFiles exited $?"; }
(cd "$prefix" && find . ! -type d | sort) | diff "$work/after" - >&2 \
    || fail "the second run removed something"

# A failing action: status 1 and its result on standard error.
set +e
"$prog" CARemoveRemainingFiles "ProductCode={NOT-INSTALLED}" 2>"$work/err"
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "a failed action exited $rc"
grep -qx 'Setup Error: The product is unadvertised or uninstalled' "$work/err" \
    || { cat "$work/err" >&2; fail "no message for an unknown product"; }
grep -qx 'setupsteps: CARemoveRemainingFiles: 1603' "$work/err" \
    || { cat "$work/err" >&2; fail "no result on standard error"; }
echo "installed actions: ok"
