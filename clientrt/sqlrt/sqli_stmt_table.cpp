// The connection's table of named statements and cursors, and the block operations the
// statement runtime shares: text, clear, release, binding, unlink, free-all, the close of
// cursors at a transaction's end and the restore of a batch's first status.
#include "sqlrt/sqli_stmt_table.h"

#include "core/cfg_getenv.h"
#include "core/tcb.h"
#include "core/text_helpers.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_cur7.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/sqli_put.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_xa.h"
#include "sqlrt/sqtext.h"

#include <cstring>

namespace {

// Recorded when a table entry, its name or its branch data cannot be set up; sqli_cmd_save only
// returns -1 and records nothing.
constexpr int32_t E_NOMEM = -406;
constexpr uint32_t SQLI_CAP_EXTENDED_DESC = 0x4;

// Returns a reference into the connection, so assigning to the result changes the list itself; c
// must not be null. The connection keeps the head under another pointer type, hence the cast.
sqli_stmt_entry *&tbl_head(sqli_connection *c)
{
    return reinterpret_cast<sqli_stmt_entry *&>(c->stmts);
}

// The copy is n bytes plus a terminator, so text need not be terminated at n. The caller owns it
// and frees it with crtv_free; null means no memory.
char *tbl_copy(const char *text, size_t n)
{
    auto *out = static_cast<char *>(crtv_malloc(n + 1));
    if (out != nullptr) {
        std::memcpy(out, text, n);
        out[n] = '\0';
    }
    return out;
}

// The name as the table keeps it, into out (SQTEXT_IDENT_BUF bytes): false for a name the
// lookup refuses.
bool tbl_normalise(const char *name, int32_t flags, const sqli_connection *c, char *out)
{
    if (name == nullptr)
        return false;
    if ((flags & SQLI_LOOKUP_NORMALISED) != 0) {
        // The scan stops one byte past the longest name, which is enough to tell a name that is
        // too long without reading further into it.
        size_t n = strnlen(name, SQLI_NAME_MAX + 1);
        if (n > static_cast<size_t>(SQLI_NAME_MAX))
            return false;
        // Trailing blanks go unless the case is to be kept: "c1  " is looked up as "c1", and a
        // name of blanks alone ends with n at 0 and is refused.
        if ((flags & SQLI_LOOKUP_KEEPCASE) == 0)
            while (n > 0 && name[n - 1] == ' ')
                --n;
        std::memcpy(out, name, n);
        out[n] = '\0';
        return n > 0;
    }
    // The connection's own setting wins over the environment. What counts below is whether there
    // is a value, not what it says: with one set, the name keeps its case here.
    const char *delimident = c->delimident != nullptr ? c->delimident : vlm_getenv("DELIMIDENT");
    if (sqtext_is_ident(name, delimident, out) != 0)
        return false;
    if (delimident == nullptr && (flags & SQLI_LOOKUP_KEEPCASE) == 0)
        lvx_downshift(out);
    // A case mapping that grows the text must not carry it past the longest name.
    return strnlen(out, SQLI_NAME_MAX + 1) <= static_cast<size_t>(SQLI_NAME_MAX);
}

// An entry is asked for by its exact kind, so a statement and a cursor may share one name;
// SQLI_ENTRY_EITHER takes whichever comes first in the list.
bool tbl_kind_matches(const sqli_stmt_entry *e, int32_t kind)
{
    return kind == SQLI_ENTRY_EITHER || e->kind == kind;
}

// Frees an entry whose block has given up everything it owned.
void tbl_entry_free(sqli_stmt_entry *e)
{
    // Frees only what belongs to the entry itself. The entry must be out of the list, or never in
    // it, and its text and buffers must have gone through sqli_cmd_free and sqli_stmt_clear, since
    // nothing here looks at them.
    crtv_free_if(e->block._SQCname);
    crtv_free_if(e->block._SQCcl_tupleinfo);
    crtv_free_if(e->marks.bitmap);
    crtv_free_if(e->xid);
    crtv_free(e);
}

// Whether the block is the statement side of a binding.
bool tbl_is_stmt_side(const _vlm_cursor *b) { return (b->_SQCflags & SQC_BOUND) != 0; }

// A cursor that adopted its statement's description holds the statement's buffers; when
// the binding ends they stay the statement's.
void tbl_forget_shared(_vlm_cursor *cursor, sqlitcb *s)
{
    // Only the pointers are dropped and nothing is freed: the statement still uses these buffers,
    // and freeing them from both sides would free them twice.
    cursor->_SQCfields = nullptr;
    cursor->_SQCnfields = 0;
    cursor->_SQCstrtab = nullptr;
    cursor->_SQCtbuf = nullptr;
    cursor->_SQCtuple = nullptr;
    cursor->_SQCtbsize = 0;
    cursor->_SQCtcount = 0;
    // The row bitmap is shared in the same way but lives in the table entry, so a block outside
    // the current connection's table has none to forget.
    if (sqli_stmt_entry *e = sqli_curs_entry_of(cursor, s); e != nullptr) {
        e->marks.bitmap = nullptr;
        e->marks.capacity = 0;
    }
}

// Sends what is waiting and reads the reply into the block. False means that the current
// connection changed on the way and the block was one of its table entries, so the caller must not
// touch the block again. A block held outside the table stays usable, and for it the result is
// true whatever happened.
bool tbl_exchange(_vlm_cursor *cursor, int32_t chain, sqlitcb *s)
{
    const sqli_connection *was = sqli_cur_conn(s);
    // Asked before the round trip, because afterwards the table searched may be another
    // connection's.
    const bool owned = sqli_curs_entry_of(cursor, s) != nullptr;
    sqli_roundtrip(cursor, chain, s);
    return !owned || sqli_cur_conn(s) == was;
}

} // namespace

