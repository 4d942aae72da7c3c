// Sending an insert cursor's batch: SQ_ID, the value-type description once per cursor on
// an object-relational server, SQ_PUT with the buffered rows; and the value-type list that
// PUT records and checks.
#include "sqlrt/sqli_put.h"

#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqltypes.h"
#include "typed_value.h"

#include <cstring>
#include <initializer_list>

namespace {

enum : int32_t { E_NOMEM = -406, E_TYPE = -1820 };
// Bits tested in the current connection's capabilities. The first decides whether a flush sends
// the value types, the second how wide the row size is on the wire.
enum : uint32_t { CAP_KWS = 0x4, CAP_PUT_LONG = 0x10 };

// Without a current connection the result is 0, which turns both optional forms off.
uint32_t send_caps(sqlitcb *s)
{
    const sqli_connection *c = sqli_cur_conn(s);
    return c != nullptr ? c->caps : 0;
}

void put_size(int32_t size, sqli_iobuf *io, sqlitcb *s)
{
    if ((send_caps(s) & CAP_PUT_LONG) != 0)
        sqli_putlong(size, io);
    else
        sqli_putshort(size, io);
}

// The row bytes, through the outgoing byte translation when it is on.
void put_rowbytes(const char *row, int32_t n, sqli_iobuf *io, sqlitcb *s)
{
    // Translated bytes go to the thread's scratch memory, so the cursor's row buffer keeps the
    // original row. The length stays n either way.
    const sqli_xlat *x = sqli_xlat_get();
    if (x->on != 0 && x->out != nullptr && n > 0 && sqli_scratch_reserve(static_cast<size_t>(n), s) == 0) {
        x->out(row, s->scratch, n);
        row = s->scratch;
    }
    sqli_putbytes(row, static_cast<size_t>(n), io);
}

// The low byte holds the type code and the bits above it hold flags. Code 13 is plain unless the
// distinct flag is set. An extended type also needs its owner and type name, both when it is
// described and when it is compared.
bool extended_type(int32_t type)
{
    const int32_t code = type & 0xFF;
    return (code > 18 && code != vlm_sql::SQLREFSER8) || (type & SQLDISTINCT) != 0;
}

// Null comes back both for a null name and when memory runs out, so the caller must look at the
// source name to tell them apart. The copy belongs to the caller.
char *copy_name(const char *name)
{
    if (name == nullptr)
        return nullptr;
    const size_t n = std::strlen(name);
    auto *out = static_cast<char *>(crtv_malloc(n + 1));
    if (out != nullptr)
        std::memcpy(out, name, n + 1);
    return out;
}

// A null name and an empty one count as equal.
bool same_name(const char *a, const char *b)
{
    return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

} // namespace

// Types below CCHARTYPE are already SQL types and pass unchanged. Host types are mapped, and one
// that has no mapping keeps its own number.
int32_t sqli_put_valtype(int32_t host_type)
{
    const int32_t t = host_type & 0xFFFF;
    if (t < CCHARTYPE)
        return t;
    const int32_t mapped = rtosqltype(t);
    return mapped >= 0 ? mapped : t;
}

// The meaning of _SQCtcount depends on the cursor. For a constant-only INSERT it counts PUTs, but
// for fixed-size rows it holds free slots, so the waiting rows are worked out from the fill
// pointer.
int32_t sqli_put_waiting(const _vlm_cursor *c)
{
    if (c->_SQCnfields == 0 || c->_SQCtsize == 0)
        return c->_SQCtcount;
    if (c->_SQCcl_num > 0)
        return c->_SQCcl_tupleinfo != nullptr ? c->_SQCcl_tupleinfo->last + 1 : 0;
    if (c->_SQCtbuf == nullptr || c->_SQCtuple == nullptr)
        return 0;
    // A fill pointer 120 bytes into the buffer with rows of 40 bytes gives 3 rows.
    return static_cast<int32_t>((c->_SQCtuple - c->_SQCtbuf) / c->_SQCtsize);
}

void sqli_put_reset(_vlm_cursor *c)
{
    c->_SQCtuple = c->_SQCtbuf;
    if (vlm_cl_tupinfo *t = c->_SQCcl_tupleinfo; t != nullptr) {
        // The index of the last row is -1 for an empty buffer, which makes the waiting count 0 and
        // stops the sending loop before its first pass.
        t->last = -1;
        t->total = 0;
        std::memset(t->sizes, 0, sizeof(int32_t) * (static_cast<size_t>(t->capacity) + 1));
    }
    if (c->_SQCnfields == 0 || c->_SQCtsize <= 0 || c->_SQCcl_num > 0) {
        c->_SQCtcount = 0;
        return;
    }
    // A buffer of 4096 bytes with rows of 100 bytes has 40 free slots. The cap is there because
    // the field has only 16 bits.
    const int32_t slots = c->_SQCtbsize / c->_SQCtsize;
    c->_SQCtcount = static_cast<int16_t>(slots < INT16_MAX ? slots : INT16_MAX);
}

// Each row gets its own SQ_PUT with a count of 1, because one message carries a single row size.
// The rows lie back to back, so sizes 10 and 7 place the second row at offset 10 and the next at
// 17.
void _sqs_put_rows(_vlm_cursor *c, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    const vlm_cl_tupinfo *t = c->_SQCcl_tupleinfo;
    if (io == nullptr || t == nullptr)
        return;
    s->req_active = 1;
    const char *row = c->_SQCtbuf;
    for (int32_t i = 0; i <= t->last && i <= t->capacity; ++i) {
        const int32_t n = t->sizes[i];
        sqli_putshort(SQ_PUT, io);
        put_size(n, io, s);
        sqli_putshort(1, io);
        put_rowbytes(row, n, io, s);
        row += n;
    }
    s->req_active = 0;
}

void _sqs_put(_vlm_cursor *c, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return;
    if (c->_SQCcl_num > 0 && c->_SQCcl_tupleinfo != nullptr && c->_SQCcl_tupleinfo->total != 0) {
        _sqs_put_rows(c, s);
        return;
    }
    // A constant-only INSERT sends the count of its PUTs and no rows.
    const int32_t size = c->_SQCnfields == 0 ? 0 : c->_SQCtsize;
    sqli_putshort(SQ_PUT, io);
    put_size(size, io, s);
    // Size 0 means there are no row bytes to follow, so the PUT count ends the message.
    if (size == 0) {
        sqli_putshort(c->_SQCtcount, io);
        return;
    }
    const int32_t rows = sqli_put_waiting(c);
    sqli_putshort(rows, io);
    s->req_active = 1;
    if ((size & 1) == 0 && sqli_xlat_get()->on == 0) {
        // Rows of an even size need no pad between them: one write for the whole batch.
        sqli_putrawbytes(c->_SQCtbuf, static_cast<size_t>(rows) * static_cast<size_t>(size), io);
    } else {
        // Rows of an odd size, or rows that need translation, are written singly so that each one
        // gets its own pad or conversion.
        for (int32_t i = 0; i < rows; ++i)
            put_rowbytes(c->_SQCtbuf + static_cast<ptrdiff_t>(i) * size, size, io, s);
    }
    s->req_active = 0;
}

// Writes the message code, a zero, the count, and then for each type its code, the names if it is
// extended, and its length as a long.
int32_t _sqs_valtypes(_vlm_cursor *, const sqlvar_struct *types, int32_t count, int32_t, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    sqli_putshort(SQ_RET_TYPE, io);
    sqli_putshort(0, io);
    sqli_putshort(count, io);
    for (int32_t i = 0; i < count; ++i) {
        const sqlvar_struct &v = types[i];
        sqli_putshort(v.sqltype, io);
        if (extended_type(v.sqltype)) {
            // The owner goes before the type name. A null name is sent as length 0, and the same n
            // serves as prefix and byte count, so the two agree.
            for (const char *name : {v.sqlownername, v.sqltypename}) {
                const size_t n = name != nullptr ? strnlen(name, SQLI_TEXT_MAX) : 0;
                sqli_putshort(static_cast<int32_t>(n), io);
                sqli_putbytes(name, n, io);
            }
        }
        sqli_putlong(v.sqllen, io);
    }
    return 0;
}

// The first call with values fixes the cursor's type list, and later calls are only checked
// against it. Lengths are not compared, so a later string may be longer or shorter than the
// recorded one.
int32_t sqli_curs_rettypes(_vlm_cursor *c, sqlitcb *s, int32_t count, const sqlvar_struct *items,
                           int32_t flags)
{
    if (c->_SQCrettype != nullptr) {
        // A list kept from an earlier PUT: the values must fit it.
        if (count != c->_SQCnrettype) {
            _iqseterr_tcb(E_TYPE, s->back);
            return E_TYPE;
        }
        for (int32_t i = 0; i < count; ++i) {
            const sqlvar_struct &r = c->_SQCrettype[i];
            // Only the low byte is compared, so differing flag bits are no mismatch. The recorded
            // type was mapped when it was stored, so only the new value's type is mapped here.
            if ((sqli_put_valtype(items[i].sqltype) & 0xFF) != (r.sqltype & 0xFF) ||
                (extended_type(r.sqltype) &&
                 (!same_name(items[i].sqltypename, r.sqltypename) || !same_name(items[i].sqlownername, r.sqlownername)))) {
                _iqseterr_tcb(E_TYPE, s->back);
                return E_TYPE;
            }
        }
    } else if (count > 0) {
        // Zeroed memory lets the failure path free the whole list even when the loop stopped
        // early, since the entries not reached hold null names.
        auto *list = static_cast<sqlvar_struct *>(crtv_zalloc(sizeof(sqlvar_struct) * static_cast<size_t>(count)));
        bool ok = list != nullptr;
        for (int32_t i = 0; ok && i < count; ++i) {
            sqlvar_struct &r = list[i];
            r.sqltype = static_cast<int16_t>(sqli_put_valtype(items[i].sqltype));
            r.sqllen = items[i].sqllen;
            // A string given without a length is measured: "abc" is recorded with length 3.
            if (sqli_is_strtype(items[i].sqltype) != 0 && items[i].sqllen <= 0 && items[i].sqldata != nullptr)
                r.sqllen = static_cast<int32_t>(std::strlen(items[i].sqldata));
            r.sqltypename = copy_name(items[i].sqltypename);
            r.sqlownername = copy_name(items[i].sqlownername);
            ok = (items[i].sqltypename == nullptr || r.sqltypename != nullptr) &&
                 (items[i].sqlownername == nullptr || r.sqlownername != nullptr);
        }
        if (!ok) {
            sqli_sqlvar_free(list, count);
            _iqseterr_tcb(E_NOMEM, s->back);
            return E_NOMEM;
        }
        // The cursor takes the list only when it is complete, so running out of memory leaves it
        // with none and a later PUT can record it again.
        c->_SQCrettype = list;
        c->_SQCnrettype = static_cast<int16_t>(count);
    }
    if ((flags & SQLI_VALTYPES_WRITE) != 0)
        return _sqs_valtypes(c, c->_SQCrettype, c->_SQCnrettype, flags, s);
    return 0;
}

// The statement id must come first, then the types when they are due, then the rows. The reset
// comes last because writing the rows relies on the fill pointer and sizes it clears.
int32_t sqli_put_flush(_vlm_cursor *c, sqlitcb *s)
{
    if (_sqs_(0, s) != 0)
        return sqli_sqlcode(s);
    _sqs_id(c->_SQCsqlid, s);
    if ((send_caps(s) & CAP_KWS) != 0 && (c->_SQCflags & SQC_RETTYPE_SENT) == 0 && c->_SQCnfields > 0 &&
        c->_SQCrettype != nullptr) {
        // A failure here returns before SQ_PUT and the reset, so the rows stay in the buffer and
        // the sent flag stays clear.
        if (int32_t rc = _sqs_valtypes(c, c->_SQCrettype, c->_SQCnrettype, 0, s); rc != 0)
            return rc;
        c->_SQCflags |= SQC_RETTYPE_SENT;
    }
    _sqs_put(c, s);
    sqli_put_reset(c);
    return 0;
}
