// The descriptor entry points of both libraries, called through their exports on explicit
// descriptors of a connection made for the test: fields and records set and read back, a
// copy, the errors a driver-manager client sees, and the free.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "driver_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Calls the driver through function pointers looked up by export name, so one test body can run
// against either library. Nothing ties a name to a signature at compile time, so each pointer type
// has to be kept in line with the ODBC prototype by hand.
struct desc_library : odbc_test::driver_library {
    SQLRETURN (*alloc)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *) = nullptr;
    SQLRETURN (*free_handle)(SQLSMALLINT, SQLHANDLE) = nullptr;
    SQLRETURN (*set_env)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
    SQLRETURN (*set_field)(SQLHDESC, SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLINTEGER) = nullptr;
    SQLRETURN (*get_field)(SQLHDESC, SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLINTEGER, SQLINTEGER *) = nullptr;
    SQLRETURN (*set_rec)(SQLHDESC, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLLEN, SQLSMALLINT, SQLSMALLINT,
                         SQLPOINTER, SQLLEN *, SQLLEN *) = nullptr;
    SQLRETURN (*get_rec)(SQLHDESC, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *, SQLSMALLINT *,
                         SQLSMALLINT *, SQLLEN *, SQLSMALLINT *, SQLSMALLINT *, SQLSMALLINT *) = nullptr;
    SQLRETURN (*copy)(SQLHDESC, SQLHDESC) = nullptr;
    SQLRETURN (*diag)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR *, SQLINTEGER *, SQLCHAR *, SQLSMALLINT,
                      SQLSMALLINT *) = nullptr;

    // The lookups run in the body, after the base has been constructed and the null initialisers
    // have been applied, which would otherwise overwrite them.
    explicit desc_library(const char *name) : driver_library(name)
    {
        bind(alloc, "SQLAllocHandle");
        bind(free_handle, "SQLFreeHandle");
        bind(set_env, "SQLSetEnvAttr");
        bind(set_field, "SQLSetDescField");
        bind(get_field, "SQLGetDescField");
        bind(set_rec, "SQLSetDescRec");
        bind(get_rec, "SQLGetDescRec");
        bind(copy, "SQLCopyDesc");
        bind(diag, "SQLGetDiagRec");
    }

    // Returns the SQLSTATE of the first diagnostic record, so it has to be called directly after
    // the failing call, before another call on the descriptor replaces it.
    std::string state_of(SQLHDESC d) const
    {
        // Five characters and a terminator; zeroed, so that without a record the result is an
        // empty string and the comparison fails cleanly.
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[512];
        SQLSMALLINT len = 0;
        diag(SQL_HANDLE_DESC, d, 1, state, &native, text, sizeof text, &len);
        return reinterpret_cast<char *>(state);
    }
};

// The parameter is the name of the library to load.
class DescBuilds : public ::testing::TestWithParam<const char *> {};

