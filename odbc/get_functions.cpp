// SQLGetFunctions: the functions the driver reports, as the ODBC 2 array of flags, as the
// ODBC 3 bit map or for one identifier.  Identifiers it does not report (among them
// SQLBrowseConnect, whose entry point exists, and every identifier it does not know) are
// answered SQL_FALSE.  SQLDescribeParam is reported: an INSERT's markers are described by
// their columns, which applications that bind arrays by the descriptions need.
#include "session.h"

#include <array>

namespace {

constexpr int32_t odbc2_entries = 100;
constexpr int32_t odbc3_words = SQL_API_ODBC3_ALL_FUNCTIONS_SIZE;

// Ranges of reported identifiers, first and last.
constexpr std::array<std::array<int16_t, 2>, 14> reported = {{
    {1, 9}, {11, 13}, {16, 21}, {24, 24}, {40, 41}, {43, 49}, {51, 54},
    {56, 58}, {59, 63}, {65, 73}, {1001, 1001}, {1003, 1012}, {1014, 1014}, {1016, 1021},
}};

bool is_reported(int32_t id)
{
    for (const auto &r : reported)
        if (id >= r[0] && id <= r[1])
            return true;
    return false;
}

} // namespace

CLI_API SQLRETURN SQLGetFunctions(SQLHDBC handle, SQLUSMALLINT function, SQLUSMALLINT *supported)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_DBC, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *dbc = static_cast<cli_dbc *>(handle);
    cli_diag_clear(&dbc->h);
    if (supported != nullptr) {
        if (function == SQL_API_ALL_FUNCTIONS) {
            for (int32_t i = 0; i < odbc2_entries; ++i)
                supported[i] = is_reported(i) ? SQL_TRUE : SQL_FALSE;
        } else if (function == SQL_API_ODBC3_ALL_FUNCTIONS) {
            for (int32_t w = 0; w < odbc3_words; ++w) {
                SQLUSMALLINT word = 0;
                for (int32_t b = 0; b < 16; ++b)
                    if (is_reported(w * 16 + b))
                        word = static_cast<SQLUSMALLINT>(word | (1u << b));
                supported[w] = word;
            }
        } else {
            *supported = is_reported(function) ? SQL_TRUE : SQL_FALSE;
        }
    }
    return cli_api_exit(&dbc->h, CLI_OK, warn);
}