bool sqli_exchange(_vlm_cursor *cursor, sqlitcb *s) { return tbl_exchange(cursor, 0, s); }

// As sqli_exchange, but the round trip is told that it may be chained when the application's
// OptMsg setting is 1.
bool sqli_exchange_deferrable(_vlm_cursor *cursor, sqlitcb *s)
{
    return tbl_exchange(cursor, *fnOptMsg() == 1 ? 1 : 0, s);
}

// A null cursor asks about the connection alone; a cursor on an INSERT is excluded even where the
// connection has the option on.
bool sqli_optofc(const _vlm_cursor *cursor, sqlitcb *s)
{
    const sqli_connection *c = sqli_cur_conn(s);
    return c != nullptr && c->optofc != 0 && (c->caps & 0x1) != 0 &&
           (cursor == nullptr || cursor->_SQCstmttype != SQC_STMT_INSERT);
}

// Finds the entry of that name or makes a new one, so null means a failure or a refused name, not
// "not found". The low byte of flags is the kind wanted, the higher bits say how the name is to be
// read.
_vlm_cursor *sqli_curs_byname(const char *name, int32_t flags, sqlitcb *s)
{
    if (s == nullptr || _sqclrca(s) != 0 || _sqs_(0, s) != 0)
        return nullptr;
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr)
        return nullptr;
    char norm[SQTEXT_IDENT_BUF];
    if (!tbl_normalise(name, flags, c, norm))
        return nullptr;
    const int32_t kind = flags & 0xFF;
    // Under XA a statement belongs to the branch it was prepared in.
    const bool by_branch = kind == SQLI_ENTRY_STMT && s->xa_mode != 0 && sqli_xa_branch_stmts(s);
    const sqli_stmt_entry *other = nullptr;
    sqli_stmt_entry *&head = tbl_head(c);
    sqli_stmt_entry *prev = nullptr;
    for (sqli_stmt_entry *e = head; e != nullptr; prev = e, e = e->next) {
        if (e->block._SQCname == nullptr || std::strcmp(e->block._SQCname, norm) != 0 ||
            !tbl_kind_matches(e, kind))
            continue;
        if (by_branch && e->kind == SQLI_ENTRY_STMT) {
            const int32_t test = sqli_xa_lookup_test(e, s);
            // Remembered but not returned: if no entry matches, the new one is bound with this
            // entry of another branch at hand.
            if (test == SQLI_XA_OTHER)
                other = e;
            if (test != SQLI_XA_MATCH)
                continue;
        }
        // The entry found moves to the head, so names in steady use are found quickly. Only links
        // change; the block's address stays the same, and callers may keep it. An entry already at
        // the head has no prev and needs no move.
        if (prev != nullptr) {
            prev->next = e->next;
            e->next = head;
            head = e;
        }
        return &e->block;
    }
    auto *e = static_cast<sqli_stmt_entry *>(crtv_zalloc(sizeof(sqli_stmt_entry)));
    char *copy = e != nullptr ? tbl_copy(norm, std::strlen(norm)) : nullptr;
    if (copy == nullptr) {
        crtv_free_if(e);
        _iqseterr_tcb(E_NOMEM, s->back);
        return nullptr;
    }
    e->kind = kind;
    // The value -1 marks a block with no statement on the server; sqli_stmt_release sends nothing
    // for it.
    e->block._SQCsqlid = -1;
    e->block._SQCname = copy;
    if (kind == SQLI_ENTRY_STMT && sqli_xa_entry_bind(e, other, s) != 0) {
        // The entry is not in the list yet, so it is freed directly. It was zeroed when made, so
        // any text found here was put there by the bind.
        sqli_cmd_free(e->block._SQCcommand);
        tbl_entry_free(e);
        _iqseterr_tcb(E_NOMEM, s->back);
        return nullptr;
    }
    e->next = head;
    head = e;
    return &e->block;
}

