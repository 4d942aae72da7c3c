// Fast-path routine calls: a lookup by signature text and an execution by handle, each one
// request batch and its reply on the thread's current connection.
#include "sqlrt/sqli_fastpath.h"

#include "core/lvx_convert.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "genlib/host_services.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_bind.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/wire/sqli_io.h"
#include "vlmbytes.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqltypes.h"

#include <algorithm>
#include <climits>
#include <cstring>

using namespace vlm_sql;

namespace {

enum : int32_t {
    E_NOCONN = -1803,
    E_NOMEM = -406,
    E_TOOLONG = -460,
    E_COUNT = -254,
    E_NODATA = -402,
    E_PROTOCOL = -408,
    E_COLLTYPE = -1818
};

constexpr size_t entry_short = 7;    // null flag, tid, xid
constexpr size_t entry_long = 15;    // and length, precision, scale

void fp_record(int32_t code, sqlitcb *s) { _iqseterr_tcb(code, s->back); }

// A reply the stream cannot stay in step with: -408 unless an error is recorded already,
// and the connection goes.
int32_t protocol_drop(sqlitcb *s)
{
    if (sqli_sqlcode(s) >= 0)
        fp_record(E_PROTOCOL, s);
    sqli_conn_drop(s);
    return -1;
}

// After a receive that failed the buffer block holds no receive buffer: the rest of the
// reply will not come, and reading on would only record the failure again for each field.
bool receive_failed(const sqli_iobuf *io) { return io->io_rbuf == nullptr && io->io_rcount <= 0; }

sqli_fp_context *context_of(const _vlm_cursor *cursor)
{
    return cursor != nullptr ? static_cast<sqli_fp_context *>(cursor->_SQCcls) : nullptr;
}

uint32_t conn_caps(const sqlitcb *s)
{
    const sqli_connection *c = sqli_cur_conn(s);
    return c != nullptr ? c->caps : 0;
}

zq_cv_handle *conv_handle(bool to_db)
{
    const lvx_context *ctx = lvx_env_current();
    if (ctx == nullptr || ctx->settings == nullptr)
        return nullptr;
    return static_cast<zq_cv_handle *>(to_db ? ctx->settings->cv_to_db : ctx->settings->cv_from_db);
}

int32_t locale_error(sqlitcb *s) { return s->back != nullptr ? get_lvxerrno_tcb(s->back) : E_NOMEM; }

// A conversion buffer owned for the length of one text.
struct fp_conv {
    lvx_growbuf buf{0, nullptr};
    fp_conv() = default;
    fp_conv(const fp_conv &) = delete;
    fp_conv &operator=(const fp_conv &) = delete;
    ~fp_conv() { crtv_free_if(buf.data); }
};

// An INT8 value holding a pointer-sized state word, and back.
void int8_of_word(const void *word, vlm_int8_t *v)
{
    const auto x = static_cast<int64_t>(reinterpret_cast<intptr_t>(word));
    const uint64_t mag = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
    v->data[0] = static_cast<uint32_t>(mag);
    v->data[1] = static_cast<uint32_t>(mag >> 32);
    v->sign = x < 0 ? INT8_SIGN_NEG : INT8_SIGN_POS;
}

void *word_of_int8(const vlm_int8_t *v)
{
    if (INT8_IS_NULL(v))
        return nullptr;
    const uint64_t mag = (static_cast<uint64_t>(v->data[1]) << 32) | v->data[0];
    const uint64_t bits = v->sign < 0 ? 0 - mag : mag;
    return reinterpret_cast<void *>(static_cast<intptr_t>(static_cast<int64_t>(bits)));
}

void free_entries(tq_fparam *fp)
{
    crtv_free_if(fp->retNull);
    crtv_free_if(fp->retType);
    crtv_free_if(fp->argNull);
    crtv_free_if(fp->argType);
    fp->retNull = fp->argNull = nullptr;
    fp->retType = fp->argType = nullptr;
}

// A count of entries, then the entries into freshly allocated arrays.  0, or -1 after a
// negative count (the connection dropped).
int32_t read_entries(sqli_iobuf *io, int16_t *count, tq_fp_typeinfo **types, unsigned char **nulls,
                     bool wide, sqlitcb *s)
{
    const int32_t n = sqli_getshort(io);
    if (n < 0)
        return protocol_drop(s);
    *count = static_cast<int16_t>(n);
    if (n == 0)
        return 0;
    const auto un = static_cast<size_t>(n);
    *nulls = static_cast<unsigned char *>(crtv_calloc(un, 1));
    *types = static_cast<tq_fp_typeinfo *>(crtv_calloc(un, sizeof(tq_fp_typeinfo)));
    if (*nulls == nullptr || *types == nullptr) {
        crtv_free_if(*nulls);
        crtv_free_if(*types);
        *nulls = nullptr;
        *types = nullptr;
        fp_record(E_NOMEM, s);
    }
    if (sqli_sqlcode(s) != 0 || *types == nullptr) {
        sqli_skip_exact(un * (wide ? entry_long : entry_short), io);
        return 0;
    }
    for (size_t i = 0; i < un && !receive_failed(io); ++i) {
        (*nulls)[i] = static_cast<unsigned char>(sqli_getchar(io));
        tq_fp_typeinfo &e = (*types)[i];
        e.tyid.tid = sqli_getshort(io);
        e.tyid.xid = sqli_getlong(io);
        if (wide) {
            e.length = sqli_getlong(io);
            e.precision = static_cast<int16_t>(sqli_getshort(io));
            e.scale = static_cast<int16_t>(sqli_getshort(io));
        }
    }
    return 0;
}

// How the data of a returned value travels, by its type code.
enum class data_kind { none, text, small, integer, dbl, flt, decimal, int8, collection, opaque, unknown };

data_kind kind_of(int32_t code)
{
    switch (code) {
    case SQLCHAR: case SQLVARCHAR: case SQLNCHAR: case SQLNVCHAR: case SQLLVARCHAR:
        return data_kind::text;
    case SQLSMALLINT: return data_kind::small;
    case SQLINT: case SQLSERIAL: case SQLDATE: return data_kind::integer;
    case SQLFLOAT: return data_kind::dbl;
    case SQLSMALLFLOAT: return data_kind::flt;
    case SQLDECIMAL: case SQLMONEY: case SQLDATETIME: case SQLINTERVAL: return data_kind::decimal;
    case SQLINT8: case SQLSERIAL8: return data_kind::int8;
    case SQLSET: case SQLMULTISET: case SQLLIST: case SQLROW: case SQLCOLLECTION:
        return data_kind::collection;
    case SQLUDTVAR: case SQLUDTFIXED: case SQLBOOL: return data_kind::opaque;
    default: return data_kind::unknown;
    }
}

bool text_like(int32_t code) { return kind_of(code) == data_kind::text; }

// Whether the item's data is a vlm_Varlena record: the var-binary and lvarchar-pointer host
// types, and the UDTVAR host type.  A buffer the runtime gives such an item is a record,
// whatever the value's type.
bool varlena_host(const sqlvar_struct *item, int32_t host)
{
    const int32_t c = item->sqltype & 0xFF;
    return c == CVARBINARYTYPE || c == CLVARCHARPTRTYPE || host == SQLUDTVAR;
}
bool collection_code(int32_t code) { return code >= SQLSET && code <= SQLCOLLECTION; }

// n padded bytes of data into a buffer of head + n bytes (the data after the head) that
// grows as the bytes arrive, so that a length announced by the peer takes no memory before
// its bytes come.  Null when memory runs out (the rest skipped, -406 recorded) or a receive
// fails (its error recorded); the caller owns the buffer.
char *read_data(sqli_iobuf *io, size_t n, size_t head, sqlitcb *s)
{
    constexpr size_t step = 64 * 1024;
    size_t cap = head + std::min(n, step);
    auto *buf = static_cast<char *>(crtv_malloc(cap > 0 ? cap : 1));
    if (buf == nullptr) {
        sqli_skip_exact(n + (n & 1), io);
        fp_record(E_NOMEM, s);
        return nullptr;
    }
    size_t got = 0;
    while (got < n) {
        const size_t piece = std::min(n - got, step);
        if (head + got + piece > cap) {
            const size_t want = std::min(n + head, 2 * cap);
            auto *grown = static_cast<char *>(crtv_realloc(buf, want));
            if (grown == nullptr) {
                crtv_free(buf);
                sqli_skip_exact(n - got + (n & 1), io);
                fp_record(E_NOMEM, s);
                return nullptr;
            }
            buf = grown;
            cap = want;
        }
        sqli_read(buf + head + got, piece, io);
        got += piece;
        if (receive_failed(io)) {
            crtv_free(buf);
            return nullptr;
        }
    }
    sqli_skip_exact(n & 1, io);
    return buf;
}

// Reads a 4-byte length that must not be negative: false after dropping the connection.
bool read_length(sqli_iobuf *io, int64_t *n, sqlitcb *s)
{
    *n = sqli_getlong(io);
    if (*n >= 0)
        return true;
    protocol_drop(s);
    return false;
}

// The data of a value read and discarded.  0, or -1 (dropped).
int32_t skip_data(data_kind kind, sqli_iobuf *io, sqlitcb *s)
{
    int64_t n = 0;
    switch (kind) {
    case data_kind::text:
        sqli_skip(sqli_getushort(io), io);
        return 0;
    case data_kind::small: sqli_skip_exact(SQLI_SHORT_SIZE, io); return 0;
    case data_kind::integer: sqli_skip_exact(SQLI_LONG_SIZE, io); return 0;
    case data_kind::dbl: sqli_skip_exact(SQLI_DOUBLE_SIZE, io); return 0;
    case data_kind::flt: sqli_skip_exact(SQLI_FLOAT_SIZE, io); return 0;
    case data_kind::decimal: {
        dec_t d{};
        sqli_getdecimal(&d, io);
        return 0;
    }
    case data_kind::int8: sqli_skip_exact(SQLI_INT8_SIZE, io); return 0;
    case data_kind::collection:
        sqli_skipshorts(1, io);
        [[fallthrough]];
    case data_kind::opaque:
        if (!read_length(io, &n, s))
            return -1;
        sqli_skip(n, io);
        return 0;
    case data_kind::none:
    case data_kind::unknown:
        return 0;
    }
    return 0;
}

// The indicator of a value into the item: its indicator pointer and its indicator host
// variable.
void put_indicator(sqlvar_struct *item, int32_t ind)
{
    if (item->sqlind != nullptr)
        *item->sqlind = static_cast<int16_t>(ind);
    if (item->sqlidata != nullptr)
        _sqindhost(ind, item->sqlitype, item->sqlidata, item->sqlilen);
}

// A NULL into the item, with held the error its data buffer already holds.
void store_null(sqlvar_struct *item, int32_t host, int32_t held, sqlitcb *s)
{
    if (held == 0 && item->sqldata == nullptr) {
        const size_t size = varlena_host(item, host) ? sizeof(vlm_Varlena) : 1;
        item->sqldata = static_cast<char *>(crtv_zalloc(size));
        if (item->sqldata == nullptr) {
            fp_record(E_NOMEM, s);
            return;
        }
    }
    if (item->sqldata != nullptr)
        rsetnull(item->sqltype, item->sqldata);
    put_indicator(item, -1);
}

// A collection or row image into the item's collection.  0, or -1 (dropped).
int32_t store_collection(sqlvar_struct *item, int32_t host, int32_t held, sqli_iobuf *io, sqlitcb *s)
{
    sqli_skipshorts(1, io);
    int64_t n = 0;
    if (!read_length(io, &n, s))
        return -1;
    if (!collection_code(host)) {
        sqli_skip(n, io);
        fp_record(E_COLLTYPE, s);
        return 0;
    }
    if (held != 0) {
        sqli_skip(n, io);
        fp_record(held, s);
        return 0;
    }
    // The n bytes are the image with its own length word, which must lie inside them.
    char *image = read_data(io, static_cast<size_t>(n), 0, s);
    if (image == nullptr)
        return 0;
    auto *c = reinterpret_cast<vlm_collection_t *>(item->sqldata);
    const int32_t wide = (conn_caps(s) & SQLI_CAP_LONGID) != 0 ? 1 : 0;
    const int64_t inner = n >= 4 ? static_cast<int64_t>(static_cast<uint32_t>(ldlong(image))) : -1;
    const int32_t rc = inner >= 0 && inner + 4 <= n ? ldcollection(image, c, 1, wide, 1, nullptr) : -9986;
    crtv_free(image);
    if (rc != 0) {
        // An image that does not read is a malformed reply; the value is untouched.
        fp_record(rc == E_NOMEM ? E_NOMEM : E_PROTOCOL, s);
        return 0;
    }
    if (c->cl_typeinfo != nullptr && sqli_cl_typematch(c->cl_typeinfo, c->cl_svr_typeinfo) != 0) {
        fp_record(E_COLLTYPE, s);
        return 0;
    }
    if ((c->cl_flags & COLL_ISNULL) == 0)
        put_indicator(item, 0);
    return 0;
}

} // namespace

