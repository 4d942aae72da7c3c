// The version texts of the library.
#include "cxx_internal.h"
#include "dtqlib.h"

#ifndef CXXAPI_KIT_VERSION
#define CXXAPI_KIT_VERSION "0.1"
#endif

namespace {
constexpr char banner[] = "VELMORTA-C++ Version 2.80 " CXXAPI_KIT_VERSION "  ";
constexpr char build_date[] = "Build date: " __DATE__ " " __TIME__;
const char *const file_versions[] = {banner, build_date, " ", nullptr};
}

const char *ITVersion()
{
    return "2.80";
}

const char *const *ITFileVersions()
{
    return file_versions;
}

// The first text of ITFileVersions (not exported).
const char *ITLibraryVersion()
{
    return file_versions[0];
}