// Compares addresses only and never reads through cursor, so it can be asked about a block that
// may already have been freed, as the close loops below do.
sqli_stmt_entry *sqli_curs_entry_of(const _vlm_cursor *cursor, sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr || cursor == nullptr)
        return nullptr;
    for (sqli_stmt_entry *e = tbl_head(c); e != nullptr; e = e->next)
        if (&e->block == cursor)
            return e;
    return nullptr;
}

// The marks belong to the entry, so a block outside the current connection's table has none and
// gets null.
sqli_row_marks *sqli_curs_entry(const _vlm_cursor *cursor)
{
    sqli_stmt_entry *e = sqli_curs_entry_of(cursor, peek_sqlitcb());
    return e != nullptr ? &e->marks : nullptr;
}

bool sqli_curs_mark_row(const _vlm_cursor *cursor, int32_t row)
{
    sqli_row_marks *m = sqli_curs_entry(cursor);
    if (m == nullptr || m->bitmap == nullptr || row < 0 || row >= m->capacity)
        return false;
    // The bitmap is cleared at the first mark after valid was reset, not at the reset itself. It
    // must hold capacity / 8 + 1 bytes: 3 for a capacity of 16.
    if (m->valid == 0) {
        std::memset(m->bitmap, 0, static_cast<size_t>(m->capacity) / 8 + 1);
        m->valid = 1;
    }
    // Row 10 is bit 2 of byte 1, which is mask 0x04.
    m->bitmap[row / 8] = static_cast<unsigned char>(m->bitmap[row / 8] | (1u << (row % 8)));
    return true;
}

// Frees each piece and then the list; the null pointer that ends the list is what stops the walk.
void sqli_cmd_free(char **pieces)
{
    if (pieces == nullptr)
        return;
    for (char **p = pieces; *p != nullptr; ++p)
        crtv_free(*p);
    crtv_free(pieces);
}