int32_t _sqs_getroutine(const char *signature, int32_t want_description, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    const char *text = signature != nullptr ? signature : "";
    const size_t n = std::strlen(text);
    const char *out = text;
    size_t outlen = n;
    fp_conv conv;
    const sqli_xlat *x = sqli_xlat_get();
    if (n > static_cast<size_t>(INT32_MAX)) {
        fp_record(E_TOOLONG, s);
        return E_TOOLONG;
    }
    if (n > 0 && x->on != 0) {
        if (x->out != nullptr) {
            if (sqli_scratch_reserve(n, s) != 0)
                return E_NOMEM;
            x->out(text, s->scratch, static_cast<int32_t>(n));
            out = s->scratch;
        }
    } else if (zq_cv_handle *cv = conv_handle(true); n > 0 && cv != nullptr) {
        const auto len = static_cast<int32_t>(n);
        const int32_t got = lvx_conv_tobuf(cv, text, &len, &conv.buf);
        if (got < 0) {
            const int32_t err = locale_error(s);
            fp_record(err, s);
            return err;
        }
        if (got > 0) {
            out = conv.buf.data;
            outlen = static_cast<size_t>(got);
        }
    }
    if (outlen > static_cast<size_t>(SQLI_TEXT_MAX)) {
        fp_record(E_TOOLONG, s);
        return E_TOOLONG;
    }
    sqli_putshort(SQ_GETROUTINE, io);
    sqli_putstring(out, outlen, io);
    sqli_putshort(want_description != 0 ? 1 : 0, io);
    return 0;
}

