// Statement texts as an application passes them, translated by the escape-clause
// translator: the first byte chooses the server version, the cursor type, optimised
// autocommit and the no-scan attribute; the rest is the text.  A translation succeeds or
// fails with a diagnostic, the SQL buffer holds a terminated text of the length it reports,
// the names stay terminated, and with no-scan on the text is the source.
#include "cli.h"
#include "fuzz_check.h"
#include "sql/sqlxlat.h"
#include "stmt.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

struct session {
    SQLHANDLE env = nullptr;
    SQLHANDLE dbc = nullptr;
    session()
    {
        SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    }
};

bool terminated(const char (&name)[129]) { return std::memchr(name, 0, sizeof name) != nullptr; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static session s;
    if (size == 0 || s.dbc == nullptr)
        return 0;
    auto *dbc = static_cast<cli_dbc *>(s.dbc);
    constexpr int16_t versions[] = {731, 810, 910, 940};
    const uint8_t how = data[0];
    dbc->server_version = versions[how & 3];
    dbc->settings.optimize_autocommit = (how & 4) != 0 ? 1 : 0;
    dbc->autocommit = SQL_AUTOCOMMIT_ON;

    cli_stmt stmt{};
    stmt.h.type = CLI_STMT;
    stmt.h.magic = CLI_MAGIC;
    stmt.h.parent = &dbc->h;
    stmt.dbc = dbc;
    stmt.cursor_type = (how & 8) != 0 ? SQL_CURSOR_STATIC : SQL_CURSOR_FORWARD_ONLY;
    stmt.no_scan = (how & 16) != 0 ? SQL_NOSCAN_ON : SQL_NOSCAN_OFF;
    const std::string source(reinterpret_cast<const char *>(data + 1), size - 1);
    int32_t length = static_cast<int32_t>(source.size());
    int32_t warn = 0;
    const SQLRETURN rc = cli_translate_sql(&stmt.h, dbc, &stmt, source.c_str(), &length, &warn);
    FUZZ_CHECK(rc == CLI_OK || rc == CLI_ERROR);
    const cli_sqltext &st = stmt.sql;
    if (rc == CLI_OK) {
        FUZZ_CHECK(st.buf != nullptr && std::strlen(st.buf) == static_cast<size_t>(st.len) && st.len < st.cap);
        FUZZ_CHECK(length == st.len && length <= CLI_SQL_MAX_TEXT);
        if (stmt.no_scan == SQL_NOSCAN_ON)
            FUZZ_CHECK(std::strcmp(st.buf, source.c_str()) == 0);
    } else {
        FUZZ_CHECK(stmt.h.diag_count > 0 || (stmt.no_scan == SQL_NOSCAN_ON && st.xl.error != 0));
    }
    FUZZ_CHECK(terminated(st.xl.table) && terminated(st.xl.database) && terminated(st.xl.cursor));
    FUZZ_CHECK(st.xl.marker_count >= 0 && st.xl.temps == nullptr && st.xl.more_kinds == nullptr);
    cli_sqlbuf_free(&stmt);
    cli_diag_free(&stmt.h);
    return 0;
}
