// The SQ_DESCRIBE reader: the statement's type and id always, and for statements whose
// rows are read or written the row size, the column descriptions and the name table, with
// the row buffer they size.
//
// The columns are read into a fresh array and checked before the block takes them; a
// failure anywhere reads the rest of the message without keeping it, so that the next reply
// code is read where it starts.
#include "sqlrt/sqli_desc.h"

#include "core/lvx_env.h"
#include "oslib/crt_vector.h"
#include "sqlda.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt_table.h"
#include "vlmenv.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

enum : int32_t { E_NOMEM = -406, E_PROTOCOL = -408, E_NOCONV = -768 };

// _SQCflags bits the reader reads or clears.
constexpr uint32_t one_statement = 0x200;        // a one-statement execution's scratch block
constexpr uint32_t types_negotiated = 0x2000 | 0x8000;
constexpr uint32_t varsize_select = 0x4000;
constexpr uint32_t deferred_prepare = 0x80000;

// Statement types (from the server).
enum : int16_t {
    T_DATABASE = 1, T_SELECT = 2, T_SELECT_INTO = 3, T_UPDATE = 4, T_INSERT = 6, T_DELETE = 7,
    T_CREATE_DB = 12, T_PRIVILEGE = 19, T_INSERT_CURSOR = 33, T_START_DB = 38, T_PROCEDURE = 56
};

// SQL type codes the reader treats apart.
enum : int32_t {
    C_BYTE = 11, C_TEXT = 12, C_VARCHAR = 13, C_NVARCHAR = 16, C_SET = 19, C_COLLECTION = 23,
    C_VAR_UDT = 40, C_FIX_UDT = 41, C_BUILTIN_LAST = 18, C_BUILTIN_EXTRA = 42, C_LVARCHAR = 43,
    C_BOOLEAN = 45
};

// Extended ids of the built-in extended types.
constexpr int32_t xid_lvarchar = 1;
constexpr int32_t xid_boolean = 5;

constexpr int32_t small_row = 512;
constexpr int32_t medium_row = 1024;
constexpr int32_t small_buffer = 1024;
constexpr int32_t medium_buffer = 2048;

void desc_record(int32_t code, sqlitcb *s) { _iqseterr_tcb(code, s->back); }

// A malformed description: recorded unless the stream has failed already, whose error
// tells more.
void malformed(sqlitcb *s)
{
    if (s->sqlcode == nullptr || *s->sqlcode >= 0)
        desc_record(E_PROTOCOL, s);
}

bool kept(int16_t type, uint32_t flags)
{
    switch (type) {
    case T_SELECT:
    case T_SELECT_INTO:
    case T_PROCEDURE:
        return true;
    case T_UPDATE:
    case T_INSERT:
    case T_DELETE:
    case T_INSERT_CURSOR:
        return (flags & one_statement) == 0;
    default:
        return false;
    }
}

// LVARCHAR and BOOLEAN are the opaque forms read as those types: their rows are as varying.
bool variable_size(int32_t type, bool pad_varchar)
{
    return (type >= C_SET && type <= C_COLLECTION) || type == C_VAR_UDT || type == C_FIX_UDT ||
           type == C_LVARCHAR || type == C_BOOLEAN ||
           ((type == C_VARCHAR || type == C_NVARCHAR) && pad_varchar);
}

int16_t flags_of(int32_t word, int32_t type)
{
    int32_t f = (word & SQLNOTNULLABLE) == 0 ? SQLI_CD_NULLABLE : 0;
    if ((word & SQLDLVARCHAR) != 0)
        f |= SQLI_CD_DLVARCHAR;
    else if ((word & SQLDBOOLEAN) != 0)
        f |= SQLI_CD_DBOOLEAN;
    else if ((word & SQLDISTINCT) != 0)
        f |= SQLI_CD_DISTINCT;
    if ((word & SQLNAMED) != 0) {
        f |= SQLI_CD_NAMED;
        if (type == C_VAR_UDT || type == C_FIX_UDT)
            f |= SQLI_CD_NAMED_UDT;
    }
    return static_cast<int16_t>(f);
}

