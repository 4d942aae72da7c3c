// What the C++ interface's tests share: the runtime's files from the build tree and the
// client locale the program runs in (CXXAPI_TEST_LOCALE), set before the locale loads.
#ifndef CXXAPI_TESTS_CXX_FIXTURE_H
#define CXXAPI_TESTS_CXX_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cxx_internal.h"

#ifndef CXXAPI_TEST_LOCALE
#define CXXAPI_TEST_LOCALE "en_us.utf8"
#endif

namespace cxx_test {

inline bool utf8_locale()
{
    return std::strstr(CXXAPI_TEST_LOCALE, "utf8") != nullptr;
}

class locale_environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            setenv("VELMORTADIR", build, 1);
        setenv("CLIENT_LOCALE", CXXAPI_TEST_LOCALE, 1);
        unsetenv("DB_LOCALE");
        ASSERT_NE(it_locale_context(), nullptr) << CXXAPI_TEST_LOCALE;
    }
};

// A handle over a fresh error-manager implementation, as the derived handles make one.
class test_manager : public ITErrorManager {
public:
    test_manager() : ITErrorManager(it_new<ITErrorManagerImpl>()) {}
    ITErrorManagerImpl *impl() const { return static_cast<ITErrorManagerImpl *>(impl_); }
    int chain(test_manager &m) { return AddErrorManager(&m); }
    int unchain(test_manager &m) { return RemoveErrorManager(&m); }
};

// While it lives, a dispatched message number becomes the error text itself ("-49808"), so
// that a test reads which numbers were raised.
class message_numbers {
public:
    message_numbers() : saved_(it_getlmsg) { it_getlmsg = &as_text; }
    ~message_numbers() { it_getlmsg = saved_; }
    message_numbers(const message_numbers &) = delete;
    message_numbers &operator=(const message_numbers &) = delete;

private:
    static int32_t as_text(int32_t number, char *buf, int32_t size, int32_t *)
    {
        std::snprintf(buf, static_cast<size_t>(size), "%d", static_cast<int>(number));
        return 0;
    }
    int32_t (*saved_)(int32_t, char *, int32_t, int32_t *);
};

} // namespace cxx_test

#endif
