// What the runtime learns of a connection's server and tells it: the version exchange with
// the capability word it gives (the wire core's), the environment settings sent after it,
// and the opening of the default connection (with the empty round trip that starts it).
#ifndef CLIENTRT_SQLRT_SQLI_SERVER_H
#define CLIENTRT_SQLRT_SQLI_SERVER_H

#include <cstdint>

#include "sqlrt/wire/sqli_version_caps.h"
#include "sqlrt/wire/sqlitcb.h"
#include "vlmdefs.h"

struct evlist;

// Sends the environment settings as SQ_INFO and reads the reply into the sqlca; nothing for
// an empty list.  The sqlcode, or -1 without a current connection.
int32_t sqli_send_envinfo(const evlist *env, sqlitcb *s);
// Opens the default connection (connect kind 4): the sqlcode.
int32_t sqli_default_open(sqlitcb *s);

extern "C" {
// Opens the implicit connection and runs one empty round trip on it: the sqlcode.
VLM_API int32_t sqlstart(void);
}

#endif