// Skips one padded text of a column description.
void skip_text(sqli_iobuf *io) { sqli_skip(sqli_getushort(io), io); }

// What the column loop found beside the columns themselves.
struct column_totals {
    int32_t variable = 0;       // columns of variable size
    int32_t row = 0;            // the row size, less VARCHAR columns stored at their length
    int32_t blob_buffer = 0;    // the buffer size a BYTE or TEXT column asks for, or 0
    int32_t error = 0;          // the first failure; later columns are only read past
};

// Reads one column description into d; after a failure (in totals or of this column) only
// reads past it.
void read_column(sqli_iobuf *io, bool extended, bool pad_varchar, uint32_t block_flags,
                 sqli_coldesc &d, column_totals &t, sqlitcb *s)
{
    d.cd_nameoff = static_cast<uint16_t>(sqli_getushort(io));
    d.cd_start = extended ? sqli_getlong(io) : sqli_getshort(io);
    const int32_t word = sqli_getushort(io);
    const int32_t code = word & 0xFF;
    const bool distinct_builtin =
        (word & SQLDISTINCT) != 0 && (code <= C_BUILTIN_LAST || code == C_BUILTIN_EXTRA);
    d.cd_type = static_cast<int16_t>(distinct_builtin ? C_VAR_UDT : code);
    if (variable_size(d.cd_type, pad_varchar))
        ++t.variable;
    d.cd_flags = flags_of(word, d.cd_type);
    if (d.cd_type == C_BYTE || d.cd_type == C_TEXT) {
        t.blob_buffer = t.row;
        if (const int32_t fet = sqli_fet_buf_size(); (block_flags & deferred_prepare) != 0 && fet >= t.row)
            t.blob_buffer = fet;
    }
    if (!extended) {
        d.cd_length = sqli_getshort(io);
        return;
    }
    d.cd_xid = sqli_getlong(io);
    if (t.error == 0)
        t.error = sqli_desc_text(&d.cd_ownerlen, &d.cd_ownername, s);
    else
        skip_text(io);
    if (t.error == 0)
        t.error = sqli_desc_text(&d.cd_typelen, &d.cd_typename, s);
    else
        skip_text(io);
    d.cd_byref = static_cast<int16_t>(sqli_getshort(io));
    d.cd_align = static_cast<int16_t>(sqli_getshort(io));
    d.cd_srctype = sqli_getlong(io);
    d.cd_length = sqli_getlong(io);
    if (distinct_builtin) {
        d.cd_srclen = d.cd_length;
        d.cd_srctype = code;
        d.cd_flags = static_cast<int16_t>(d.cd_flags | SQLI_CD_DISTINCT_BUILTIN);
    }
    // A VARCHAR stored at its actual length takes no fixed room in the row.
    if ((d.cd_type == C_VARCHAR || d.cd_type == C_NVARCHAR) && pad_varchar)
        t.row -= sqli_colpacklen(d.cd_type, d.cd_length);
    if (d.cd_type == C_VAR_UDT || d.cd_type == C_FIX_UDT) {
        if (d.cd_xid == xid_lvarchar && (word & SQLDLVARCHAR) == 0)
            d.cd_type = C_LVARCHAR;
        else if (d.cd_xid == xid_boolean &&
                 !((word & SQLDBOOLEAN) != 0 && (code == C_VAR_UDT || code == C_FIX_UDT)))
            d.cd_type = C_BOOLEAN;
    }
}

