// How texts are changed on their way between client and server: the byte translation of
// DBAPICODE (a switch and its two functions, published as one record) or, without it, the
// conversion of the current language context from the client's code set into the
// database's.
#ifndef CLIENTRT_SQLRT_WIRE_SQLI_XLAT_H
#define CLIENTRT_SQLRT_WIRE_SQLI_XLAT_H

#include <cstdint>

#include "core/lvx_convert.h"

using sqli_xlat_fn = void (*)(const char *from, char *to, int32_t n);
struct sqli_xlat {
    int32_t on;
    sqli_xlat_fn out;   // client to server
    sqli_xlat_fn in;    // server to client
};
// The translation in force: always a whole record (off: both functions copy).
const sqli_xlat *sqli_xlat_get();
// Turns the translation on when DBAPICODE is set (not empty), off otherwise.
void sqli_xlat_set_from_env();

// The current language context's conversion from the client's code set to the database's,
// or null when the two are the same.
zq_cv_handle *sqli_conv_to_db();

#endif
