// What a server's version text says of it: the text as the runtime keeps it and the
// capability word that text gives, by the version table; and the exchange that settles both
// for a new connection.
#ifndef CLIENTRT_SQLRT_WIRE_SQLI_VERSION_CAPS_H
#define CLIENTRT_SQLRT_WIRE_SQLI_VERSION_CAPS_H

#include <cstdint>

#include "sqlrt/wire/sqlitcb.h"

// Cuts a version text in place: a prefix of two characters before a first '.' that comes
// later than third goes, and the text ends at its second '.'.
void sqli_version_cut(char *text);
// The capability word of a version text; 0 for a version the runtime cannot serve.
uint32_t sqli_version_caps(const char *text);

// Settles the current connection's server version and capability word (*caps): from the
// internal version the open reported (1 to 999999), else by asking the server with
// SQ_VERSION.  Sets the connection's version text, its float format (and the thread's) and
// VARCHAR flag, and the thread's long-identifier flag.  0, or -1 after an unexpected reply
// (recorded; the connection is dropped).
int32_t sqli_negotiate(sqlitcb *s, uint32_t *caps, int32_t internal_version);

#endif