// Replaces the block's saved text with a copy of its own. Null pieces just remove the text and
// give 0; without memory the old text is removed too and the result is -1, so the block never
// keeps a text that is out of date.
int32_t sqli_cmd_save(const char *const *pieces, _vlm_cursor *cursor)
{
    char **copy = nullptr;
    if (pieces != nullptr) {
        size_t n = 0;
        while (pieces[n] != nullptr)
            ++n;
        // Zeroed, with one slot more than there are pieces, so the list is null-terminated at
        // every stage and a half-made copy can go to sqli_cmd_free.
        copy = static_cast<char **>(crtv_zalloc((n + 1) * sizeof(char *)));
        for (size_t i = 0; copy != nullptr && i < n; ++i) {
            size_t len = std::strlen(pieces[i]);
            if (i + 1 == n)
                while (len > 0 && pieces[i][len - 1] == ' ')
                    --len;
            copy[i] = tbl_copy(pieces[i], len);
            if (copy[i] == nullptr) {
                sqli_cmd_free(copy);
                copy = nullptr;
            }
        }
        if (copy == nullptr) {
            sqli_cmd_free(cursor->_SQCcommand);
            cursor->_SQCcommand = nullptr;
            return -1;
        }
    }
    // The old text goes only once the new one is whole: the pieces may be the block's own.
    sqli_cmd_free(cursor->_SQCcommand);
    cursor->_SQCcommand = copy;
    return 0;
}

// 0 when the texts are the same, 1 otherwise. The split into pieces counts: "ab" does not equal
// "a", "b". A missing text equals nothing, not even another missing one.
int32_t sqli_cmd_cmp(const char *const *a, const char *const *b)
{
    if (a == nullptr || b == nullptr)
        return 1;
    size_t i = 0;
    for (; a[i] != nullptr && b[i] != nullptr; ++i) {
        const bool last = a[i + 1] == nullptr || b[i + 1] == nullptr;
        if (!last) {
            if (std::strcmp(a[i], b[i]) != 0)
                return 1;
            continue;
        }
        // A saved text has lost the trailing blanks of its last piece.
        size_t la = std::strlen(a[i]);
        size_t lb = std::strlen(b[i]);
        while (la > 0 && a[i][la - 1] == ' ')
            --la;
        while (lb > 0 && b[i][lb - 1] == ' ')
            --lb;
        if (la != lb || std::memcmp(a[i], b[i], la) != 0)
            return 1;
    }
    return a[i] == nullptr && b[i] == nullptr ? 0 : 1;
}

// Undoes the binding on both sides, whichever side is passed in. The SQC_BOUND flag tells which
// one is the statement and so owns the shared buffers.
void sqli_curs_unbind(_vlm_cursor *block)
{
    _vlm_cursor *other = block != nullptr ? block->_SQCcursptr : nullptr;
    if (other == nullptr)
        return;
    _vlm_cursor *stmt = tbl_is_stmt_side(block) ? block : other;
    _vlm_cursor *cursor = stmt == block ? other : block;
    // The cursor forgets the buffers only if it still points to this statement; otherwise what it
    // holds does not come from this binding.
    if (cursor->_SQCcursptr == stmt)
        tbl_forget_shared(cursor, peek_sqlitcb());
    cursor->_SQCcursptr = nullptr;
    // A statement that points to some other cursor by now keeps that link and its flag.
    if (stmt->_SQCcursptr == cursor || stmt->_SQCcursptr == nullptr) {
        stmt->_SQCcursptr = nullptr;
        stmt->_SQCflags &= ~SQC_BOUND;
    }
    block->_SQCcursptr = nullptr;
}

void sqli_rettype_drop(_vlm_cursor *cursor)
{
    sqli_sqlvar_free(cursor->_SQCrettype, cursor->_SQCnrettype);
    cursor->_SQCrettype = nullptr;
    cursor->_SQCnrettype = 0;
}

