// The XA side of the runtime: the SQLI messages of distributed transactions and their reply
// readers, the information-string parser and the branch bookkeeping of the switch entries.
// Shared by the XA switch's files, the statement table and the thread's end.
#ifndef CLIENTRT_SQLRT_SQLI_XA_H
#define CLIENTRT_SQLRT_SQLI_XA_H

#include <cstdint>

#include "sqlrt/wire/sqlitcb.h"
#include "xa.h"

// Writes one of the XID messages (SQ_XSTART, SQ_XEND, SQ_XPREPARE, SQ_XCOMMIT, SQ_XROLLBACK,
// SQ_XFORGET): the code, the identifier (three 4-byte values, 128 bytes), the
// resource-manager id and the flags.  0; -1 without a current connection (nothing written).
int32_t sqli_xa_send(int32_t code, const sqli_xid *xid, int32_t rmid, uint32_t flags, sqlitcb *s);
// SQ_XOPEN and SQ_XCLOSE: the text (null is sent empty), id and flags.  0; -1 without a
// current connection, -460 for a text too long for its length field (nothing written).
int32_t sqli_xa_send_open(const char *info, int32_t rmid, uint32_t flags, sqlitcb *s);
int32_t sqli_xa_send_close(const char *info, int32_t rmid, uint32_t flags, sqlitcb *s);
// SQ_XRECOVER: the number wanted, id, flags.  0 or -1 as above.
int32_t sqli_xa_send_recover(int32_t count, int32_t rmid, uint32_t flags, sqlitcb *s);
// SQ_XASTATE with the identifier.  0 or -1 as above.
int32_t sqli_xa_send_state(const sqli_xid *xid, sqlitcb *s);

// Ends the request and reads its reply: an optional SQ_XACTSTAT, SQ_XERR with the XA code
// into *xacode, SQ_ERR messages (into the sqlca), SQ_EOT.  12 when the reply ended with
// SQ_EOT; -1 otherwise, after the unexpected-reply handling (-408, the connection dropped),
// with *xacode XAER_RMFAIL.
int32_t sqli_xa_reply(int32_t *xacode, sqlitcb *s);
// The same for SQ_XRECOVER: the identifiers into xids (at most *count of them, the rest of
// the reply's read past), their number into *count (XAER_RMFAIL after a failure).
int32_t sqli_xa_recover_reply(XID *xids, int32_t *count, sqlitcb *s);
// The same for SQ_XASTATE: the branch state into *state (VLM_XA_STATE_FAILED after a
// failure).
int32_t sqli_xa_state_reply(int32_t *state, sqlitcb *s);

// The identifier a transaction manager passes, as the wire carries it: false when a value
// does not fit 32 bits.
bool sqli_xid_from(const XID *in, sqli_xid *out);
// 1 when both identifiers are present (format not -1) and equal in format, both lengths and
// the bytes they cover; 0 otherwise, also when both are absent.
int32_t sqli_xid_equal(const sqli_xid *a, const sqli_xid *b);
// Equal, or both absent (a null pointer is absent).
bool sqli_xid_same(const sqli_xid *a, const sqli_xid *b);

// The parts of an information string.
constexpr size_t SQLI_XA_VALUE_MAX = 256;
struct sqli_xa_info {
    char db[SQLI_XA_VALUE_MAX + 1];
    char server[SQLI_XA_VALUE_MAX + 2];   // with its leading '@'
    char con[SQLI_XA_VALUE_MAX + 1];
    char user[SQLI_XA_VALUE_MAX + 1];
    char passwd[SQLI_XA_VALUE_MAX + 1];
    bool parsed;        // a keyword, or an at sign in a string without keyword
    bool has_passwd;
};
// Parses the string (at most 256 characters; blanks skipped; DB=, RM=, CON=, USER=,
// PASSWD= values up to ';', DB= also up to '@', which then starts the server name).
// XA_OK, or XAER_RMERR for an at sign with no server name after it.  The caller wipes the
// password when done.
int32_t sqli_xa_parse_info(const char *info, sqli_xa_info *out);
// Wipes the parsed password.
void sqli_xa_info_wipe(sqli_xa_info *info);

// Sets the cursors of the current connection aside for the branch being left (statements
// stay; with TMJOIN in flags those of the new current branch are marked to be prepared
// again).  0, or -1 with -406 recorded.
int32_t sqli_xa_suspend(const sqli_xid *left, uint32_t flags, sqlitcb *s);
// Brings back the cursors set aside for that branch (null: the null identifier), appended
// to the connection's table.
void sqli_xa_resume(const sqli_xid *xid, sqlitcb *s);
// Frees the statements of that branch that carry any bit of mask.
void sqli_xa_free_stmts(const sqli_xid *xid, uint32_t mask, sqlitcb *s);
// Frees every cursor entry of the current connection.
void sqli_xa_free_cursors(sqlitcb *s);
// Every suspended branch's cursors back into the connection's table, the records freed.
void sqli_xa_resume_all(sqlitcb *s);
// The clean-up after XAER_RMFAIL: the thread leaves XA and its connection is ended.
void sqli_xa_rmfail(sqlitcb *s);
// The end of an XA-opened thread: its branch is rolled back (SQ_XROLLBACK) and the clean-up
// runs; the XA code.
int32_t sqli_xa_thread_exit(sqlitcb *s);

// Whether statements follow their transaction branch on the current connection: the
// server takes open-fetch-close (0x1) and does not share statements across branches
// (neither 0x8000 nor 0x10000).
bool sqli_xa_branch_stmts(const sqlitcb *s);

struct sqli_stmt_entry;
struct _vlm_cursor;
// How the name lookup treats a statement entry of the wanted name while the thread is
// XA-opened and statements follow their branch: SQLI_XA_MATCH for one of the current branch,
// SQLI_XA_PASS for one freed in its branch, SQLI_XA_OTHER for one of another branch (the
// lookup remembers it and goes on).
enum : int32_t { SQLI_XA_MATCH = 0, SQLI_XA_PASS = 1, SQLI_XA_OTHER = 2 };
int32_t sqli_xa_lookup_test(const sqli_stmt_entry *e, const sqlitcb *s);
// Binds a new statement entry to the current branch when statements follow their branch and
// a branch is current or other (an entry of another branch) was met: the entry gets a copy
// of the current identifier, other's text and SQC_BRANCH.  0, or -1 when memory runs out.
int32_t sqli_xa_entry_bind(sqli_stmt_entry *e, const sqli_stmt_entry *other, const sqlitcb *s);
// Marks every statement entry of that name bound to a branch (SQC_BRANCH or
// SQC_BRANCH_PREPARED) as freed in its branch (SQC_BRANCH_FREED).
void sqli_stmt_mark_freed(const char *name, sqlitcb *s);
// SQC_BOUND of the first entry of the block's name that is neither prepared again in a branch
// nor freed in one; 0 when there is none.
uint32_t sqli_stmt_has_cursor(const _vlm_cursor *block, sqlitcb *s);

#endif