void _sqs_exfproutine(int32_t handle, int32_t nargs, int32_t with_fparam, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return;
    sqli_putshort(SQ_EXFPROUTINE, io);
    sqli_putlong(handle, io);
    sqli_putshort(nargs, io);
    sqli_putshort(with_fparam != 0 ? 1 : 0, io);
}

int32_t _sqs_fparam(const tq_fparam *fp, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    vlm_int8_t state{};
    int8_of_word(fp->funcState, &state);
    sqli_putshort(SQ_FPARAM, io);
    sqli_putint8(&state, io);
    sqli_putlong(fp->request, io);
    sqli_putchar(fp->isDone, io);
    return 0;
}

int32_t _sqg_getroutine(_vlm_cursor *cursor, sqlitcb *s)
{
    sqli_fp_context *ctx = context_of(cursor);
    if (ctx == nullptr)
        return _sqg_unexpected(s, SQ_GETROUTINE), -1;
    if (sqli_iobuf *io = sqli_cur_iobuf(s); io != nullptr) {
        ctx->handle = sqli_getlong(io);
        ctx->got_handle = 1;
    }
    return 0;
}

int32_t _sqg_fparam(_vlm_cursor *cursor, sqlitcb *s)
{
    sqli_fp_context *ctx = context_of(cursor);
    if (ctx == nullptr)
        return _sqg_unexpected(s, SQ_FPARAM), -1;
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return 0;
    // A record nobody attached still has its message read to the end.
    tq_fparam unattached{};
    tq_fparam *fp = ctx->fparam != nullptr ? ctx->fparam : &unattached;
    const bool lookup = ctx->mode == SQLI_FP_LOOKUP;
    if (lookup)
        fp->magic = TQ_FPARAM_MAGIC;
    vlm_int8_t v{};
    sqli_getint8(&v, io);
    fp->funcState = word_of_int8(&v);
    fp->request = sqli_getlong(io);
    fp->isDone = static_cast<unsigned char>(sqli_getchar(io));
    if (!lookup)
        return 0;
    free_entries(fp);
    fp->id = sqli_getlong(io);
    v = vlm_int8_t{};
    sqli_getint8(&v, io);
    fp->row = word_of_int8(&v);
    fp->colid = sqli_getlong(io);
    const bool wide = (conn_caps(s) & SQLI_CAP_FP_LONGENTRY) != 0;
    int32_t rc = read_entries(io, &fp->nrets, &fp->retType, &fp->retNull, wide, s);
    if (rc == 0)
        rc = read_entries(io, &fp->nargs, &fp->argType, &fp->argNull, wide, s);
    if (fp == &unattached)
        free_entries(fp);
    return rc;
}