// Frees the description and buffers and sets the block back to having no server statement, without
// sending anything. The name, the saved text and the other flags stay; callers that want them gone
// do that themselves.
void sqli_stmt_clear(_vlm_cursor *cursor, sqlitcb *s)
{
    if (cursor == nullptr)
        return;
    sqli_stmt_entry *e = sqli_curs_entry_of(cursor, s);
    // A bound cursor gives the statement's buffers back first: what it frees below is its own.
    sqli_curs_unbind(cursor);
    const sqli_connection *c = sqli_cur_conn(s);
    // The column descriptions have to be freed in the form the connection's capability gives them,
    // so this is read while that connection is current.
    const int32_t extended = c != nullptr && (c->caps & SQLI_CAP_EXTENDED_DESC) != 0 ? 1 : 0;
    sqli_coldesc_free(static_cast<sqli_coldesc *>(cursor->_SQCfields), cursor->_SQCnfields, extended);
    crtv_free_if(cursor->_SQCstrtab);
    crtv_free_if(cursor->_SQCtbuf);
    crtv_free_if(cursor->_SQCapiname);
    if (e != nullptr)
        crtv_free_if(e->marks.bitmap);
    cursor->_SQCfields = nullptr;
    cursor->_SQCstrtab = nullptr;
    cursor->_SQCtbuf = nullptr;
    cursor->_SQCtuple = nullptr;
    cursor->_SQCapiname = nullptr;
    cursor->_SQCtbsize = 0;
    cursor->_SQCtcount = 0;
    if (e != nullptr)
        e->marks.bitmap = nullptr;
    sqli_rettype_drop(cursor);
    cursor->_SQCcl_num = 0;
    cursor->_SQCnfields = 0;
    cursor->_SQCsqlid = -1;
    cursor->_SQCflags &= ~(SQC_NOCURNAME | SQC_RETTYPE_STATE);
    crtv_free_if(cursor->_SQCcl_tupleinfo);
    cursor->_SQCcl_tupleinfo = nullptr;
    crtv_free_if(cursor->_SQClitvalues);
    cursor->_SQClitvalues = nullptr;
    crtv_free_if(cursor->_SQC_savlitvalues);
    cursor->_SQC_savlitvalues = nullptr;
    sqli_open_args_free(cursor);
}

// Gives up the statement on the server and then everything the block holds but its name. A bound
// block is only unbound, with no release sent for it.
void sqli_stmt_release(_vlm_cursor *cursor, sqlitcb *s)
{
    if (cursor == nullptr)
        return;
    if (cursor->_SQCcursptr != nullptr) {
        sqli_curs_unbind(cursor);
    } else if (cursor->_SQCiscollstmt == 0 && cursor->_SQCsqlid != -1 && sqli_cur_conn(s) != nullptr) {
        _sqs_id(cursor->_SQCsqlid, s);
        _sqs_release(s);
        // After a change of connection the block is left alone, as it may no longer exist.
        if (!sqli_exchange_deferrable(cursor, s))
            return;
    }
    cursor->_SQCflags = 0;
    sqli_cmd_free(cursor->_SQCcommand);
    cursor->_SQCcommand = nullptr;
    sqli_stmt_clear(cursor, s);
}

// The cursor takes the statement's id and description by pointer, not by copy, and the statement
// stays the owner. The two blocks must also be linked through _SQCcursptr, which is not done here:
// only that link makes sqli_stmt_clear drop these pointers instead of freeing them.
void sqli_curs_adopt(_vlm_cursor *cursor, const _vlm_cursor *stmt, sqlitcb *s)
{
    if (cursor == nullptr || stmt == nullptr)
        return;
    cursor->_SQCstmttype = stmt->_SQCstmttype;
    cursor->_SQCsqlid = stmt->_SQCsqlid;
    cursor->_SQCtsize = stmt->_SQCtsize;
    cursor->_SQCnfields = stmt->_SQCnfields;
    cursor->_SQCfields = stmt->_SQCfields;
    cursor->_SQCtbsize = stmt->_SQCtbsize;
    cursor->_SQCtcount = stmt->_SQCtcount;
    cursor->_SQCtbuf = stmt->_SQCtbuf;
    cursor->_SQCtuple = stmt->_SQCtuple;
    cursor->_SQCstrtab = stmt->_SQCstrtab;
    cursor->_SQCcl_num = stmt->_SQCcl_num;
    sqli_stmt_entry *ce = sqli_curs_entry_of(cursor, s);
    const sqli_stmt_entry *se = sqli_curs_entry_of(stmt, s);
    if (ce != nullptr && se != nullptr) {
        ce->marks.bitmap = se->marks.bitmap;
        ce->marks.capacity = se->marks.capacity;
    }
}

