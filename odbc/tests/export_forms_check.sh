#!/usr/bin/env bash
# The entry points both drivers export, read from the libraries' dynamic symbol tables: the
# narrow driver has every entry point in its narrow form only (no W form), the two handle
# exports of XA connections and ConfigDSN; the wide driver has each entry point that takes
# text in both forms, ConfigDSNW alone and no XA handle export.  Both have the XA switch,
# GetXaSwitch and FDriverConnectProc, and one set of entry points between them.
#
#   export_forms_check.sh WIDE_LIBRARY NARROW_LIBRARY
set -uo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
names() { nm -D --defined-only "$1" | awk '$2 ~ /^[TDBR]$/ {print $3}' | sed 's/@.*//' | sort -u; }
wide=$(names "$1") || fail "nm $1"
narrow=$(names "$2") || fail "nm $2"
[ -n "$wide" ] && [ -n "$narrow" ] || fail "no symbols read"

has() { grep -qxF "$2" <<<"$1"; }
for n in _fnvelm_xa_switch GetXaSwitch FDriverConnectProc SQLNativeSql; do
    has "$wide" "$n" || fail "the wide driver lacks $n"
    has "$narrow" "$n" || fail "the narrow driver lacks $n"
done
for n in VMRT_SQLGetXaHdbc VMRT_SQLGetXaHenv ConfigDSN; do
    has "$narrow" "$n" || fail "the narrow driver lacks $n"
    if has "$wide" "$n"; then fail "the wide driver exports $n"; fi
done
has "$wide" ConfigDSNW || fail "the wide driver lacks ConfigDSNW"
has "$wide" SQLNativeSqlW || fail "the wide driver lacks SQLNativeSqlW"

w_forms=$(grep -E '^(SQL|Config).*W$' <<<"$narrow")
[ -z "$w_forms" ] || fail "the narrow driver exports W forms: $w_forms"
# Each W form of the wide driver has its narrow form beside it (ConfigDSN is narrow-only).
while read -r n; do
    [ "$n" = ConfigDSNW ] && continue
    has "$wide" "${n%W}" || fail "the wide driver has $n without ${n%W}"
done < <(grep -E '^SQL.*W$' <<<"$wide")
# The ODBC entry points of the two drivers, W forms aside, are the same.
entry() { grep -E '^SQL' <<<"$1" | grep -vE '^SQL.*W$'; }
only=$(comm -3 <(entry "$wide") <(entry "$narrow"))
[ -z "$only" ] || fail "entry points of one driver only: $only"
echo "PASS"
