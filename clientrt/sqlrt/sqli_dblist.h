// The servers' lists of their databases (SQ_DBLIST) and the name of a server's owner
// (SQ_SERVEROWNER): the list through the current connection, or through every server the
// DBPATH list names when the thread has none, delivered into the caller's buffers.
#ifndef CLIENTRT_SQLRT_SQLI_DBLIST_H
#define CLIENTRT_SQLRT_SQLI_DBLIST_H

#include <cstdint>

#include "sqliapi.h"
#include "sqlrt/wire/sqlitcb.h"

// Where the names of one listing go: the caller's pointer array (room for n entries, *count
// filled), the free part of its byte buffer (cur, remaining bytes) and the suffix each name
// gets ("@" and the server).  The readers move count, cur and remaining on.
struct sqli_dblist_out {
    int32_t *count;
    char **names;
    int32_t n;
    char *cur;
    int32_t remaining;
    const char *suffix;
};

// A server named by the DBPATH list; the list is sorted in the locale's order and holds
// each name once.
constexpr int SQLI_DBPATH_SERVER_MAX = 131;
struct sqli_srvnode {
    char name[SQLI_DBPATH_SERVER_MAX + 1];
    sqli_srvnode *next;
};

// Lists the databases of the current connection's server into out (SQ_DBLIST), sorting the
// entries from index first on when names were added.  The sqlcode.
int32_t sqli_dblist_one(sqli_dblist_out *out, int32_t first, sqlitcb *s);
// Lists the databases of every server of the DBPATH list in turn, each through a temporary
// connection that is released again; the thread is left without a current connection.  A
// server that cannot be reached (-908) or listed is named in sqlerrm and the others are
// listed all the same; -908 then stays in the sqlca.  Another failure of an open ends the
// listing with its error.  Returns true when the names delivered are to be kept.
bool sqli_dblist_dbpath(sqli_dblist_out *out, sqlitcb *s);
// The servers of the DBPATH list ("//server[/path]" entries separated by ":"), or null
// (for an empty list, or with -406 recorded when a node cannot be had).
sqli_srvnode *sqli_dbpath_servers(sqlitcb *s);
void sqli_srvnodes_free(sqli_srvnode *list);
// Sends the batch of an SQ_DBLIST written already and reads its reply into out: SQ_ERR, or
// SQ_DBLIST or SQ_DLEXIT with the names, then SQ_EOT or SQ_EXIT.  After SQ_DLEXIT the
// session is ended from this side once the list is read.
void sqli_dblist_read(sqli_dblist_out *out, sqlitcb *s);
// Reads the names after SQ_DBLIST or SQ_DLEXIT up to the length 0 that ends them.  A name
// that does not fit the array or the buffer is skipped; one that does not convert into the
// client's code set is dropped; a length of 0xFFFF ends the connection (-408).
void _sqg_dblist(sqli_dblist_out *out, sqlitcb *s);
// The server's closing reply to our SQ_EXIT, up to its own SQ_EXIT (which ends the
// connection) or SQ_EOT.
void sqli_exit_reply(sqlitcb *s);

#endif
