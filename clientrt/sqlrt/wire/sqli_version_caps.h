// What a server's version text says of it: the text as the runtime keeps it and the
// capability word that text gives, by the version table.
#ifndef CLIENTRT_SQLRT_WIRE_SQLI_VERSION_CAPS_H
#define CLIENTRT_SQLRT_WIRE_SQLI_VERSION_CAPS_H

#include <cstdint>

// Cuts a version text in place: a prefix of two characters before a first '.' that comes
// later than third goes, and the text ends at its second '.'.
void sqli_version_cut(char *text);
// The capability word of a version text; 0 for a version the runtime cannot serve.
uint32_t sqli_version_caps(const char *text);

#endif
