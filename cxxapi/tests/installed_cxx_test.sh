#!/usr/bin/env bash
# The C++ interface as a user meets it: the kit installed into a fresh prefix, a small C++
# program built outside the source tree through pkg-config, run against the installed
# files: it prints the version texts and measures a text in the installed UTF-8 locale.
#
# usage: installed_cxx_test.sh BUILD_DIR CXX_COMPILER "EXTRA FLAGS"
set -euo pipefail

build=$1
cxx=$2
extra_flags=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
echo "PASS"