int32_t _sqg_fproutine(_vlm_cursor *cursor, sqlitcb *s)
{
    sqli_fp_context *ctx = context_of(cursor);
    if (ctx == nullptr || ctx->mode != SQLI_FP_EXECUTE)
        return _sqg_unexpected(s, SQ_FPROUTINE), -1;
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return 0;
    const int32_t n = sqli_getshort(io);
    if (n < 0)
        return protocol_drop(s);
    // Values that have no items to go to are still read, so that the reply stays in step.
    const bool fits = n == cursor->_SQCnobind && (n == 0 || cursor->_SQCobind != nullptr);
    if (!fits)
        fp_record(E_COUNT, s);
    for (int32_t i = 0; i < n && !receive_failed(io); ++i) {
        const bool store = fits && sqli_sqlcode(s) == 0;
        if (_sqg_fpvalue(store ? &cursor->_SQCobind[i] : nullptr, store, s) != 0)
            return -1;
    }
    return 0;
}

int32_t _sqg_fpvalue(sqlvar_struct *item, bool store, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return 0;
    const int32_t word = sqli_getshort(io);
    if ((conn_caps(s) & SQLI_CAP_FP_TYPEHDR) != 0 && sqli_extended_type(word))
        sqli_skipshorts(2, io);
    const int32_t ind = sqli_getshort(io);
    const int32_t prec = sqli_getshort(io);
    const int32_t code = word & 0xFF;
    const data_kind kind = kind_of(code);
    // A value of a type without a data encoding cannot be stepped over.
    if (kind == data_kind::unknown && ind >= 0)
        return protocol_drop(s);
    if (!store || item == nullptr)
        return ind < 0 ? 0 : skip_data(kind, io, s);

    const int32_t host = rtosqltype(item->sqltype & 0xFF);
    int32_t held = 0;
    if (item->sqldata == nullptr && !(item->sqllen == 0 && (text_like(host) || host == SQLUDTVAR)))
        held = E_NODATA;
    if (ind < 0) {
        store_null(item, host, held, s);
        return 0;
    }
    if (kind == data_kind::collection) {
        return store_collection(item, host, held, io, s);
    }

    value v{};
    v.v_type = static_cast<int16_t>(word);
    v.v_ind = static_cast<int16_t>(ind);
    v.v_prec = static_cast<int16_t>(prec);
    char *temp = nullptr;   // the bytes read, released at the end
    fp_conv conv;
    int64_t n = 0;
    switch (kind) {
    case data_kind::text: {
        n = sqli_getushort(io);
        temp = static_cast<char *>(crtv_malloc(static_cast<size_t>(n) + 1));
        if (temp == nullptr) {
            sqli_skip(n, io);
            fp_record(E_NOMEM, s);
            return 0;
        }
        sqli_getbytes(temp, static_cast<size_t>(n), io);
        temp[n] = '\0';
        const char *p = temp;
        int32_t len = static_cast<int32_t>(n);
        zq_cv_handle *cv = sqli_xlat_get()->on == 0 ? conv_handle(false) : nullptr;
        if (len > 0 && cv != nullptr) {
            const int32_t got = lvx_conv_tobuf(cv, temp, &len, &conv.buf);
            if (got < 0) {
                crtv_free(temp);
                fp_record(locale_error(s), s);
                return 0;
            }
            if (got > 0) {
                crtv_free(temp);
                temp = nullptr;
                conv.buf.data[got] = '\0';
                p = conv.buf.data;
                len = got;
            }
        }
        v.v_val.vchar.vcp = const_cast<char *>(p);
        v.v_val.vchar.vlen = len;
        break;
    }
    case data_kind::opaque:
        if (!read_length(io, &n, s))
            return -1;
        temp = read_data(io, static_cast<size_t>(n), 0, s);
        if (temp == nullptr)
            return 0;
        v.v_val.vchar.vcp = temp;
        v.v_val.vchar.vlen = static_cast<int32_t>(n);
        break;
    case data_kind::small: v.v_val.vint = sqli_getshort(io); break;
    case data_kind::integer: v.v_val.vlng = sqli_getlong(io); break;
    case data_kind::dbl: v.v_val.vdub = sqli_getdouble(io); break;
    case data_kind::flt: v.v_val.vflo = static_cast<float>(sqli_getfloat(io)); break;
    case data_kind::decimal: sqli_getdecimal(&v.v_val.vdecstruct.vdec, io); break;
    case data_kind::int8: sqli_getint8(&v.v_val.vint8, io); break;
    case data_kind::none:
    case data_kind::unknown:
    case data_kind::collection:
        break;
    }

    int32_t received = code;
    if (held == 0 && received == SQLUDTVAR && (host == SQLLVARCHAR || host == SQLUDTFIXED)) {
        received = host;
        v.v_type = static_cast<int16_t>((v.v_type & ~0xFF) | host);
    }
    const bool precision_word = kind == data_kind::decimal;
    if (held == 0 && item->sqllen == 0) {
        if (item->sqldata == nullptr) {
            int32_t width = 0;
            if (precision_word)
                width = prec;
            else if (kind == data_kind::text)
                width = v.v_val.vchar.vlen + 1;
            else if (received == SQLUDTVAR)
                width = v.v_val.vchar.vlen;
            const int32_t size = rtypwidth(v.v_type, width);
            if (size > 0) {
                // The record goes to an item whose data is one; a text host gets the text
                // buffer its length counts, whatever the value's type.
                if (varlena_host(item, host)) {
                    auto *vl = static_cast<vlm_Varlena *>(crtv_zalloc(sizeof(vlm_Varlena)));
                    if (vl != nullptr) {
                        vl->vl_flags = VL_REALLOC;
                        vl->vl_len = size;
                    }
                    item->sqldata = reinterpret_cast<char *>(vl);
                } else {
                    item->sqldata = static_cast<char *>(crtv_malloc(static_cast<size_t>(size)));
                }
                if (item->sqldata == nullptr)
                    held = E_NOMEM;
                else
                    item->sqllen = size;
            }
        } else if (text_like(host)) {
            // A text buffer given without its length: nothing says how much it holds.
            held = E_NODATA;
        } else if (precision_word) {
            item->sqllen = prec;
        }
    }
    // Nothing to store into: a buffer the value's width could not size.
    if (held == 0 && item->sqldata == nullptr)
        held = E_NODATA;
    if (held == 0) {
        if (kind == data_kind::text && v.v_val.vchar.vlen == 0 && text_like(host)) {
            item->sqldata[0] = '\0';
            item->sqllen = 1;
            put_indicator(item, 0);
        } else {
            int16_t outind = 0;
            const int32_t rc = rvalcvar(&v, item->sqldata, item->sqltype & 0xFF, item->sqllen, &outind);
            if (rc != 0)
                held = rc;
            put_indicator(item, outind);
        }
    }
    if (held != 0)
        fp_record(held, s);
    crtv_free_if(temp);
    return 0;
}