TEST_P(DescBuilds, EntryPointsOnExplicitDescriptors)
{
    desc_library lib(GetParam());
    ASSERT_TRUE(lib.loaded());
    const bool wide = std::string(GetParam()) == "odbcdrvw";
    // The wide entry points must be exported by odbcdrvw and must be absent from odbcdrv, so both
    // outcomes are checked.
    for (const char *w : {"SQLGetDescFieldW", "SQLSetDescFieldW", "SQLGetDescRecW"})
        EXPECT_EQ(lib.has(w), wide) << w;
    SQLHANDLE env = nullptr, dbc = nullptr, ard = nullptr, other = nullptr;
    ASSERT_EQ(lib.alloc(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    // ODBC wants the version declared before a connection handle is allocated. The connection is
    // never opened, as the descriptor calls below need no server.
    ASSERT_EQ(lib.set_env(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    ASSERT_EQ(lib.alloc(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    ASSERT_EQ(lib.alloc(SQL_HANDLE_DESC, dbc, &ard), SQL_SUCCESS);
    ASSERT_EQ(lib.alloc(SQL_HANDLE_DESC, dbc, &other), SQL_SUCCESS);

    SQLINTEGER value = 0;
    SQLLEN length = 0, indicator = 0;
    // Starts with record 2 of an empty descriptor, leaving record 1 unset; the three addresses are
    // stored and one is compared later.
    ASSERT_EQ(lib.set_rec(ard, 2, SQL_C_SLONG, 0, 4, 0, 0, &value, &length, &indicator), SQL_SUCCESS);
    ASSERT_EQ(lib.set_field(ard, 3, SQL_DESC_CONCISE_TYPE, reinterpret_cast<SQLPOINTER>(SQL_C_TIMESTAMP), 0),
              SQL_SUCCESS);
    SQLSMALLINT count = 0, concise = 0, alloc_type = 0;
    EXPECT_EQ(lib.get_field(ard, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_SUCCESS);
    // The count is the highest record number set, not the number of records filled in.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(lib.get_field(ard, 3, SQL_DESC_CONCISE_TYPE, &concise, 0, nullptr), SQL_SUCCESS);
    // Record 3 was set with the older code SQL_C_TIMESTAMP and reads back as the newer one.
    EXPECT_EQ(concise, SQL_C_TYPE_TIMESTAMP);
    EXPECT_EQ(lib.get_field(ard, 0, SQL_DESC_ALLOC_TYPE, &alloc_type, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(alloc_type, SQL_DESC_ALLOC_USER);
    SQLPOINTER data = nullptr;
    EXPECT_EQ(lib.get_field(ard, 2, SQL_DESC_DATA_PTR, &data, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(data, &value);
    // Record 4 lies beyond the count of 3, which is reported as no data and not as an error.
    EXPECT_EQ(lib.get_field(ard, 4, SQL_DESC_TYPE, &concise, 0, nullptr), SQL_NO_DATA);

    // The name length starts at -1 and the name as x, so that the 0 found in each below must have
    // been written by the call.
    SQLSMALLINT type = 0, sub = 0, prec = 0, scale = 0, nullable = 0, namelen = -1;
    SQLLEN len = 0;
    SQLCHAR name[16] = "x";
    EXPECT_EQ(lib.get_rec(ard, 3, name, sizeof name, &namelen, &type, &sub, &len, &prec, &scale, &nullable),
              SQL_SUCCESS);
    // Setting the concise type alone also filled in the general type, the subcode and a precision
    // of 6.
    EXPECT_EQ(type, SQL_DATETIME);
    EXPECT_EQ(sub, SQL_CODE_TIMESTAMP);
    EXPECT_EQ(prec, 6);
    EXPECT_EQ(nullable, SQL_NULLABLE_UNKNOWN);
    EXPECT_EQ(namelen, 0);
    EXPECT_EQ(name[0], 0);

    // Errors as a driver-manager client sees them.
    EXPECT_EQ(lib.get_field(ard, 1, SQL_DESC_NAME, name, sizeof name, nullptr), SQL_ERROR);
    EXPECT_EQ(lib.state_of(ard), "HY091");
    EXPECT_EQ(lib.set_field(ard, 1, SQL_DESC_TYPE, reinterpret_cast<SQLPOINTER>(4711), 0), SQL_ERROR);
    EXPECT_EQ(lib.state_of(ard), "HY092");
    EXPECT_EQ(lib.set_field(ard, -1, SQL_DESC_TYPE, reinterpret_cast<SQLPOINTER>(SQL_C_CHAR), 0), SQL_ERROR);
    EXPECT_EQ(lib.state_of(ard), "07009");
    // A connection handle is not accepted as a descriptor; there is no descriptor to carry a
    // diagnostic, so no state is read.
    EXPECT_EQ(lib.get_field(dbc, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_INVALID_HANDLE);

    ASSERT_EQ(lib.copy(ard, other), SQL_SUCCESS);
    EXPECT_EQ(lib.get_field(other, 2, SQL_DESC_DATA_PTR, &data, 0, nullptr), SQL_SUCCESS);
    // The copy takes over the bound address itself, so both descriptors now point at the same
    // variable.
    EXPECT_EQ(data, &value);
    EXPECT_EQ(lib.get_field(other, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(count, 3);

    EXPECT_EQ(lib.free_handle(SQL_HANDLE_DESC, ard), SQL_SUCCESS);
    EXPECT_EQ(lib.get_field(ard, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_INVALID_HANDLE);
    // The connection's free takes the other descriptor along.
    EXPECT_EQ(lib.free_handle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    // This descriptor was not freed on its own; its handle must be refused once its connection is
    // gone.
    EXPECT_EQ(lib.get_field(other, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_INVALID_HANDLE);
    EXPECT_EQ(lib.free_handle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

// Runs the test once per library; the test also compares the name to decide whether wide exports
// are expected.
INSTANTIATE_TEST_SUITE_P(Libraries, DescBuilds, ::testing::Values("odbcdrvw", "odbcdrv"));

} // namespace
