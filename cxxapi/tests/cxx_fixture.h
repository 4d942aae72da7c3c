// What the C++ interface's tests share: the runtime's files from the build tree and the
// client locale the program runs in (CXXAPI_TEST_LOCALE), set before the locale loads.
#ifndef CXXAPI_TESTS_CXX_FIXTURE_H
#define CXXAPI_TESTS_CXX_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "cxx_internal.h"
#include "it/itconn.h"
#include "it/ittypeinfo.h"
#include "it/itvalimpl.h"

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

// A text as a test reads it: "(null)" for the NULL string.
inline std::string text_of(const ITString &s)
{
    return s.IsNull() ? std::string("(null)") : std::string(s.Data());
}

// What a call throws as the interface's exception, or "" when it returns.
template <typename F> std::string thrown(F &&call)
{
    try {
        call();
    } catch (ITImplException *e) {
        std::string text = e->Text();
        delete e;
        return text;
    }
    return "";
}

// A conversion's result as text ("refused" when it fails).
template <typename T> std::string converted(ITConversions *conv)
{
    T out{};
    if (!conv->ConvertTo(out))
        return "refused";
    if constexpr (std::is_same_v<T, ITString>)
        return out.Data();
    else if constexpr (std::is_same_v<T, ITInt8>)
        return std::to_string(static_cast<long long>(out));
    else
        return std::to_string(out);
}

// A date or time value a factory makes of a datum of that length (NULL when the kind says
// so), with its ITDateTime and ITDatum, all released at scope end (the value's last
// reference).
class datetime_value {
public:
    ITConnection conn;
    ITTypeInfo type;
    ITValue *value = nullptr;
    ITDateTime *dt = nullptr;
    ITDatum *datum = nullptr;

    datetime_value(ITValue *(*make)(ITMVDesc *), const char *name, long size, long qualifier, int by_value, int kind,
                   const void *bytes, long length)
        : type(conn, ITString(name), size, -1, -1, qualifier, by_value, nullptr)
    {
        ITMVDesc d{length, &conn, kind, const_cast<void *>(bytes), &type, nullptr, nullptr};
        value = make(&d);
        if (value != nullptr) {
            void *p = nullptr;
            EXPECT_EQ(value->QueryInterface(ITDateTimeIID, &p), 0);
            dt = static_cast<ITDateTime *>(p);
            EXPECT_EQ(value->QueryInterface(ITDatumIID, &p), 0);
            datum = static_cast<ITDatum *>(p);
        }
    }
    ~datetime_value()
    {
        if (value != nullptr) {
            dt->Release();
            datum->Release();
            EXPECT_EQ(value->Release(), 0u);
        }
    }
    datetime_value(const datetime_value &) = delete;
    datetime_value &operator=(const datetime_value &) = delete;
    std::string text() const { return text_of(value->Printable()); }
};

} // namespace cxx_test

#endif