namespace {

// The start of both calls: the thread's block, the sqlca cleared, a current connection and
// a reply context; null, with what the call returns in *rc, when one of them is missing.
sqli_fp_context *fp_begin(sqlitcb *t, sqlitcb *&s, int32_t *rc)
{
    s = t != nullptr ? t : rt_check_sqli();
    if (s == nullptr) {
        *rc = -1;
        return nullptr;
    }
    if (const int32_t cleared = _sqclrca(s); cleared != 0) {
        *rc = sqli_sqlcode(s) != 0 ? sqli_sqlcode(s) : cleared;
        return nullptr;
    }
    if (sqli_cur_conn(s) == nullptr) {
        fp_record(E_NOCONN, s);
        *rc = sqli_sqlcode(s);
        return nullptr;
    }
    auto *ctx = static_cast<sqli_fp_context *>(crtv_zalloc(sizeof(sqli_fp_context)));
    if (ctx == nullptr) {
        fp_record(E_NOMEM, s);
        *rc = sqli_sqlcode(s);
    }
    return ctx;
}

} // namespace

extern "C" {

VLM_API int32_t _sqgetroutine(const char *signature, tq_fparam *fparam, int32_t *handle, sqlitcb *t)
{
    sqlitcb *s = nullptr;
    int32_t rc = 0;
    sqli_fp_context *ctx = fp_begin(t, s, &rc);
    if (ctx == nullptr)
        return rc;
    _vlm_cursor scratch{};
    // The description goes into a record of our own, copied out only when all went well.
    tq_fparam described{};
    ctx->mode = SQLI_FP_LOOKUP;
    ctx->fparam = fparam != nullptr ? &described : nullptr;
    scratch._SQCcls = ctx;
    const int32_t werr = _sqs_getroutine(signature, fparam != nullptr ? 1 : 0, s);
    sqli_roundtrip(&scratch, 0, s);
    if (werr != 0 && werr != -1 && sqli_sqlcode(s) == 0)
        fp_record(werr, s);
    // A reply without the handle, or without the description that was asked for, answers
    // some other request.
    if (sqli_sqlcode(s) == 0 && (ctx->got_handle == 0 || (fparam != nullptr && described.magic != TQ_FPARAM_MAGIC)))
        fp_record(E_PROTOCOL, s);
    if (sqli_sqlcode(s) == 0) {
        if (handle != nullptr)
            *handle = ctx->handle;
        if (fparam != nullptr)
            *fparam = described;
    } else {
        free_entries(&described);
    }
    scratch._SQCcls = nullptr;
    crtv_free(ctx);
    sqli_desc_block_free(&scratch);
    return sqli_sqlcode(s);
}

VLM_API int32_t _sqfastpath(int32_t handle, sqlda *in, sqlda *out, tq_fparam *fparam, sqlitcb *t)
{
    sqlitcb *s = nullptr;
    int32_t rc = 0;
    sqli_fp_context *ctx = fp_begin(t, s, &rc);
    if (ctx == nullptr)
        return rc;
    _vlm_cursor scratch{};
    // A missing descriptor counts as one without items.
    const int16_t nin = in != nullptr && in->sqlvar != nullptr ? in->sqld : 0;
    scratch._SQCnibind = nin;
    scratch._SQCibind = in != nullptr ? in->sqlvar : nullptr;
    scratch._SQCnobind = out != nullptr ? out->sqld : 0;
    scratch._SQCobind = out != nullptr ? out->sqlvar : nullptr;
    ctx->mode = SQLI_FP_EXECUTE;
    ctx->fparam = fparam;
    scratch._SQCcls = ctx;
    _sqs_exfproutine(handle, nin, fparam != nullptr ? 1 : 0, s);
    int32_t err = 0;
    if (nin > 0)
        err = _sqs_bind(SQ_BIND, nin, in->sqlvar, nullptr, s);
    if (err == 0 && fparam != nullptr)
        err = _sqs_fparam(fparam, s);
    sqli_roundtrip(&scratch, 0, s);
    if (err < -1)
        fp_record(err, s);
    scratch._SQCcls = nullptr;
    crtv_free(ctx);
    sqli_desc_block_free(&scratch);
    return sqli_sqlcode(s);
}

} // extern "C"