// The checks a description passes before the block takes it: every name inside the name
// table, every column inside the row, the fixed columns no larger together than the row.
// Rows are read column after column by their lengths, so up to the first column of
// variable size each column must start where the lengths before it end.
bool columns_fit(const sqli_coldesc *f, int32_t n, int32_t names_len, int32_t row_size,
                 const column_totals &t, bool pad_varchar)
{
    if (t.row < 0)
        return false;
    int64_t fixed = 0;
    bool placed = true;   // no column of variable size yet: the start is known
    for (int32_t i = 0; i < n; ++i) {
        const sqli_coldesc &d = f[i];
        if (d.cd_nameoff >= names_len || d.cd_start < 0 || d.cd_start > row_size)
            return false;
        if (placed && d.cd_start != fixed)
            return false;
        if (variable_size(d.cd_type, pad_varchar)) {
            placed = false;
            continue;
        }
        const int32_t len = sqli_colpacklen(d.cd_type, d.cd_length);
        if (len < 0)
            return false;
        // In rows of one size every column lies whole inside the row.
        if (t.variable == 0 && static_cast<int64_t>(d.cd_start) + len > row_size)
            return false;
        fixed += len;
    }
    return fixed <= t.row;
}

// Buffer-size rules: the room for rows of row bytes, unless a BYTE or TEXT column chose it
// already; then at least the process fetch-buffer size and room for a fetch array.
int32_t buffer_size(int32_t chosen, int32_t row)
{
    int64_t size = chosen;
    if (size == 0) {
        size = row <= small_row ? small_buffer : row <= medium_row ? medium_buffer : row;
        if (const int32_t fet = sqli_fet_buf_size(); fet >= size)
            size = fet;
    }
    size = std::max<int64_t>(size, sqli_fetbuf_size());
    if (const int16_t arr = sqli_fetarr_size(); arr > 0)
        size = std::max<int64_t>(size, static_cast<int64_t>(row) * arr);
    return static_cast<int32_t>(std::max<int64_t>(size, 1));
}

// The block without columns: what every failure leaves.
void drop_columns(_vlm_cursor *c, int32_t extended)
{
    sqli_coldesc_free(static_cast<sqli_coldesc *>(c->_SQCfields), c->_SQCnfields, extended);
    c->_SQCfields = nullptr;
    c->_SQCnfields = 0;
    c->_SQCtsize = 0;
    crtv_free_if(c->_SQCstrtab);
    c->_SQCstrtab = nullptr;
    crtv_free_if(c->_SQCapiname);
    c->_SQCapiname = nullptr;
}

// Reads the name table into the block and puts it into the client's code set.  0 or the
// error (recorded).
int32_t take_names(_vlm_cursor *c, int32_t names_len, sqli_iobuf *io, sqlitcb *s)
{
    sqli_getbytes(c->_SQCstrtab, static_cast<size_t>(names_len), io);
    const auto *table = static_cast<const char *>(c->_SQCstrtab);
    if (table[names_len - 1] != '\0') {
        malformed(s);
        return E_PROTOCOL;
    }
    if (const sqli_xlat *x = sqli_xlat_get(); x->on != 0) {
        if (x->in != nullptr)
            x->in(table, static_cast<char *>(c->_SQCapiname), names_len);
        else
            std::memcpy(c->_SQCapiname, table, static_cast<size_t>(names_len));
        return 0;
    }
    const lvx_context *ctx = lvx_env_current();
    if (ctx == nullptr || ctx->settings == nullptr || ctx->settings->cv_from_db == nullptr)
        return 0;
    const int32_t rc = sqli_desc_convnames(c, names_len, s);
    if (rc == E_NOCONV)
        _iqseterr3_tcb(E_NOCONV, 0, "_sqg_desc", s->back);
    else if (rc != 0)
        desc_record(rc, s);
    return rc;
}

} // namespace

sqli_coldesc *sqli_coldesc_new(sqli_coldesc *old, int32_t old_count, int32_t new_count,
                               int32_t extended)
{
    sqli_coldesc_free(old, old_count, extended);
    if (new_count <= 0)
        return nullptr;
    return static_cast<sqli_coldesc *>(crtv_zalloc(sizeof(sqli_coldesc) * static_cast<size_t>(new_count)));
}

