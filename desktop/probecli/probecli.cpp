// The ODBC probe library: one connection at a time in process-wide state, opened through the
// driver manager, information answered as texts, and closed again; each step tells its
// outcome on standard output (a windowed caller loses it).  The completed connection text
// may carry a password: it is wiped when the connection closes or fails.
#include "probecli.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>

namespace {

SQLHENV env = SQL_NULL_HENV;
SQLHDBC dbc = SQL_NULL_HDBC;
SQLRETURN last = SQL_SUCCESS;
SQLCHAR completed[200];
SQLSMALLINT completed_length = 0;
char result[200];
const char *conformance = "";

// The window the driver may prompt over: this platform has no desktop window of its own, so
// a handle that names none stands for it (a driver that prompts owns its dialog).
SQLHWND const desktop_window = reinterpret_cast<SQLHWND>(static_cast<intptr_t>(1));

bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

int32_t failed(SQLRETURN rc)
{
    std::printf("And the error is: %d\n", static_cast<int>(rc));
    std::fflush(stdout);
    return rc;
}

void wipe_completed()
{
    volatile SQLCHAR *p = completed;
    for (size_t i = 0; i < sizeof completed; ++i)
        p[i] = 0;
    completed_length = 0;
}

} // namespace

// The library's four exports (the export list names them and their ordinals).
#define PROBECLI_EXPORT __attribute__((visibility("default")))

extern "C" {

PROBECLI_EXPORT int32_t DvrConnect(const char *connection)
{
    last = SQLAllocEnv(&env);
    if (!ok(last)) {
        say("There was an error with SQLAllocEnv!\n");
        return failed(last);
    }
    say("Successful\n");
    last = SQLAllocConnect(env, &dbc);
    if (!ok(last)) {
        say("There was error within SQLAllocConnect!\n");
        return failed(last);
    }
    say("Successful\n");
    // The driver manager takes the text as it is; a copy keeps the caller's text constant.
    static SQLCHAR text[1024];
    std::memset(text, 0, sizeof text);
    std::strncpy(reinterpret_cast<char *>(text), connection != nullptr ? connection : "", sizeof text - 1);
    last = SQLDriverConnect(dbc, desktop_window, text, SQL_NTS, completed, sizeof completed, &completed_length,
                            SQL_DRIVER_COMPLETE_REQUIRED);
    volatile SQLCHAR *t = text;
    for (size_t i = 0; i < sizeof text; ++i)
        t[i] = 0;
    if (ok(last)) {
        say("Successful\n");
        return 0;
    }
    wipe_completed();
    say("There was an error within SQLDriverConnect!\n");
    return failed(last);
}

PROBECLI_EXPORT void *GetHandle(void) { return dbc; }

PROBECLI_EXPORT const char *SQLGetInfoString(void *connection, uint16_t type)
{
    if (type == SQL_ODBC_API_CONFORMANCE || type == SQL_ODBC_SQL_CONFORMANCE) {
        SQLUINTEGER answer = 0;
        last = SQLGetInfo(connection, type, &answer, sizeof answer, nullptr);
        const bool api = type == SQL_ODBC_API_CONFORMANCE;
        if ((answer & 1u) != 0)
            conformance = api ? "Level 1 Supported" : "Core grammar supported";
        else if ((answer & 2u) != 0)
            conformance = api ? "Level 2 Supported" : "Extended grammar supported";
        else
            conformance = "Not Available";
        return conformance;
    }
    std::memset(result, 0, sizeof result);
    last = SQLGetInfo(connection, type, result, sizeof result - 1, nullptr);
    if (!ok(last))
        result[0] = '\0';
    return result;
}

PROBECLI_EXPORT int32_t cleanup(void)
{
    wipe_completed();
    last = SQLDisconnect(dbc);
    if (!ok(last)) {
        say("There was error within SQLDisconnect!\n");
        return failed(last);
    }
    say("Successful\n");
    last = SQLFreeConnect(dbc);
    if (!ok(last)) {
        say("There was an error within SQLFreeConnect!\n");
        return failed(last);
    }
    dbc = SQL_NULL_HDBC;
    say("Successful\n");
    last = SQLFreeEnv(env);
    if (!ok(last)) {
        say("There waw an error within SQLFreeEnv!\n");
        return failed(last);
    }
    env = SQL_NULL_HENV;
    say("Successful\n");
    say("\n\nODBC connection closed.\n");
    return 0;
}

} // extern "C"
