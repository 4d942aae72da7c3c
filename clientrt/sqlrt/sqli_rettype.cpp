// SQ_RET_TYPE: the types in which the client takes a statement's output columns, sent to
// an object-relational server when a pair of output item and described column is not of
// the built-in types the server converts by itself; and the negotiation of a cursor's
// fetch, which keeps what was sent for the row conversion to check.
#include "sqlrt/sqli_bind.h"
#include "sqlrt/sqli_bind_text.h"

#include "core/layer_services.h"
#include "genlib/dt_values.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/sqli_fetch.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/sqli_row_conv.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqltypes.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace vlm_sql;

// Announced for a BYTE item whatever length its host gives.
constexpr int32_t blob_length = 56;
// The highest VARCHAR length the row conversion can read back, since it takes a VARCHAR's length
// from one byte.
constexpr int32_t varchar_announce_max = 255;
// Marks in sqlflags that the announced length is one less than the host's. The row conversion
// tests the same bit under a name of its own to size the column, so the two values have to stay
// equal.
constexpr int32_t not_nul_terminated = 0x100;

bool is_varchar(int32_t code) { return code == SQLVARCHAR || code == SQLNVCHAR; }

bool is_coll(int32_t sql) { return sql >= SQLSET && sql <= SQLCOLLECTION; }

// A COBOL host item: the COBOL layer converts the column from its own type, so the item is
// announced in the column's type (CHAR past the described columns).
bool cobol_host(const sqlvar_struct &item) { return (static_cast<uint16_t>(item.sqltype) & 0xFF) >= 200; }
int32_t cobol_wire(const sqli_rettype_col *cols, int32_t ncols, int32_t i)
{
    return i < ncols ? cols[i].type | (cols[i].distinct != 0 ? SQLDISTINCT : 0) : SQLCHAR;
}

// Items whose rows take a size of their own.
bool varies(int32_t sql, int32_t own)
{
    // A true result adds the item to the count that _sqs_rettype leaves in _SQCcl_num, which makes
    // the row conversion take the row's size from the tuple info instead of _SQCtsize.
    return is_coll(sql) || own == SQLLVARCHAR || own == SQLBOOL || own == SQLUDTVAR ||
           own == SQLUDTFIXED || (own >= CLVARCHARTYPE && own <= CBOOLEANTYPE) ||
           own == CLVARCHARPTRTYPE;
}

// A copy of n bytes with a terminator; false when memory runs out.
bool copy_name(const char *p, int32_t n, char **out, int16_t *outlen)
{
    *out = nullptr;
    *outlen = 0;
    // An absent name is a success with a null copy and length 0, so a false result can only mean
    // that memory ran out.
    if (p == nullptr || n <= 0)
        return true;
    auto *q = static_cast<char *>(crtv_malloc(static_cast<size_t>(n) + 1));
    if (q == nullptr)
        return false;
    std::memcpy(q, p, static_cast<size_t>(n));
    q[n] = '\0';
    *out = q;
    *outlen = static_cast<int16_t>(n);
    return true;
}

} // namespace

