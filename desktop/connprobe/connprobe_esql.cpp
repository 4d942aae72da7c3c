// The embedded-SQL page: server, host, service, user and password put into the connection
// record, and the kit's connection test run against the database typed.
#include "connprobe.h"

#include "tarn_1.h"

#include <cstring>

namespace connprobe {

namespace {

struct esql_members {
    std::string user, password, server, host, service, database, status;
    std::vector<text_member> table()
    {
        return {{1002, &user, 0},    {1008, &password, 0}, {1000, &server, 0}, {1003, &host, 0},
                {1004, &service, 0}, {1010, &database, 0}, {1016, &status, 80}};
    }
};
esql_members m;

void wipe(void *p, size_t n)
{
    volatile unsigned char *b = static_cast<volatile unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        b[i] = 0;
}

// A member into its field of the record, cut to 18 characters so that its NUL is within.
void put(char *record, size_t offset, const std::string &text)
{
    std::memcpy(record + offset, text.data(), text.size() < 18 ? text.size() : 18);
}

void test(plat_hwnd page)
{
    update_data(page, m.table(), true);
    static char record[TARN_1_RECORD_SIZE];
    std::memset(record, 0, sizeof record);
    put(record, 0, m.server);
    put(record, 1124, m.host);
    put(record, 1183, m.service);
    put(record, 1143, m.user);
    put(record, 1162, m.password);
    // The typed password is needed no more: the field keeps it, the copies go.
    wipe(m.password.data(), m.password.size());
    m.status = text_of(attempting);
    update_data(page, {m.table().back()}, false);
    const int32_t rc = testDBConnection(record, m.database.c_str());
    wipe(record, sizeof record);
    m.status = text_of(rc == 0 ? esql_success : esql_failure);
    update_data(page, {m.table().back()}, false);
}

} // namespace

intptr_t esql_proc(plat_hwnd page, uint32_t msg, uintptr_t wparam, intptr_t)
{
    switch (msg) {
    case PLAT_UI_INIT:
        m = esql_members{};
        return 1;
    case PLAT_UI_COMMAND:
        if (PLAT_UI_COMMAND_CODE(wparam) != PLAT_UI_CLICKED)
            return 0;
        switch (PLAT_UI_COMMAND_ID(wparam)) {
        case 1012: test(page); break;
        case 1014: show_about(page); break;
        case 1013: the_outside().close(page); break;
        default: break;
        }
        return 0;
    default:
        return 0;
    }
}

} // namespace connprobe
