#!/usr/bin/env bash
# The C++ interface as a user meets it: the kit installed into a fresh prefix, a small C++
# program built outside the source tree through pkg-config, run against the installed
# files: it prints the version texts and measures a text in the installed UTF-8 locale.  A
# second program connects to the stand-in server (started through server/standin-env in a
# scratch folder, stopped by its process id): it opens, closes and reopens a connection,
# meets a refused login, creates and drops databases in the four logging modes and makes
# a connection over its own routine-interface connection; the server's data folder and log
# are checked after it.
#
# usage: installed_cxx_test.sh BUILD_DIR CXX_COMPILER "EXTRA FLAGS"
set -euo pipefail

build=$1
cxx=$2
extra_flags=$3
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
pid=
cleanup() {
    [ -z "$pid" ] || sh "$src/server/standin-stop" "$pid"
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
for f in lib/pkgconfig/cxxapi.pc incl/tarn/it/itobject.h incl/tarn/it/com_decl.h \
         incl/tarn/it/itlocale.h lib/cmake/Velmkit/VelmkitConfig.cmake; do
    [ -e "$prefix/$f" ] || fail "the installation lacks $f"
done
[ ! -e "$prefix/incl/tarn/platform" ] || fail "the platform layer's headers are installed"

cat > "$work/versions.cpp" <<'CPP'
#include <cstdio>
#include <iostream>

#include <it/itlocale.h>

int main()
{
    std::printf("version %s\n", ITVersion());
    for (const char *const *v = ITFileVersions(); *v != nullptr; ++v)
        std::printf("[%s]\n", *v);
    const ITString s("\xc3\xa9t\xc3\xa9");
    std::cout << "length " << s.Length() << " size " << s.Size() << " null " << ITString() << "\n";
    return 0;
}
CPP
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
cflags=$(pkg-config --cflags cxxapi) || fail "pkg-config --cflags cxxapi"
libs=$(pkg-config --libs cxxapi) || fail "pkg-config --libs cxxapi"
libdir=$(pkg-config --variable=libdir cxxapi)
# shellcheck disable=SC2086
"$cxx" -std=c++20 -Wall -Wextra -Werror $extra_flags $cflags "$work/versions.cpp" -o "$work/versions" \
    $libs -Wl,-rpath,"$libdir" || fail "building against cxxapi through pkg-config"

out=$(VELMORTADIR=$prefix CLIENT_LOCALE=en_us.utf8 "$work/versions") || fail "the program failed"
echo "$out"
grep -qx 'version 2.80' <<<"$out" || fail "no version line"
grep -q '^\[VELMORTA-C++ Version 2.80 .*  \]$' <<<"$out" || fail "no banner"
grep -q '^\[Build date: [A-Z][a-z][a-z] [ 0-9][0-9] [0-9]\{4\} [0-9:]\{8\}\]$' <<<"$out" || fail "no build date"
grep -qx '\[ \]' <<<"$out" || fail "no third text"
grep -qx 'length 3 size 5 null null' <<<"$out" || fail "the string was not measured in the locale"
cat > "$work/connect.cpp" <<'CPP'
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <it/itconn.h>

namespace {

int failures = 0;

void check(bool ok, const char *what)
{
    std::printf("%s %s\n", ok ? "ok" : "FAILED", what);
    failures += ok ? 0 : 1;
}

ITCallbackResult note(const ITErrorManager &owner, void *data, long)
{
    if (std::strstr(owner.ErrorText().Data(), "-951") != nullptr)
        *static_cast<int *>(data) = 1;
    return ITCallbackNotHandled;
}

} // namespace

int main()
{
    const char *server = std::getenv("VELMORTASERVER");
    const char *user = std::getenv("STANDIN_USER");
    const char *password = std::getenv("STANDIN_PASSWORD");
    if (server == nullptr || user == nullptr || password == nullptr) {
        std::printf("the stand-in's settings are missing\n");
        return 2;
    }
    if (tq_init_library(0) < 0) {
        std::printf("the routine interface does not start\n");
        return 2;
    }
    const ITDBInfo p(ITString("installed"), ITString(user), ITString(server), ITString(password));
    ITConnection c;
    check(c.Open(p) == 1 && c.IsOpen() == 1, "open");
    check(c.Close() == 1 && c.IsOpen() == 0, "close");
    check(c.Open() == 1 && c.IsOpen() == 1, "open again");
    check(c.Close() == 1, "close again");

    const ITDBInfo wrong(ITString("installed"), ITString(user), ITString(server), ITString("not-the-password"));
    ITConnection refused;
    int heard = 0;
    refused.AddCallback(&note, &heard);
    check(refused.Open(wrong) == 0, "a wrong password is refused");
    check(std::strstr(refused.ErrorText().Data(), "-951") != nullptr, "-951 in the error text");
    check(heard == 1, "a callback saw it");

    for (int mode = 0; mode <= 4; ++mode) {
        char name[16];
        std::snprintf(name, sizeof name, "made%d", mode);
        ITDBInfo d{ITString(name), ITString(user), ITString(server), ITString(password)};
        const int made = d.CreateDatabase(mode == 4 ? TQ_LOG : mode, ITString(mode == 4 ? "rootdbs" : ""));
        check(made == 1, name);
        if (mode < 4)
            check(d.DropDatabase() == 1, "dropped");
    }

    tq_connection_info info{const_cast<char *>(server), 0, nullptr, 0, 0};
    tq_connection *own = tq_server_connect(&info);
    tq_database_info login{const_cast<char *>("installed"), const_cast<char *>(user), const_cast<char *>(password)};
    check(own != nullptr && tq_login(own, &login) == 0, "a connection of the program's own");
    {
        const ITConnection mine(own);
        const ITConnection copy = mine;
        check(copy.IsOpen() == 1, "made over it");
    }
    std::printf("%s\n", failures == 0 ? "all steps passed" : "some steps failed");
    return failures == 0 ? 0 : 1;
}
CPP
# The program calls the routine interface itself too.
both_libs=$(pkg-config --libs cxxapi dtqlib) || fail "pkg-config --libs cxxapi dtqlib"
# shellcheck disable=SC2086
"$cxx" -std=c++20 -Wall -Wextra -Werror $extra_flags $cflags "$work/connect.cpp" -o "$work/connect" \
    $both_libs -Wl,-rpath,"$libdir" || fail "building the connecting program against cxxapi"

export STANDIN_USER=ivo
export STANDIN_PASSWORD=pw-of-ivo
settings=$(BUILD_DIR=$build VELMSRV=$build/bin/velmsrv sh "$src/server/standin-env" "$work/server") ||
    fail "the stand-in server did not start"
eval "$settings"
pid=$STANDIN_PID
rc=0
# The routine interface loads the runtime by name: from beside the program, its ../lib, or
# the library path.
out=$(VELMORTADIR=$prefix LD_LIBRARY_PATH=$libdir "$work/connect" 2>&1) || rc=$?
[ "$rc" -eq 0 ] || { echo "$out"; fail "the connecting program ended with $rc"; }
echo "$out"
data=$work/server/data
[ -f "$data/made4.db" ] || fail "no database made in a storage space"
for n in 0 1 2 3; do
    [ ! -e "$data/made$n.db" ] || fail "made$n was not dropped"
done
# Three logins of the program and the one of its own connection ended: the log says so.
ended=$(grep -c -e "ended by SQ_EXIT" -e "closed by the client" "$work/server/log" || true)
[ "$ended" -ge 4 ] || fail "only $ended sessions ended in the server's log"
grep -q "not-the-password" "$work/server/log" && fail "a password in the server's log"
echo "PASS"