// Goes over the items in three passes: refuse undefined types, look for a pair that needs
// announcing, then write the message, fill the cursor's entries, or both, as the flags ask. The
// request is put into the buffer and not flushed here. Returns 0 or the first error met;
// *nothing_sent becomes 1 when the call ends before the message is begun for want of items, for an
// undefined type or because no pair needs it.
int32_t _sqs_rettype(_vlm_cursor *stmt, int32_t count, sqlvar_struct *items,
                     const sqli_rettype_col *cols, int32_t ncols, int32_t flags,
                     int32_t *nothing_sent, sqlitcb *s)
{
    int32_t ignored = 0;
    int32_t &none = nothing_sent != nullptr ? *nothing_sent : ignored;
    none = 0;
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    if (count <= 0 || items == nullptr) {
        none = 1;
        return 0;
    }
    // With no usable descriptions the counts differ below, so the types are announced for every
    // item.
    if (cols == nullptr || ncols < 0)
        ncols = 0;
    // An item of the undefined type is refused before anything is written.
    for (int32_t i = 0; i < count; ++i) {
        if (items[i].sqltype == -1) {
            _iqseterr_tcb(bind_err::rettype_host, s->back);
            none = 1;
            return bind_err::rettype_host;
        }
    }
    const sqli_connection *c = sqli_cur_conn(s);
    const bool varchar_typed = c != nullptr && (c->caps & SQLI_CAP_VARCHAR) != 0;
    bool needed = false;
    // The first pair that needs announcing settles it for the whole statement, because the message
    // then lists every item and not just that one.
    for (int32_t i = 0; i < count && i < ncols && !needed; ++i) {
        int16_t w = 0;
        sqli_bind_wiretype(items[i].sqltype, items[i].sqldata, &w, 0, items[i].sqlxid, s);
        const int32_t iw = cobol_host(items[i]) ? cobol_wire(cols, ncols, i)
                                                : static_cast<uint16_t>(w) | (items[i].sqltype & SQLDISTINCT);
        const int32_t cw = cols[i].type | (cols[i].distinct != 0 ? SQLDISTINCT : 0);
        needed = sqli_extended_type(iw) || sqli_extended_type(cw) ||
                 (varchar_typed && (is_varchar(iw & 0xFF) || is_varchar(cw & 0xFF)));
    }
    // Differing counts force the message even when all pairs are built-in: three items over two
    // columns are announced, two plain items over two plain columns are not.
    if (!needed && count == ncols) {
        none = 1;
        return 0;
    }
    const bool write = (flags & RETTYPE_WRITE) != 0;
    // The message opens with its code, the first-one word and the item count; each item then adds
    // its type, the owner and type names if its type is extended, and its length.
    if (write) {
        sqli_putshort(SQ_RET_TYPE, io);
        sqli_putshort((flags & RETTYPE_FIRST_ONE) != 0 ? 1 : 0, io);
        sqli_putshort(count, io);
    }
    const bool fill = (flags & RETTYPE_FILL) != 0 && stmt != nullptr;
    int32_t err = 0;
    bool nomem = false;
    int32_t nvary = 0;
    for (int32_t i = 0; i < count; ++i) {
        sqlvar_struct &item = items[i];
        const int32_t own = static_cast<uint16_t>(item.sqltype) & 0xFF;
        int16_t w = 0;
        int32_t sql;
        if (cobol_host(item)) {
            // The COBOL type word is put here directly; for other items sqli_bind_wiretype puts
            // it, so either way the type comes before the names and length.
            w = static_cast<int16_t>(cobol_wire(cols, ncols, i));
            sql = w & 0xFF;
            if (write)
                sqli_putshort(w, io);
        } else {
            sql = sqli_bind_wiretype(item.sqltype, item.sqldata, &w, write ? 1 : 0, item.sqlxid, s);
        }
        const int32_t wire = static_cast<uint16_t>(w);
        const int32_t wcode = wire & 0xFF;
        int32_t len = item.sqllen;
        bool measured = false;
        bool reduced = false;
        if (sql == SQLBYTES)
            len = blob_length;
        const bool text = sql == SQLCHAR || sql == SQLNCHAR || is_varchar(sql) || sql == SQLLVARCHAR;
        // A text item without a length is measured from its present contents, which therefore have
        // to be terminated. A CLVARCHARPTRTYPE item points to a descriptor, so the text is reached
        // through vl_dat.
        if (text && len == 0 && item.sqldata != nullptr) {
            if (own == CLVARCHARPTRTYPE) {
                const auto *vl = reinterpret_cast<const vlm_Varlena *>(item.sqldata);
                if (vl->vl_dat != nullptr) {
                    len = static_cast<int32_t>(std::strlen(vl->vl_dat));
                    measured = true;
                }
            } else {
                len = static_cast<int32_t>(std::strlen(item.sqldata));
                measured = true;
            }
        }
        // A VARCHAR host of 300 bytes is announced as 255. Counting it as measured keeps the next
        // step from lowering that to 254.
        if (is_varchar(sql) && len > varchar_announce_max) {
            len = varchar_announce_max;
            measured = true;
        }
        // A char host of 21 bytes is announced as 20. Fixchar hosts have no terminator, and a
        // measured length already leaves it out.
        if (!measured && text && sql != SQLLVARCHAR && own != CFIXCHARTYPE &&
            (flags & RETTYPE_DESCRIPTOR) == 0 && len > 0) {
            --len;   // the terminator's byte
            reduced = true;
        }
        if (write) {
            if (sqli_extended_type(wire | (item.sqltype & SQLDISTINCT))) {
                // Both names are put even after an earlier failure, so the message keeps its full
                // layout for the announced count; only the first error is kept.
                const int32_t e1 = bind_put_text(item.sqlownername, item.sqlownerlen, false, false, true, s);
                const int32_t e2 = bind_put_text(item.sqltypename, item.sqltypelen, false, false, true, s);
                if (err == 0)
                    err = e1 != 0 ? e1 : e2;
            }
            sqli_putlong(len, io);
        }
        if (is_coll(sql) || varies(sql, own))
            ++nvary;
        if (!fill)
            continue;
        // Only an item with a described column gets an entry, and the index is held within the
        // array the cursor owns.
        if (i < ncols && stmt->_SQCrettype != nullptr && i < stmt->_SQCnrettype) {
            sqlvar_struct &r = stmt->_SQCrettype[i];
            crtv_free_if(r.sqltypename);
            crtv_free_if(r.sqlownername);
            r.sqltype = static_cast<int16_t>(wire);
            r.sqllen = len;
            // Running out of memory is only noted here, since leaving the loop would cut short a
            // message whose count is already written.
            if (!copy_name(item.sqltypename, item.sqltypelen, &r.sqltypename, &r.sqltypelen) ||
                !copy_name(item.sqlownername, item.sqlownerlen, &r.sqlownername, &r.sqlownerlen))
                nomem = true;
            if (reduced)
                r.sqlflags |= not_nul_terminated;
            const int32_t cw = cols[i].type | (cols[i].distinct != 0 ? SQLDISTINCT : 0);
            const int32_t cc = cw & 0xFF;
            // Chooses the pairs that need the full comparison on every row. An LVARCHAR item over
            // a built-in column is left out, and so is an LVARCHAR column unless the item is a
            // collection.
            bool checked = wcode == SQLUDTVAR || wcode == SQLUDTFIXED || wcode == SQLBOOL ||
                           cc == SQLUDTVAR || cc == SQLUDTFIXED || cc == SQLLVARCHAR ||
                           cc == SQLBOOL || is_coll(cc);
            if (wcode == SQLLVARCHAR && !sqli_extended_type(cw))
                checked = false;
            if (!is_coll(sql) && cc == SQLLVARCHAR)
                checked = false;
            if (checked) {
                // Here sqlitype is a mark, not an indicator type: with 1, sqli_rettype_match calls
                // sqli_rettype_check, and the row plan leaves the column to the general path.
                r.sqlitype = 1;
                if ((flags & RETTYPE_CHKQUAL) != 0 && (sql == SQLDATETIME || sql == SQLINTERVAL)) {
                    const int32_t q = chkqual(sql == SQLDATETIME ? DT_KIND_DATETIME : DT_KIND_INTERVAL, len);
                    if (q != 0 && err == 0)
                        err = q;
                }
            }
        } else if (i >= ncols && reduced && (stmt->_SQCflags & SQC_VARSIZE_SELECT) != 0) {
            // Past the described columns there is no entry to hold the mark, so it goes on the
            // item itself, where the row conversion looks as well.
            item.sqlflags |= not_nul_terminated;
        }
    }
    // A variable-size select keeps the number of varying items; any other statement only notes
    // that there are some. A nonzero value makes row sizes come from the tuple info, so that is
    // grown before rows arrive.
    if (stmt != nullptr) {
        if ((stmt->_SQCflags & SQC_VARSIZE_SELECT) != 0)
            stmt->_SQCcl_num = static_cast<int16_t>(nvary);
        else if (nvary > 0)
            stmt->_SQCcl_num = 1;
        if (stmt->_SQCcl_num != 0 && sqli_tupinfo_grow(stmt, s) != 0 && err == 0)
            err = bind_err::nomem;
    }
    if (nomem) {
        _iqseterr_tcb(bind_err::nomem, s->back);
        if (err == 0)
            err = bind_err::nomem;
    }
    if (err != 0 && err != bind_err::nomem)
        _iqseterr_tcb(err, s->back);
    return err;
}

