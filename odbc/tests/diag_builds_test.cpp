// The diagnostic entry points of both libraries, called directly on handles of their own:
// with the build tree as VELMORTADIR the driver's texts and states, with an empty folder the
// defaults.  odbcdrv writes the same texts narrow, its lengths in characters.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "driver_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The pointers start null, and the first test relies on that to tell an export that is absent:
// rec_w is expected to stay null for odbcdrv and to be set for odbcdrvw.
struct library : odbc_test::driver_library {
    SQLRETURN (*alloc)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *) = nullptr;
    SQLRETURN (*free_handle)(SQLSMALLINT, SQLHANDLE) = nullptr;
    SQLRETURN (*set_env)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
    SQLRETURN (*rec)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR *, SQLINTEGER *, SQLCHAR *, SQLSMALLINT,
                     SQLSMALLINT *) = nullptr;
    SQLRETURN (*field)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT *) = nullptr;
    SQLRETURN (*rec_w)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLWCHAR *, SQLINTEGER *, SQLWCHAR *, SQLSMALLINT,
                       SQLSMALLINT *) = nullptr;

    explicit library(const char *name) : driver_library(name)
    {
        bind(alloc, "SQLAllocHandle");
        bind(free_handle, "SQLFreeHandle");
        bind(set_env, "SQLSetEnvAttr");
        bind(rec, "SQLGetDiagRec");
        bind(field, "SQLGetDiagField");
        bind(rec_w, "SQLGetDiagRecW");
    }
};

struct seen {
    std::string state;
    SQLINTEGER native = 0;
    std::string text;
    SQLSMALLINT length = 0;
};

// An environment of ODBC 3 behaviour whose SQLSetEnvAttr was refused (11066), read back.
seen refused_attribute(const library &lib, SQLSMALLINT size)
{
    // The caller's size goes straight to the library while the text buffer here is fixed, so size
    // must not exceed 512.
    seen s;
    SQLHANDLE env = nullptr;
    EXPECT_EQ(lib.alloc(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    EXPECT_EQ(lib.set_env(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    // The valid version has to be accepted first, which fixes the ODBC 3 states; the value 1 is
    // then refused, and that refusal posts the record read back as number 1.
    EXPECT_EQ(lib.set_env(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(1), 0), SQL_ERROR);
    SQLCHAR state[6] = "";
    SQLCHAR text[512] = "";
    // SQL_SUCCESS is 0 and SQL_SUCCESS_WITH_INFO is 1, so the full read and the deliberately cut
    // one both pass here.
    EXPECT_LE(lib.rec(SQL_HANDLE_ENV, env, 1, state, &s.native, text, size, &s.length), SQL_SUCCESS_WITH_INFO);
    s.state = reinterpret_cast<char *>(state);
    s.text = reinterpret_cast<char *>(text);
    EXPECT_EQ(lib.free_handle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    return s;
}

const std::string expected_text =
    "[Velmorta][Velmorta ODBC Driver]An argument value is not valid: a required pointer is null or a value is out of range.";

TEST(DiagBothBuilds, SameTextsNarrowAndWide)
{
    for (const char *name : {"odbcdrvw", "odbcdrv"}) {
        SCOPED_TRACE(name);
        library lib(name);
        ASSERT_NE(lib.rec, nullptr);
        ASSERT_NE(lib.field, nullptr);
        EXPECT_EQ(lib.rec_w != nullptr, std::string(name) == "odbcdrvw") << "W forms only in the wide build";
        seen s = refused_attribute(lib, 512);
        EXPECT_EQ(s.state, "HY009");
        EXPECT_EQ(s.native, -11066);
        EXPECT_EQ(s.text, expected_text);
        EXPECT_EQ(s.length, static_cast<SQLSMALLINT>(expected_text.size())) << "in characters";
        // Size 11 includes the terminator, so ten characters remain, exactly "[Velmorta]", while
        // the length still reports the whole text.
        seen cut = refused_attribute(lib, 11);
        EXPECT_EQ(cut.text, expected_text.substr(0, 10));
        EXPECT_EQ(cut.length, static_cast<SQLSMALLINT>(expected_text.size()));
    }
}

TEST(DiagBothBuilds, EmptyInstallationFolderGivesTheDefaults)
{
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / ("odbc_empty_" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    const char *old = std::getenv("VELMORTADIR");
    // The value is copied because setenv may invalidate the pointer getenv returned; after this,
    // old is only compared with null.
    const std::string saved = old != nullptr ? old : "";
    // The variable changes before either library is loaded, so a lookup made inside the loop finds
    // the empty folder.
    setenv("VELMORTADIR", empty.c_str(), 1);
    for (const char *name : {"odbcdrvw", "odbcdrv"}) {
        SCOPED_TRACE(name);
        library lib(name);
        ASSERT_NE(lib.rec, nullptr);
        seen s = refused_attribute(lib, 512);
        // Only the state and the wording fall back to defaults. The native number comes from the
        // posting itself and stays -11066.
        EXPECT_EQ(s.state, "HY000");
        EXPECT_EQ(s.native, -11066);
        EXPECT_EQ(s.text, "[Velmorta][Velmorta ODBC Driver]Unspecified System Error =  -11066.");
    }
    // A variable that was not set before is removed again, not left behind as an empty value.
    if (old != nullptr)
        setenv("VELMORTADIR", saved.c_str(), 1);
    else
        unsetenv("VELMORTADIR");
    std::filesystem::remove_all(empty);
}

} // namespace
