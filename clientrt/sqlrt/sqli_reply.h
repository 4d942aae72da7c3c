// The reply readers that the version exchange and the server queries rely on.
#ifndef CLIENTRT_SQLRT_SQLI_REPLY_H
#define CLIENTRT_SQLRT_SQLI_REPLY_H

#include <cstdint>

#include "sqlrt/sqlitcb.h"

// Reads the rest of an SQ_ERR message into the sqlca: sqlcode, ISAM error (sqlerrd[1]),
// error offset (sqlerrd[4]) and the message's first 71 bytes (sqlerrm).  A server error 0
// from a server without extended errors records -407.
void _sqg_err(sqlitcb *s);
// A reply code the caller did not expect: SQ_EXIT is answered with SQ_EXIT and records
// -25582; any other code records -408 unless an error is recorded already.  Either way the
// current connection is dropped.  Returns the resulting sqlcode.
int32_t _sqg_unexpected(sqlitcb *s, int32_t code);
// Finishes a reply whose first code has been read: SQ_ERR messages, then SQ_EOT, or SQ_EXIT
// (answered, and the connection ends); anything else is unexpected.
void sqli_reply_tail(int32_t code, sqlitcb *s);

#endif
