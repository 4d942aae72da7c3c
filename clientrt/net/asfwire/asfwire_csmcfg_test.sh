#!/usr/bin/env bash
# "asfwire csmcfg" on the communication-support fixture files, on the file an open would
# read, and with --load on the test module.  Files are copied to a private folder first:
# the runtime reads only files that no one but their owner may write.
set -u
asfwire=$1
fixtures=$2
module=$3
noinit=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
unset VELMORTACONCSMCFG VELMORTADIR

cp "$fixtures"/*.cfg "$work"/
chmod 600 "$work"/*.cfg

# check NAME EXPECTED-STATUS EXPECTED-OUTPUT COMMAND...
check() {
    local name=$1 status=$2 want=$3
    shift 3
    local got rc
    got=$("$@" 2>&1)
    rc=$?
    if [ "$rc" -ne "$status" ] || [ "$got" != "$want" ]; then
        echo "FAIL $name: exit $rc (want $status)"
        diff <(printf '%s\n' "$want") <(printf '%s\n' "$got")
        failed=1
    fi
}

check "the fixture's entries" 0 "$(cat "$fixtures/good.out")" "$asfwire" csmcfg "$work/good.cfg"
check "a name alone" 1 "error=-14583" "$asfwire" csmcfg "$work/undefined.cfg"
check "defined twice" 1 "error=-14582" "$asfwire" csmcfg "$work/twice.cfg"
check "a group of itself" 1 "error=-14587 loop" "$asfwire" csmcfg "$work/self.cfg"
check "a syntax error" 1 "error=-14581" "$asfwire" csmcfg "$work/syntax.cfg"
check "no library" 1 "error=-14584" "$asfwire" csmcfg "$work/nolibrary.cfg"
check "no file" 1 "error=-14574 $work/none.cfg" "$asfwire" csmcfg "$work/none.cfg"
chmod 620 "$work/undefined.cfg"
check "writable by the group" 1 "error=-14574 $work/undefined.cfg" \
    "$asfwire" csmcfg "$work/undefined.cfg"

# The file an open reads: VELMORTACONCSMCFG, else VELMORTADIR's etc/concsm.cfg.
printf 'named("/opt/a.so")\n' > "$work/named.cfg"
chmod 600 "$work/named.cfg"
mkdir -p "$work/kit/etc"
printf 'installed("/opt/b.so")\n' > "$work/kit/etc/concsm.cfg"
chmod 600 "$work/kit/etc/concsm.cfg"
want_named=$'name=named\nlibrary=/opt/a.so\nglobal=\nconnection=\nmembers='
want_installed=$'name=installed\nlibrary=/opt/b.so\nglobal=\nconnection=\nmembers='
check "VELMORTACONCSMCFG" 0 "$want_named" \
    env VELMORTACONCSMCFG="$work/named.cfg" VELMORTADIR="$work/kit" "$asfwire" csmcfg
check "VELMORTADIR" 0 "$want_installed" env VELMORTADIR="$work/kit" "$asfwire" csmcfg
# Without either the runtime's lookup answers the installation's folder; an empty
# VELMORTADIR names none.
installation=$(cd "$(dirname "$asfwire")/.." && pwd -P)
check "neither" 1 "error=-14574 $installation/etc/concsm.cfg" "$asfwire" csmcfg
check "an empty VELMORTADIR" 1 "error=-14574" env VELMORTADIR= "$asfwire" csmcfg

# Loading the test module.
cat > "$work/modules.cfg" <<CFG
T("$module", "any")
V("$module", "version=100")
F("$module", "fail=-5009")
N("$noinit")
R("lib/csm/kitcsm-test.so")
S("server=$module")
G T, V
CFG
chmod 600 "$work/modules.cfg"
check "version 3" 0 $'module=T\nversion=3' "$asfwire" csmcfg "$work/modules.cfg" --load T
check "version 100" 1 "error=-14504 100: V" "$asfwire" csmcfg "$work/modules.cfg" --load V
check "csm_init fails" 1 "error=-5009 kitcsm-test refused by its options" \
    "$asfwire" csmcfg "$work/modules.cfg" --load F
check "no csm_init" 1 "error=-14511 $noinit" "$asfwire" csmcfg "$work/modules.cfg" --load N
check "a relative path" 1 "error=-14503 lib/csm/kitcsm-test.so" \
    "$asfwire" csmcfg "$work/modules.cfg" --load R
check "no path on this side" 1 "error=-14512" "$asfwire" csmcfg "$work/modules.cfg" --load S
check "a group loads its members" 1 $'module=T\nversion=3\nerror=-14504 100: V' \
    "$asfwire" csmcfg "$work/modules.cfg" --load g
check "no such entry" 1 "error=-14502 X" "$asfwire" csmcfg "$work/modules.cfg" --load X

# Bad arguments.
"$asfwire" csmcfg "$work/good.cfg" --load > /dev/null 2>&1
[ $? -eq 2 ] || { echo "FAIL --load without a name"; failed=1; }
"$asfwire" csmcfg a b > /dev/null 2>&1
[ $? -eq 2 ] || { echo "FAIL two files"; failed=1; }
exit $failed