void sqli_coldesc_free(sqli_coldesc *fields, int32_t count, int32_t)
{
    if (fields == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i) {
        crtv_free_if(fields[i].cd_typename);
        crtv_free_if(fields[i].cd_ownername);
    }
    crtv_free(fields);
}

void sqli_desc_skip(int32_t count, int32_t extended, int32_t names_len, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return;
    if (extended == 0) {
        sqli_skip(static_cast<int64_t>(count) * 8, io);
    } else {
        // A receive that failed has ended the stream: nothing more can be read past.
        for (int32_t i = 0; i < count && !sqli_recv_failed(io); ++i) {
            sqli_skip(12, io);
            skip_text(io);
            skip_text(io);
            sqli_skip(12, io);
        }
    }
    sqli_skip(names_len, io);
}

void sqli_desc_rowmarks(sqli_row_marks *m, int32_t tbsize, int32_t tsize, sqlitcb *s)
{
    m->capacity = tsize < 1 ? 4 : tbsize / tsize;
    crtv_free_if(m->bitmap);
    m->bitmap = static_cast<unsigned char *>(crtv_zalloc(static_cast<size_t>(m->capacity) / 8 + 1));
    m->valid = 0;
    if (m->bitmap == nullptr)
        desc_record(E_NOMEM, s);
}

void sqli_desc_block_free(_vlm_cursor *c)
{
    if (c == nullptr)
        return;
    drop_columns(c, 1);
    crtv_free_if(c->_SQCtbuf);
    c->_SQCtbuf = nullptr;
    c->_SQCtuple = nullptr;
    c->_SQCtbsize = 0;
    crtv_free_if(c->_SQCcl_tupleinfo);
    c->_SQCcl_tupleinfo = nullptr;
}

