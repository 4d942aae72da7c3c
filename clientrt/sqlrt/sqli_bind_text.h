// The texts of bind values on their way out, shared by the bind writers and SQ_RET_TYPE.
#ifndef CLIENTRT_SQLRT_SQLI_BIND_TEXT_H
#define CLIENTRT_SQLRT_SQLI_BIND_TEXT_H

#include <cstdint>

#include "core/lvx_convert.h"
#include "sqlrt/wire/sqli_xlat.h"
#include "sqlrt/wire/sqlitcb.h"

struct sqli_iobuf;

// A conversion buffer owned for the length of one text.
struct bind_conv {
    lvx_growbuf buf{0, nullptr};
    bind_conv() = default;
    bind_conv(const bind_conv &) = delete;
    bind_conv &operator=(const bind_conv &) = delete;
    ~bind_conv();
};

// The bytes that leave the client for a text of len bytes (translate: the DBAPICODE
// translation applies; value records pass false): *out and *outlen point into the thread's
// scratch buffer, into conv, or at the text.  0; the locale error of a text that does not
// convert (*out then the text); -406 (recorded) when the scratch buffer cannot grow.
int32_t bind_text_bytes(const char *text, int32_t len, bool translate, bind_conv &conv,
                        const char **out, int32_t *outlen, sqlitcb *s);
// The length such a text has on the wire; converted only when the conversion could take it
// past a 2-byte length.  A text that does not convert counts at its own length.
int32_t bind_text_wirelen(const char *text, int32_t len, bool translate, sqlitcb *s);
// Writes the text with a 2-byte (or with longlen a 4-byte) length, the bytes and a pad;
// with cut at most 32767 bytes (-1279 recorded under sqlwarn2).  0, the locale error (the
// text sent unconverted), -406, or -460 (recorded, nothing written) for a 2-byte length
// that cannot hold it; -1 without a current connection.
int32_t bind_put_text(const char *text, int32_t len, bool longlen, bool cut, bool translate,
                      sqlitcb *s);

// Whether texts leave the client as they stand for this thread now, those of descriptor
// items (translated) and those of value records (not; as for bind_text_bytes): neither the
// DBAPICODE translation nor a code-set conversion applies.  bind_text_bytes then gives every
// such text back unchanged, and bind_text_wirelen its length.  One look at the translation
// switch and at most one at the language context answer both.
struct bind_text_route {
    bool descriptors;
    bool records;
};
bind_text_route bind_text_plain();
// Writes n bytes already in their wire form as bind_put_text writes its converted text:
// with cut at most 32767 (-1279 recorded under sqlwarn2), a 4-byte length with longlen,
// else a 2-byte one (-460 recorded and returned, nothing written, when it cannot hold n).
int32_t bind_put_wire(const char *out, int32_t n, bool longlen, bool cut, sqlitcb *s,
                      sqli_iobuf *io);

#endif
