// The embedded-SQL connection test: the five fields of the caller's record put into the
// program's login record for the length of one CONNECT and DISCONNECT.  The record is read
// field by field at its offsets, each field ended within its room.
#include "tarn_1.h"

#include "inetlogin.h"
#include "sqliapi.h"
#include "sqlhdr.h"

#include <cstring>
#include <string>

namespace {

constexpr size_t field_room = 19;

// A field of the record, ended within its room.
void field_at(const void *record, size_t offset, char (&out)[field_room])
{
    std::memcpy(out, static_cast<const char *>(record) + offset, field_room);
    out[field_room - 1] = '\0';
}

void wipe(void *p, size_t n)
{
    volatile unsigned char *b = static_cast<volatile unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        b[i] = 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t testDBConnection(const void *record, const char *database)
{
    inetlogin *login = fninetlogin();
    if (record == nullptr || database == nullptr || login == nullptr)
        return -1;
    static_assert(sizeof login->velmortaserver_short == field_room && sizeof login->win32pass == field_room);
    const inetlogin kept = *login;
    field_at(record, 0, login->velmortaserver_short);
    field_at(record, 1124, login->win32host_short);
    field_at(record, 1143, login->win32user_short);
    field_at(record, 1162, login->win32pass);
    field_at(record, 1183, login->win32service);
    // The record's server is the default server of this connection.
    const std::string target = login->velmortaserver_short[0] != '\0'
                                   ? std::string(database) + "@" + login->velmortaserver_short
                                   : std::string(database);
    int32_t rc = sqli_connect_open(1, 0, target.c_str(), nullptr, nullptr, 0);
    if (rc == 0)
        sqli_connect_close(3, nullptr, 0, 0);
    else
        rc = *fnsqlcode() != 0 ? *fnsqlcode() : rc;
    wipe(login->win32pass, sizeof login->win32pass);
    *login = kept;
    wipe(const_cast<inetlogin *>(&kept), sizeof kept);
    return rc;
}