void _sqg_desc(_vlm_cursor *cursor, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return;
    if (cursor == nullptr) {
        // No block to take it: read it into one and let it go.
        _vlm_cursor scratch{};
        _sqg_desc(&scratch, s);
        sqli_desc_block_free(&scratch);
        return;
    }
    const sqli_connection *conn = sqli_cur_conn(s);
    const int32_t extended = conn != nullptr && (conn->caps & SQLI_CAP_KWS) != 0 ? 1 : 0;
    const bool pad_varchar = conn != nullptr && conn->pad_varchar != 0;

    const int16_t old_varsize = cursor->_SQCcl_num;
    cursor->_SQCtbsize = 0;
    cursor->_SQCtcount = 0;
    cursor->_SQCcl_num = 0;
    cursor->_SQCstmttype = static_cast<int16_t>(sqli_getshort(io));
    cursor->_SQCsqlid = static_cast<int16_t>(sqli_getshort(io));
    const int32_t cost = sqli_getlong(io);
    if (s->sqlca != nullptr)
        s->sqlca->sqlerrd[3] = cost;

    const int16_t type = cursor->_SQCstmttype;
    if (!kept(type, cursor->_SQCflags)) {
        sqli_skipshorts(1, io);
        const int32_t n = sqli_getshort(io);
        const int32_t names_len = sqli_getushort(io);
        if (n < 0)
            malformed(s);
        sqli_desc_skip(std::max(n, 0), extended, names_len, s);
        if (type == T_DATABASE || type == T_CREATE_DB || type == T_START_DB)
            sqli_diag_dbstmt(s);
        else if (type == T_PRIVILEGE)
            sqli_diag_privstmt(s);
        return;
    }

    const int32_t row_size = sqli_getshort(io);
    const int32_t n = sqli_getshort(io);
    const int32_t names_len = sqli_getushort(io);
    cursor->_SQCflags &= ~types_negotiated;
    drop_columns(cursor, extended);
    if (row_size < 0 || n < 0) {
        malformed(s);
        sqli_desc_skip(std::max(n, 0), extended, names_len, s);
        return;
    }

    column_totals t;
    t.row = row_size;
    if (n > 0) {
        auto *fields = sqli_coldesc_new(nullptr, 0, n, extended);
        if (fields == nullptr) {
            sqli_desc_skip(n, extended, names_len, s);
            desc_record(E_NOMEM, s);
            return;
        }
        for (int32_t i = 0; i < n && !sqli_recv_failed(io); ++i)
            read_column(io, extended != 0, pad_varchar, cursor->_SQCflags, fields[i], t, s);
        if (sqli_recv_failed(io) && t.error == 0)
            t.error = E_PROTOCOL;
        if (t.error == 0 && !columns_fit(fields, n, names_len, row_size, t, pad_varchar))
            t.error = E_PROTOCOL;
        if (t.error != 0) {
            sqli_coldesc_free(fields, n, extended);
            sqli_skip(names_len, io);
            if (t.error == E_PROTOCOL)
                malformed(s);
            else
                desc_record(t.error, s);
            return;
        }
        const int32_t tbsize = buffer_size(t.blob_buffer, t.row);
        const bool xlat = sqli_xlat_get()->on != 0;
        auto *tbuf = static_cast<char *>(crtv_zalloc(static_cast<size_t>(tbsize)));
        void *strtab = crtv_malloc(static_cast<size_t>(names_len));
        void *apiname = xlat ? crtv_malloc(static_cast<size_t>(names_len)) : nullptr;
        if (tbuf == nullptr || strtab == nullptr || (xlat && apiname == nullptr)) {
            crtv_free_if(tbuf);
            crtv_free_if(strtab);
            crtv_free_if(apiname);
            sqli_coldesc_free(fields, n, extended);
            sqli_skip(names_len, io);
            desc_record(E_NOMEM, s);
            return;
        }
        cursor->_SQCfields = fields;
        cursor->_SQCnfields = static_cast<int16_t>(n);
        cursor->_SQCtsize = static_cast<int16_t>(t.row);
        cursor->_SQCstrtab = strtab;
        cursor->_SQCapiname = apiname;
        crtv_free_if(cursor->_SQCtbuf);
        cursor->_SQCtbuf = tbuf;
        cursor->_SQCtuple = tbuf;
        cursor->_SQCtbsize = tbsize;
        if (take_names(cursor, names_len, io, s) != 0) {
            drop_columns(cursor, extended);
            cursor->_SQCtbsize = 0;
            return;
        }
    } else {
        // Nothing to describe: no buffers, and the names that may come are not kept.
        sqli_skip(names_len, io);
        cursor->_SQCtsize = static_cast<int16_t>(row_size);
    }

    int32_t varsize = t.variable;
    if ((cursor->_SQCflags & varsize_select) != 0)
        varsize += old_varsize;
    cursor->_SQCcl_num = static_cast<int16_t>(std::min<int32_t>(varsize, INT16_MAX));
    const int32_t tsize = cursor->_SQCtsize;
    if (type == T_INSERT) {
        const int32_t slots = tsize < 1 || t.variable != 0 ? 0 : cursor->_SQCtbsize / tsize;
        cursor->_SQCtcount = static_cast<int16_t>(std::min<int32_t>(slots, INT16_MAX));
    } else if (type == T_SELECT) {
        if (sqli_row_marks *m = sqli_curs_entry(cursor); m != nullptr)
            sqli_desc_rowmarks(m, cursor->_SQCtbsize, tsize, s);
        else
            s->flags |= SQLI_FLAG_NOBITMAP;
    }
}

int32_t sqli_fet_buf_size()
{
    const char *v = vlm_getenv("FET_BUF_SIZE");
    if (v == nullptr)
        return 0;
    const long n = std::strtol(v, nullptr, 10);
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(n) & 0xFFFF));
}