// Negotiates one cursor's fetch: drops the old entries, allocates one per item, reduces the
// described columns to type and distinct mark, and has _sqs_rettype write and fill. Servers
// without SQLI_CAP_KWS are left alone with result 0. On failure the entries are dropped again.
int32_t sqli_rettype_send(_vlm_cursor *cursor, sqlitcb *s, int32_t count, sqlvar_struct *items,
                          int32_t flags)
{
    const sqli_connection *c = sqli_cur_conn(s);
    if (cursor == nullptr || c == nullptr || (c->caps & SQLI_CAP_KWS) == 0)
        return 0;
    sqli_rettype_drop(cursor);
    if (count <= 0 || items == nullptr)
        return 0;
    // Zeroed memory matters: the fill frees each entry's old names first, and an unmarked entry
    // must read as sqlitype 0.
    cursor->_SQCrettype = static_cast<sqlvar_struct *>(crtv_zalloc(sizeof(sqlvar_struct) * static_cast<size_t>(count)));
    if (cursor->_SQCrettype == nullptr) {
        _iqseterr_tcb(bind_err::nomem, s->back);
        return bind_err::nomem;
    }
    // The count is cut to what the 16-bit field holds, and the same cut count is announced, so
    // message and entries agree.
    cursor->_SQCnrettype = static_cast<int16_t>(std::min<int32_t>(count, INT16_MAX));
    const auto *fields = static_cast<const sqli_coldesc *>(cursor->_SQCfields);
    const int32_t ncols = fields != nullptr ? std::max<int32_t>(cursor->_SQCnfields, 0) : 0;
    sqli_rettype_col *cols = nullptr;
    if (ncols > 0) {
        cols = static_cast<sqli_rettype_col *>(crtv_malloc(sizeof(sqli_rettype_col) * static_cast<size_t>(ncols)));
        if (cols == nullptr) {
            sqli_rettype_drop(cursor);
            _iqseterr_tcb(bind_err::nomem, s->back);
            return bind_err::nomem;
        }
        for (int32_t i = 0; i < ncols; ++i) {
            cols[i].type = fields[i].cd_type;
            cols[i].distinct = (fields[i].cd_flags & SQLI_CD_DISTINCT) != 0 ? 1 : 0;
        }
    }
    int32_t none = 0;
    const int32_t rc = _sqs_rettype(cursor, cursor->_SQCnrettype, items, cols, ncols, flags, &none, s);
    crtv_free_if(cols);
    if (rc != 0) {
        sqli_rettype_drop(cursor);
        return sqli_sqlcode(s) < 0 ? sqli_sqlcode(s) : rc;
    }
    // The row conversion consults the entries only while SQC_RETTYPE_SENT is set.
    if ((flags & RETTYPE_WRITE) != 0)
        cursor->_SQCflags |= SQC_RETTYPE_SENT;
    if ((flags & RETTYPE_FILL) != 0)
        cursor->_SQCflags |= SQC_RETTYPE_SENT2;
    if (none != 0)
        sqli_rettype_drop(cursor);   // the server converts every pairing by itself
    return 0;
}

