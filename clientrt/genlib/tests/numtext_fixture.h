// The runtime with the generated locales reachable, no locale or money setting of the
// caller's, and helpers for DECIMAL values and fixed-width fields in the tests of number
// text.
#ifndef CLIENTRT_GENLIB_TESTS_NUMTEXT_FIXTURE_H
#define CLIENTRT_GENLIB_TESTS_NUMTEXT_FIXTURE_H

#include "core/tests/rt_fixture.h"
#include "dec_test_util.h"

#include <cstdlib>
#include <string>

namespace numtext_test {

inline const char *const locale_settings[] = {"CLIENT_LOCALE", "DB_LOCALE", "DBNLS", "LC_CTYPE",
                                              "LC_COLLATE", "LC_NUMERIC", "LC_MONETARY",
                                              "LC_TIME", "DBMONEY", "VLM_USE_PREC_16"};

// The locale's conventions are built on the first conversion of each test, from what the
// test has set by then (DBMONEY, CLIENT_LOCALE).
class NumText : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        Runtime::SetUp();
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            env.set("VELMORTADIR", build);
        for (const char *v : locale_settings)
            env.unset(v);
    }
};

// A field of `width` bytes as the conversions leave it (they write no terminator).
inline std::string field(const char *buf, int width) { return std::string(buf, static_cast<size_t>(width)); }

} // namespace numtext_test

#endif
