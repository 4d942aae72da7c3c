// A server's request, inside its reply, that the client continue on another connection
// (SQ_REASSOC): the reader that records it in the thread's SQL block, and the move that the
// statements acting on it run after their round trip.
#ifndef CLIENTRT_SQLRT_SQLI_REASSOC_H
#define CLIENTRT_SQLRT_SQLI_REASSOC_H

#include <cstdint>

#include "sqlrt/wire/sqlitcb.h"

// Reads SQ_REASSOC after its code into the thread's reassociation record: server name,
// database name (in the client's code set when the locale converts the server's), option
// kind and flags, second value and option argument; marks it pending.  A later request
// overwrites an earlier one.  When memory runs out for a text the message is still read
// to its end, -406 is recorded and nothing is pending.
void _sqg_reassoc(sqlitcb *s);
// Acts on a pending request after a statement's round trip.  0 when none was pending or
// the move succeeded; otherwise -1 or the sqlcode.  Under explicit connections a request
// naming a server records -1808 with "@" and that server in sqlerrm and nothing moves.
// Under the implicit connection the new connection replaces the implicit default one
// (which is aborted); when that fails after the old one was closed, the thread has none.
int32_t sqli_reassoc(sqlitcb *s);
// The environment text of a database on a server: the database name, then "@" and the
// server when one is given.  A new text (crtv_free it), or null when memory runs out.
char *sqli_dbtext_join(const char *server, const char *database);
// 1 when the current connection is the implicit default connection (the default slot with
// default kind 1), else 0.
int32_t sqli_conn_is_implicit(const sqlitcb *s);
// 1 when the current connection is the default connection, else 0.
int32_t sqli_conn_is_default(const sqlitcb *s);
// Frees the texts of the thread's reassociation record and clears its mark.
void sqli_reassoc_forget(sqlitcb *s);

#endif