// Compares the type word first, then the names of types that are not built-in, then the lengths,
// with exceptions for hosts whose length may rightly differ. A mismatch only returns false;
// row_to_host records the error.
bool sqli_rettype_check(const sqlvar_struct &r, const sqlvar_struct &h, bool alloc, sqlitcb *s)
{
    int16_t w = 0;
    sqli_bind_wiretype(h.sqltype, h.sqldata, &w, 0, h.sqlxid, s);
    const int32_t wire = static_cast<uint16_t>(w);
    if (wire != static_cast<uint16_t>(r.sqltype))
        return false;
    const int32_t code = wire & 0xFF;
    const bool builtin = (code <= SQLSERIAL8 || code == SQLREFSER8) && (h.sqltype & SQLDISTINCT) == 0;
    if (!builtin) {
        // A null name and one of length 0 or less count as equal.
        auto same = [](const char *a, int32_t alen, const char *b, int32_t blen) {
            const int32_t an = a != nullptr ? std::max(alen, 0) : 0;
            const int32_t bn = b != nullptr ? std::max<int32_t>(blen, 0) : 0;
            return an == bn && (an == 0 || std::memcmp(a, b, static_cast<size_t>(an)) == 0);
        };
        if (!same(h.sqltypename, h.sqltypelen, r.sqltypename, r.sqltypelen) ||
            !same(h.sqlownername, h.sqlownerlen, r.sqlownername, r.sqlownerlen))
            return false;
    }
    const int32_t host = sqli_row_host_code(h.sqltype);
    const bool runtime_varlena = (host == CVARBINARYTYPE || host == CLVARCHARPTRTYPE) && h.sqldata != nullptr &&
                                 (reinterpret_cast<const vlm_Varlena *>(h.sqldata)->vl_flags & VL_REALLOC) != 0;
    // These lengths say nothing about the negotiated type: the runtime sizes the host itself, or
    // the column is a blob.
    if ((alloc && (host == SQLLVARCHAR || host == CLVARCHARTYPE)) || runtime_varlena || code == SQLBYTES ||
        code == SQLTEXT)
        return true;
    // Undoes the terminator's byte: a host of 21 matches an entry of 20. The 64-bit sum cannot
    // overflow.
    if ((r.sqlflags & not_nul_terminated) != 0 && h.sqllen == static_cast<int64_t>(r.sqllen) + 1)
        return true;
    // The counterpart of the cut to 255: a host of 300 matches an entry of 255.
    if (is_varchar(code) && h.sqllen >= 256 && r.sqllen == varchar_announce_max)
        return true;
    return h.sqllen == r.sqllen;
}