// Takes the block out of the table and frees its entry, so the pointer is dead afterwards if it
// was an entry of the current connection. A block from elsewhere is only cleared.
void sqli_curs_unlink(_vlm_cursor *cursor, sqlitcb *s)
{
    if (cursor == nullptr)
        return;
    sqli_cmd_free(cursor->_SQCcommand);
    cursor->_SQCcommand = nullptr;
    if (cursor->_SQCcursptr != nullptr) {
        sqli_curs_unbind(cursor);
        cursor->_SQCflags = 0;
    }
    sqli_stmt_clear(cursor, s);
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr)
        return;
    // Only the block's own entry goes: another block of the same name may still be held.
    for (sqli_stmt_entry **link = &tbl_head(c); *link != nullptr; link = &(*link)->next) {
        sqli_stmt_entry *e = *link;
        if (&e->block != cursor)
            continue;
        *link = e->next;
        // Told while the entry is still allocated, before its address can be used again.
        sqli_cur7_block_gone(&e->block, s);
        tbl_entry_free(e);
        return;
    }
}

void sqli_curs_closeall(sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr)
        return;
    // A close may take its entry out of the list (an auto-freed cursor), so the walk starts
    // again from the head after each one; a closed cursor is never open again here.
    for (;;) {
        sqli_stmt_entry *found = nullptr;
        for (sqli_stmt_entry *e = tbl_head(c); e != nullptr && found == nullptr; e = e->next)
            if (e->kind == SQLI_ENTRY_CURSOR && (e->block._SQCflags & SQC_OPEN) != 0)
                found = e;
        if (found == nullptr)
            return;
        _vlm_cursor *b = &found->block;
        sqli_curs_close_x(b, s);
        // With another connection current, the list of c must not be walked any further.
        if (sqli_cur_conn(s) != c)
            return;
        // The entry is looked up first because the close may have freed it. Clearing the flag here
        // is what makes the loop end: a cursor left open would be found again each time.
        if (sqli_curs_entry_of(b, s) != nullptr)
            b->_SQCflags &= ~(SQC_OPEN | SQC_USES_ID);
    }
}

void sqli_curs_freeall(sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr)
        return;
    // Each block is cleared while the list is whole, so that a binding between two entries
    // is undone on both sides before either is freed.
    for (sqli_stmt_entry *e = tbl_head(c); e != nullptr; e = e->next) {
        sqli_cmd_free(e->block._SQCcommand);
        e->block._SQCcommand = nullptr;
        sqli_stmt_clear(&e->block, s);
    }
    // The head is read afresh and moved on before each entry is freed, so no link is read from
    // freed memory.
    while (sqli_stmt_entry *e = tbl_head(c)) {
        tbl_head(c) = e->next;
        sqli_cur7_block_gone(&e->block, s);
        tbl_entry_free(e);
    }
}

