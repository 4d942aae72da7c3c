// The message-name table of the trace printer: each SQLI message code's name, from the
// runtime's own list, and its kind bits (1: a timed message, whose record's time it shares;
// 2: a statement message, counted in the statement statistics).
#include "sqlidump/sqlidump.h"

#include "sqlrt/wire/sqli_msgcodes.h"

namespace sqlidump {

namespace {

constexpr int timed = 1;
constexpr int statement = 2;

struct kind_table {
    int kinds[message_codes] = {};
    constexpr kind_table()
    {
        for (int c : {1, 2, 6, 7, 8, 9, 16, 17, 23, 38, 39, 59, 87})
            kinds[c] = timed | statement;
        for (int c : {19, 20, 21, 35, 36, 45, 46, 50, 51, 58, 60, 82, 86})
            kinds[c] = timed;
        for (int c = 61; c <= 76; ++c)
            kinds[c] = timed;
        for (int c : {10, 11, 13, 14, 18, 24, 40, 41, 43})
            kinds[c] = statement;
    }
};
constexpr kind_table table;

static_assert(SQLI_MSGNAME_COUNT >= message_codes, "the runtime's list names every code up to 123");

} // namespace

const char *sq_name(int code)
{
    if (code < 1 || code >= message_codes)
        return "UNKNOWN";
    return sqli_msgnames[code];
}

int sq_kind(int code)
{
    if (code < 1 || code >= message_codes)
        return 0;
    return table.kinds[code];
}

} // namespace sqlidump