// Commit first sends the waiting insert rows, rollback throws them away; then, for any kind of
// statement, each open block without SQC_HOLD is closed. Returns the sqlcode, the error of a
// failed close, or -1 when the rows could not be sent, in which case no cursor has been closed.
int32_t sqli_curs_txend(int32_t stmt_kind, sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr)
        return sqli_sqlcode(s);
    if (stmt_kind == SQC_STMT_COMMIT) {
        // The rows an insert cursor holds for the server belong to the transaction: they go
        // before it is committed.
        for (sqli_stmt_entry *e = tbl_head(c); e != nullptr; e = e->next) {
            _vlm_cursor &b = e->block;
            if ((b._SQCflags & SQC_OPEN) == 0 || b._SQCstmttype != SQC_STMT_INSERT || sqli_put_waiting(&b) <= 0)
                continue;
            if (sqli_put_send(&b, s) != 0 || !sqli_exchange_deferrable(&b, s) || sqli_sqlcode(s) < 0)
                return -1;
            if (sqli_cur_conn(s) != c)
                return -1;
        }
    } else if (stmt_kind == SQC_STMT_ROLLBACK) {
        // The rows an insert cursor holds for the server go with the transaction.
        for (sqli_stmt_entry *e = tbl_head(c); e != nullptr; e = e->next) {
            _vlm_cursor &b = e->block;
            if ((b._SQCflags & SQC_OPEN) == 0 || b._SQCstmttype != SQC_STMT_INSERT)
                continue;
            // For rows of fixed size the count is of free places, so an empty buffer has the
            // highest: 4096 bytes with rows of 100 give 40. A row size of 0 gives 0 instead of a
            // division by zero.
            b._SQCtcount = static_cast<int16_t>(b._SQCtsize > 0 ? b._SQCtbsize / b._SQCtsize : 0);
            b._SQCtuple = b._SQCtbuf;
            if (vlm_cl_tupinfo *t = b._SQCcl_tupleinfo; t != nullptr) {
                // The record of row sizes is emptied along with the buffer; sizes has capacity + 1
                // elements, all set to 0.
                t->last = -1;
                t->total = 0;
                std::memset(t->sizes, 0, sizeof(int32_t) * (static_cast<size_t>(t->capacity) + 1));
            }
            // Rows of varying size count what waits upwards.
            if (b._SQCcl_num > 0)
                b._SQCtcount = 0;
        }
    }
    for (;;) {
        sqli_stmt_entry *found = nullptr;
        for (sqli_stmt_entry *e = tbl_head(c); e != nullptr && found == nullptr; e = e->next)
            if ((e->block._SQCflags & SQC_OPEN) != 0 && (e->block._SQCflags & SQC_HOLD) == 0)
                found = e;
        if (found == nullptr)
            return sqli_sqlcode(s);
        _vlm_cursor *b = &found->block;
        if (int32_t rc = sqli_curs_close_x(b, s); rc < 0)
            return rc;
        if (sqli_cur_conn(s) != c)
            return sqli_sqlcode(s);
        // Without this a cursor that is still in the table would be found open again and the loop
        // would not end.
        if (sqli_curs_entry_of(b, s) != nullptr)
            b->_SQCflags &= ~SQC_OPEN;
    }
}

// Frees the two names each item owns and then the array; count must not exceed the items
// allocated.
void sqli_sqlvar_free(sqlvar_struct *items, int32_t count)
{
    if (items == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i) {
        crtv_free_if(items[i].sqltypename);
        crtv_free_if(items[i].sqlownername);
    }
    crtv_free(items);
}

// Puts the saved status back into ca and the application's sqlcode, then marks the saved copy as
// used up.
void sqli_sqlca_restore(sqlca_s *ca, sqlitcb *s)
{
    if (ca == nullptr || s == nullptr)
        return;
    const sqlca_s &from = s->saved_sqlca;
    ca->sqlcode = from.sqlcode;
    std::memcpy(ca->sqlerrm, from.sqlerrm, sizeof ca->sqlerrm);
    std::memcpy(ca->sqlerrp, from.sqlerrp, sizeof ca->sqlerrp);
    std::memcpy(ca->sqlerrd, from.sqlerrd, sizeof ca->sqlerrd);
    ca->sqlwarn = from.sqlwarn;
    if (s->sqlcode != nullptr)
        *s->sqlcode = from.sqlcode;
    // The SQLSTATE comes from the last diagnostics record, not from the saved block: five
    // characters and the terminator make the 6 bytes. Without a record it stays as it is.
    if (const sqli_diag_area *d = s->diag; d != nullptr && d->count > 0 && s->sqlstate != nullptr)
        std::memcpy(s->sqlstate, d->recs[d->count - 1].sqlstate, 6);
    s->saved_valid = 0;
}

// The exported way into sqli_curs_byname for the calling thread; the first argument is ignored,
// and a missing SQL block gives null there.
extern "C" VLM_API _vlm_cursor *sqli_curs_locate(int32_t, const char *name, int32_t flags)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr)
        return nullptr;
    return sqli_curs_byname(name, flags, t->sqli);
}
