// Bind values from host-variable descriptors and from value records, and the SQ_BIND and
// SQ_PUEXECUTE writers.  A list is checked whole before its message is begun: a value that
// cannot be sent (a text too long for its length field, a host long beyond 4 bytes, a float
// that is not finite or, sent as DECIMAL, beyond the DECIMAL's range, a value without data)
// leaves the send buffer as it was.  A list of the common host types that fits the send
// buffer's room is checked and laid down past the send cursor in one pass, and the cursor
// moves over it only once every value has passed.
#include "sqlrt/sqli_bind.h"
#include "sqlrt/sqli_bind_text.h"

#include "core/layer_services.h"
#include "core/tcb.h"
#include "genlib/decimal_internal.h"
#include "genlib/packed_forms.h"
#include "genlib/value_types.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqltypes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

using namespace vlm_sql;

constexpr int32_t cobol_first = 200;
constexpr int32_t cannot_send = -415;   // a type without a wire form
constexpr int16_t locator_server_flag = 16;
constexpr int32_t plans_on_stack = 32;

int32_t bind_failed(int32_t code, sqlitcb *s)
{
    _iqseterr_tcb(code, s->back);
    return s->sqlcode != nullptr && *s->sqlcode != 0 ? *s->sqlcode : code;
}

bool object_relational(const sqlitcb *s)
{
    const sqli_connection *c = sqli_cur_conn(s);
    return c != nullptr && (c->caps & SQLI_CAP_KWS) != 0;
}

bool floats_as_decimal(const sqlitcb *s)
{
    const sqli_connection *c = sqli_cur_conn(s);
    return c != nullptr && c->warn4 != 0;
}

// What a list's values need to know of the connection and the thread, read once per list.
struct bind_env {
    bool objrel;       // the server takes owner and type names of extended types
    bool fltdec;       // floats go as DECIMAL
    bool plain_var;    // texts of descriptor items go as they stand (no translation, no conversion)
    bool plain_val;    // and texts of value records
};

bind_env bind_env_of(const sqlitcb *s)
{
    const bind_text_route texts = bind_text_plain();
    return {object_relational(s), floats_as_decimal(s), texts.descriptors, texts.records};
}

template <typename T> T load(const void *p)
{
    T x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// The C host code the data of a descriptor item is held in: SQL codes by their C form, an
// LVARCHAR of length 0 as the vlm_Varlena it then is.
int32_t host_code(int32_t code, int32_t len)
{
    // rtoctype changes only SQL codes (0..50) and CINTTYPE, which stays here.
    const int32_t hc = code == CINTTYPE || code > 50 ? code : rtoctype(code);
    return hc == CLVARCHARTYPE && len == 0 ? CLVARCHARPTRTYPE : hc;
}

bool is_char_host(int32_t hc)
{
    return hc == CCHARTYPE || hc == CFIXCHARTYPE || hc == CSTRINGTYPE || hc == CVARCHARTYPE ||
           hc == CLVARCHARTYPE || hc == CLVARCHARPTRTYPE;
}

// The item's indicator: its 16-bit one, or its indicator variable read into scratch.
int16_t *item_indicator(const sqlvar_struct *item, int16_t *scratch, sqlitcb *s)
{
    if (item->sqlind != nullptr)
        return item->sqlind;
    if (item->sqlidata == nullptr)
        return nullptr;
    *scratch = 0;
    _sqhostind_tcb(item->sqlitype, item->sqlidata, item->sqlilen, scratch, s->back);
    return scratch;
}

bool item_is_null(int32_t code, int32_t hc, const void *data, const int16_t *ind)
{
    if (ind != nullptr && *ind < 0)
        return true;
    if (data == nullptr || (ind != nullptr && (*ind > 0 || is_char_host(hc))))
        return false;
    return risnull(hc == CLVARCHARPTRTYPE ? CLVARCHARPTRTYPE : code, data) != 0;
}

struct text_ref {
    const char *p;
    int32_t n;
};

int32_t bounded_len(const char *p, int32_t bound)
{
    if (p == nullptr)
        return 0;
    return static_cast<int32_t>(bound > 0 ? strnlen(p, static_cast<size_t>(bound)) : std::strlen(p));
}

// The text of a character host variable, measured within its declared length.
text_ref host_text(const sqlvar_struct *item, int32_t hc)
{
    const char *p = item->sqldata;
    switch (hc) {
    case CFIXCHARTYPE:
        return {p, item->sqllen > 0 ? item->sqllen : 0};
    case CLVARCHARPTRTYPE: {
        const auto *vl = reinterpret_cast<const vlm_Varlena *>(p);
        const int32_t bound = vl->vl_len > 0 ? vl->vl_len : vl->vl_olen;
        return {vl->vl_dat, bounded_len(vl->vl_dat, bound)};
    }
    default:
        return {p, bounded_len(p, item->sqllen)};
    }
}

bool finite_host_float(int32_t hc, const void *data)
{
    const double d = hc == CFLOATTYPE ? static_cast<double>(load<float>(data)) : load<double>(data);
    return std::isfinite(d);   // as rdblfinite decides it
}

// The DECIMAL a float goes as while floats travel as DECIMAL: 0, or the conversion's error.
// A finite double can lie beyond the DECIMAL's exponent range (-1200, -1201), and what the
// conversion leaves then is no value to send, so the checks refuse it with that error.
int32_t float_as_decimal(bool single, double x, dec_t *d)
{
    return single ? deccvflt(x, d) : deccvdbl(x, d);
}

int32_t host_float_as_decimal(int32_t hc, const void *data, dec_t *d)
{
    return hc == CFLOATTYPE ? float_as_decimal(true, static_cast<double>(load<float>(data)), d)
                            : float_as_decimal(false, load<double>(data), d);
}

// A value record's FLOAT or SMALLFLOAT.
int32_t record_float_as_decimal(const value *v, dec_t *d)
{
    return (static_cast<uint16_t>(v->v_type) & 0xFF) == SQLSMALLFLOAT
               ? float_as_decimal(true, static_cast<double>(v->v_val.vflo), d)
               : float_as_decimal(false, v->v_val.vdub, d);
}

// How the writer may put a descriptor item's value down in one piece, with one check of the
// send buffer's room for it: the common host types whose wire form is a direct copy of the
// host bytes.  `none`: field by field through the general writer.
enum class fast_op : uint8_t {
    none, null, smallint, integer, longint, date, dbl, flt, decimal, text
};

// What the writer needs of a descriptor item, worked out once by the check.
struct var_plan {
    int32_t sql;       // the SQL type its data goes as
    int32_t hc;        // the C host code its data is held in
    int16_t word;      // the type word
    bool null;
    bool pending;      // a locator or file name whose data follows the message
    text_ref text;     // a character item's text, measured once (not for NULL)
    fast_op op;        // set by every plan
    int32_t size;      // with an op: the bytes of the whole value on the wire
};

// Zeroed elements from the runtime's allocator (which the program may have replaced, and
// which runs out where it runs out), freed on every way out of a bind.
template <typename T> struct crt_array {
    static_assert(std::is_trivially_copyable_v<T>);
    T *p = nullptr;
    crt_array() = default;
    crt_array(const crt_array &) = delete;
    crt_array &operator=(const crt_array &) = delete;
    ~crt_array() { crtv_free_if(p); }
    bool make(int32_t n)
    {
        p = static_cast<T *>(crtv_zalloc(sizeof(T) * static_cast<size_t>(n)));
        return p != nullptr;
    }
    T &operator[](int32_t i) const { return p[i]; }
};

// Whether the value of a descriptor item can be sent, and its plan; 0 or the error (not
// recorded).
int32_t plan_var(const sqlvar_struct *item, int32_t type, const int16_t *ind, const bind_env &env,
                 sqlitcb *s, var_plan *plan)
{
    plan->op = fast_op::none;
    const int32_t code = static_cast<uint16_t>(type) & 0xFF;
    if (code >= cobol_first)
        return bind_err::host_type;
    int16_t word = 0;
    const int32_t sql = sqli_bind_wiretype(type, item->sqldata, &word, 0, item->sqlxid, s);
    if (sql < 0)
        return cannot_send;
    if (item->sqldata == nullptr && !(ind != nullptr && *ind < 0))
        return bind_err::no_value;
    if (env.objrel && sqli_extended_type(word) &&
        (bind_text_wirelen(item->sqlownername, item->sqlownerlen, true, s) > SQLI_COUNT_MAX ||
         bind_text_wirelen(item->sqltypename, item->sqltypelen, true, s) > SQLI_COUNT_MAX))
        return bind_err::too_long;
    const int32_t hc = host_code(code, item->sqllen);
    plan->sql = sql;
    plan->hc = hc;
    plan->word = word;
    plan->null = item_is_null(code, hc, item->sqldata, ind);
    plan->pending = (hc == CFILETYPE || hc == CLOCTYPE) && item->sqldata != nullptr &&
                    !(ind != nullptr && *ind < 0) && risnull(hc, item->sqldata) == 0;
    plan->text = {nullptr, 0};
    if (plan->null)
        return 0;
    switch (sql) {
    case SQLVARCHAR: case SQLNVCHAR: {
        const text_ref t = host_text(item, hc);
        plan->text = t;
        const int32_t wire = env.plain_var ? (t.p != nullptr && t.n > 0 ? t.n : 0)
                                           : bind_text_wirelen(t.p, t.n, true, s);
        return wire > SQLI_COUNT_MAX ? bind_err::too_long : 0;
    }
    case SQLCHAR: case SQLNCHAR: case SQLLVARCHAR:
        plan->text = host_text(item, hc);
        return 0;
    case SQLINT: case SQLSERIAL:
        if (hc == CLONGTYPE) {
            const long l = load<long>(item->sqldata);
            if (l < INT32_MIN || l > INT32_MAX)
                return bind_err::integer;
        }
        return 0;
    case SQLFLOAT: case SQLSMALLFLOAT: case SQLDECIMAL:
        if (hc != CFLOATTYPE && hc != CDOUBLETYPE)
            return 0;
        if (!finite_host_float(hc, item->sqldata))
            return hc == CFLOATTYPE ? bind_err::smallfloat : bind_err::flt;
        if (sql == SQLDECIMAL) {
            dec_t d{};
            return host_float_as_decimal(hc, item->sqldata, &d);
        }
        return 0;
    case SQLSMALLINT: case SQLDATE: case SQLMONEY:
    case SQLDATETIME: case SQLINTERVAL: case SQLBYTES: case SQLTEXT: case SQLINT8:
    case SQLSERIAL8: case SQLUDTVAR: case SQLUDTFIXED: case SQLBOOL:
        return 0;
    case SQLSET: case SQLMULTISET: case SQLLIST: case SQLROW: case SQLCOLLECTION:
        return sqli_cl_presend(reinterpret_cast<vlm_collection_t *>(item->sqldata));
    default:
        return cannot_send;
    }
}

// The bytes before a value's data: its type word, indicator and precision word.
constexpr int32_t value_head = 3 * SQLI_SHORT_SIZE;

// A counted text or DECIMAL field of n bytes: its length, the bytes and a pad after an odd n.
constexpr int32_t counted_field(int32_t n) { return SQLI_SHORT_SIZE + n + (n & 1); }

// The plan of an item of one of the common host types (no flag bits, no indicator
// variable), made without the general check's lookups, for a value that goes as plan_var
// would have it go: false, the op none, for every other item and for a value the general
// check refuses or sends another way (a long outside 32 bits, a float that is not finite, a
// DECIMAL digit count out of range, a text that needs converting or cutting), which then
// takes that check.  The general list checks find nothing in an item planned here.
[[gnu::always_inline]] inline bool plan_fast(const sqlvar_struct *item, const bind_env &env,
                                             var_plan *plan)
{
    plan->op = fast_op::none;
    const auto type = static_cast<uint16_t>(item->sqltype);
    const char *data = item->sqldata;
    const int16_t *ind = item->sqlind;
    if (type < CCHARTYPE || type > CVARCHARTYPE || data == nullptr ||
        (ind == nullptr && item->sqlidata != nullptr))
        return false;
    // NULL by the indicator; else, without an indicator saying otherwise, by the value's
    // own NULL form (a text never, once an indicator is given).
    const bool null_ind = ind != nullptr && *ind < 0;
    const bool by_value = ind == nullptr || *ind == 0;
    bool null = null_ind;
    int32_t sql = 0;
    fast_op op = fast_op::none;
    int32_t data_size = 0;
    text_ref text{nullptr, 0};
    switch (type) {
    case CSHORTTYPE:
        sql = SQLSMALLINT;
        op = fast_op::smallint;
        data_size = SQLI_SHORT_SIZE;
        null = null || (by_value && load<short>(data) == -32768);
        break;
    case CINTTYPE:
        sql = SQLINT;
        op = fast_op::integer;
        data_size = SQLI_LONG_SIZE;
        null = null || (by_value && load<int>(data) == INT32_MIN);
        break;
    case CLONGTYPE: {
        const long l = load<long>(data);
        if (l < INT32_MIN || l > INT32_MAX)
            return false;
        sql = SQLINT;
        op = fast_op::longint;
        data_size = SQLI_LONG_SIZE;
        null = null || (by_value && l == INT32_MIN);
        break;
    }
    case CDATETYPE:
        sql = SQLDATE;
        op = fast_op::date;
        data_size = SQLI_LONG_SIZE;
        null = null || (by_value && load<int32_t>(data) == INT32_MIN);
        break;
    case CDOUBLETYPE:
    case CFLOATTYPE:
        // The NULL form of a float is no finite number, so a finite one is not NULL.
        if (env.fltdec || !finite_host_float(type, data))
            return false;
        sql = type == CDOUBLETYPE ? SQLFLOAT : SQLSMALLFLOAT;
        op = type == CDOUBLETYPE ? fast_op::dbl : fast_op::flt;
        data_size = type == CDOUBLETYPE ? SQLI_DOUBLE_SIZE : SQLI_FLOAT_SIZE;
        break;
    case CDECIMALTYPE:
    case CMONEYTYPE: {
        const auto *d = reinterpret_cast<const dec_t *>(data);
        sql = type == CDECIMALTYPE ? SQLDECIMAL : SQLMONEY;
        op = fast_op::decimal;
        null = null || (by_value && d->dec_pos == DEC_POS_NULL);
        if (!null) {
            if (d->dec_ndgts < 0 || d->dec_ndgts > DECSIZE)
                return false;
            data_size = counted_field(d->dec_ndgts + 1);
        }
        break;
    }
    case CCHARTYPE:
    case CFIXCHARTYPE:
    case CSTRINGTYPE:
    case CVARCHARTYPE:
        if (!env.plain_var)
            return false;
        sql = type == CVARCHARTYPE ? SQLVARCHAR : SQLCHAR;
        op = fast_op::text;
        null = null || (ind == nullptr && data[0] == '\0');
        if (!null) {
            text = host_text(item, type);
            if (text.p == nullptr || text.n < 0)
                text.n = 0;
            if (text.n > SQLI_BIND_CHAR_MAX)
                return false;
            data_size = counted_field(text.n);
        }
        break;
    default:
        return false;
    }
    plan->sql = sql;
    plan->hc = type;
    plan->word = static_cast<int16_t>(sql);
    plan->null = null;
    plan->pending = false;
    plan->text = text;
    plan->op = null ? fast_op::null : op;
    plan->size = value_head + (null ? 0 : data_size);
    return true;
}

// The precision word of a DECIMAL as decprecscale gives it, directly for a value in normal
// form whose last digit is not zero (its digits are then the dec_view's as they stand).
inline int32_t fast_precscale(const dec_t *d)
{
    const int32_t c = d->dec_ndgts;
    const auto *dg = reinterpret_cast<const unsigned char *>(d->dec_dgts);
    if ((d->dec_pos != DEC_POS_POS && d->dec_pos != DEC_POS_NEG) || c < 1 || c > DECSIZE ||
        dg[0] == 0 || dg[c - 1] == 0)
        return decprecscale(d);
    const int32_t f = dg[c - 1] % 10 == 0 ? 1 : 0;
    const int32_t s = 2 * (c - d->dec_exp) - f;
    int32_t g = 2 * c - f - (dg[0] < 10 ? 1 : 0);
    if (s < 0)
        g -= s;
    return std::max(s, 0) + g * 256;
}

// An IEEE value's bits in the float format's byte order, as the general encoder lays them.
template <typename U> void put_ieee(U bits, int32_t fltmode, unsigned char *out)
{
    static_assert(sizeof(U) == 4 || sizeof(U) == 8);
    if ((fltmode == SQLI_FLT_BIG) == (std::endian::native == std::endian::little)) {
        if constexpr (sizeof(U) == 8)
            bits = __builtin_bswap64(bits);
        else
            bits = __builtin_bswap32(bits);
    }
    std::memcpy(out, &bits, sizeof bits);
}

// Writes a value planned with an op at o, which has room for plan.size bytes: the bytes the
// general writer puts down for it.  The end of the value.
[[gnu::always_inline]] inline unsigned char *put_fast(const var_plan &plan, const char *data,
                                                       int32_t fltmode, unsigned char *o)
{
    sqli_enc_short(plan.word, o);
    if (plan.op == fast_op::null) {
        sqli_enc_short(-1, o + SQLI_SHORT_SIZE);
        sqli_enc_short(0, o + 2 * SQLI_SHORT_SIZE);
        return o + value_head;
    }
    sqli_enc_short(0, o + SQLI_SHORT_SIZE);
    unsigned char *const prec = o + 2 * SQLI_SHORT_SIZE;
    unsigned char *const d = o + value_head;
    switch (plan.op) {
    case fast_op::smallint:
        sqli_enc_short(VALUE_PREC_SMALLINT, prec);
        sqli_enc_short(load<short>(data), d);
        break;
    case fast_op::integer:
        sqli_enc_short(VALUE_PREC_INT, prec);
        sqli_enc_long(load<int>(data), d);
        break;
    case fast_op::longint:
        sqli_enc_short(VALUE_PREC_INT, prec);
        sqli_enc_long(static_cast<int32_t>(load<long>(data)), d);
        break;
    case fast_op::date:
        sqli_enc_short(VALUE_PREC_INT, prec);
        sqli_enc_long(load<int32_t>(data), d);
        break;
    case fast_op::dbl:
        sqli_enc_short(0, prec);
        put_ieee(load<uint64_t>(data), fltmode, d);
        break;
    case fast_op::flt:
        // A finite float goes through its double and back unchanged.
        sqli_enc_short(0, prec);
        put_ieee(load<uint32_t>(data), fltmode, d);
        break;
    case fast_op::decimal: {
        const auto *dec = reinterpret_cast<const dec_t *>(data);
        sqli_enc_short(fast_precscale(dec), prec);
        // The digit count is in range, so the field is exactly the size planned.
        if (sqli_enc_decimal_plain(dec, d) == 0)
            sqli_enc_decimal(dec, d, static_cast<size_t>(plan.size - value_head));
        break;
    }
    case fast_op::text: {
        const auto n = static_cast<size_t>(plan.text.n);
        sqli_enc_short(0, prec);
        sqli_enc_short(static_cast<int32_t>(n), d);
        const auto *src = reinterpret_cast<const unsigned char *>(plan.text.p);
        if (n <= 16)
            sqli_copy_small(d + SQLI_SHORT_SIZE, src, n);
        else
            std::memcpy(d + SQLI_SHORT_SIZE, src, n);
        if ((n & 1) != 0)
            d[SQLI_SHORT_SIZE + n] = 0;
        break;
    }
    case fast_op::none:
    case fast_op::null:
        break;
    }
    return o + plan.size;
}

// The type word of a value record.
int32_t value_word(const value *v, int32_t fltdec)
{
    const auto t = static_cast<uint16_t>(v->v_type);
    int32_t code = t & 0xFF;
    if (code == CFILETYPE)
        code = SQLBYTES;   // a file-name value travels as the BYTE descriptor it stands for
    else if (code == SQLUDTFIXED && v->v_xid == 5)
        code = SQLBOOL;
    else if (fltdec != 0 && (code == SQLFLOAT || code == SQLSMALLFLOAT))
        code = SQLDECIMAL;
    return (t & 0xFF00) | code;
}

bool has_bytes(const value *v)
{
    return v->v_val.vchar.vcp != nullptr || v->v_val.vchar.vlen <= 0;
}

int32_t check_val(const value *v, int32_t fltdec, const bind_env &env, sqlitcb *s)
{
    if (v->v_ind < 0)
        return 0;
    const int32_t src = static_cast<uint16_t>(v->v_type) & 0xFF;
    const int32_t code = value_word(v, fltdec) & 0xFF;
    switch (code) {
    case SQLCHAR: case SQLNCHAR: case SQLUDTVAR: case SQLUDTFIXED: case SQLBOOL: case SQLLVARCHAR:
        return has_bytes(v) ? 0 : bind_err::no_value;
    case SQLVARCHAR: case SQLNVCHAR:
        if (!has_bytes(v))
            return bind_err::no_value;
        {
            const char *p = v->v_val.vchar.vcp;
            const int32_t n = v->v_val.vchar.vlen;
            const int32_t wire = env.plain_val ? (p != nullptr && n > 0 ? n : 0)
                                               : bind_text_wirelen(p, n, false, s);
            return wire > SQLI_COUNT_MAX ? bind_err::too_long : 0;
        }
    case SQLFLOAT: case SQLSMALLFLOAT: case SQLDECIMAL:
        if (src == SQLFLOAT && !std::isfinite(v->v_val.vdub))
            return bind_err::flt;
        if (src == SQLSMALLFLOAT && !std::isfinite(static_cast<double>(v->v_val.vflo)))
            return bind_err::smallfloat;
        if (code == SQLDECIMAL && (src == SQLFLOAT || src == SQLSMALLFLOAT)) {
            dec_t d{};
            return record_float_as_decimal(v, &d);
        }
        return 0;
    case SQLSMALLINT: case SQLINT: case SQLSERIAL: case SQLDATE: case SQLMONEY: case SQLDATETIME:
    case SQLINTERVAL: case SQLBYTES: case SQLTEXT: case SQLINT8: case SQLSERIAL8:
        return 0;
    case SQLSET: case SQLMULTISET: case SQLLIST: case SQLROW: case SQLCOLLECTION:
        return sqli_cl_presend(const_cast<vlm_collection_t *>(&v->v_val.vcollection));
    default:
        return cannot_send;
    }
}

// A DECIMAL whose digit count no value has goes as NULL.
void decimal_in_range(dec_t *d)
{
    if (d->dec_ndgts < 0 || d->dec_ndgts > DECSIZE)
        DEC_SET_NULL(d);
}

void put_blob_descriptor(const loc_t *loc, sqli_iobuf *io)
{
    tblob b{};
    if (loc != nullptr && (loc->loc_oflags & VLM_LOC_SERVER_FLAG) != 0)
        b.tb_flags = locator_server_flag;
    sqli_puttblob(&b, io);
}

// Bytes with a 4-byte length and a pad.
void put_long_bytes(const char *p, int32_t n, sqli_iobuf *io)
{
    if (p == nullptr || n < 0)
        n = 0;
    sqli_putlong(n, io);
    if (n > 0)
        sqli_putbytes(p, static_cast<size_t>(n), io);
}

// The request flag is held while the data goes out (and the errors met are recorded), so
// that flushes inside a long value tell the break callback, and no deferred request is
// drained into the middle of the message.
struct request_mark {
    sqlitcb *s;
    int16_t was;
    explicit request_mark(sqlitcb *t) : s(t), was(t->req_active) { s->req_active = 1; }
    request_mark(const request_mark &) = delete;
    request_mark &operator=(const request_mark &) = delete;
    ~request_mark() { s->req_active = was; }
};

// A text as bind_put_text writes it; when the list's texts go as they stand, without asking
// for the translation and conversion of each.
int32_t put_text(const char *text, int32_t len, bool longlen, bool cut, bool translate, bool plain,
                 sqlitcb *s, sqli_iobuf *io)
{
    if (!plain)
        return bind_put_text(text, len, longlen, cut, translate, s);
    const int32_t n = text == nullptr || len < 0 ? 0 : len;
    // A text with a 2-byte length that needs no cut goes straight to the buffer.
    if (!longlen && n <= SQLI_BIND_CHAR_MAX) {
        sqli_putstring(text, static_cast<size_t>(n), io);
        return 0;
    }
    return bind_put_wire(text, n, longlen, cut, s, io);
}

void write_var(sqlvar_struct *item, const var_plan &plan, const bind_env &env, sqlitcb *s,
               sqli_iobuf *io)
{
    const int32_t sql = plan.sql;
    const int32_t hc = plan.hc;
    sqli_putshort(plan.word, io);
    request_mark mark(s);
    int32_t err = 0;
    if (sqli_extended_type(plan.word) && env.objrel) {
        const int32_t e1 = bind_put_text(item->sqlownername, item->sqlownerlen, false, false, true, s);
        char *built = nullptr;
        const char *tname = item->sqltypename;
        int32_t tlen = item->sqltypelen;
        if ((tname == nullptr || tlen <= 0) && (sql >= SQLSET && sql <= SQLCOLLECTION) &&
            (hc == CCOLLECTIONTYPE || hc == CROWTYPE) && item->sqldata != nullptr) {
            built = sqli_cl_typename(reinterpret_cast<const vlm_collection_t *>(item->sqldata));
            tname = built;
            tlen = built != nullptr ? static_cast<int32_t>(std::strlen(built)) : 0;
        }
        const int32_t e2 = bind_put_text(tname, tlen, false, false, true, s);
        crtv_free_if(built);
        err = e1 != 0 ? e1 : e2;
    }
    if (plan.null) {
        sqli_putshort(-1, io);
        sqli_putshort(0, io);
        if (err != 0 && err != bind_err::nomem)
            _iqseterr_tcb(err, s->back);
        return;
    }
    sqli_putshort(0, io);
    char *data = item->sqldata;
    int32_t terr = 0;
    switch (sql) {
    case SQLCHAR: case SQLNCHAR: case SQLVARCHAR: case SQLNVCHAR:
        sqli_putshort(0, io);
        terr = put_text(plan.text.p, plan.text.n, false, sql == SQLCHAR || sql == SQLNCHAR, true,
                        env.plain_var, s, io);
        break;
    case SQLSMALLINT:
        sqli_putshort(VALUE_PREC_SMALLINT, io);
        sqli_putshort(load<short>(data), io);
        break;
    case SQLINT: case SQLSERIAL:
        sqli_putshort(VALUE_PREC_INT, io);
        sqli_putlong(hc == CLONGTYPE ? static_cast<int32_t>(load<long>(data)) : load<int>(data), io);
        break;
    case SQLDATE:
        sqli_putshort(VALUE_PREC_INT, io);
        sqli_putlong(load<int32_t>(data), io);
        break;
    case SQLFLOAT:
        sqli_putshort(0, io);
        sqli_putdouble(load<double>(data), io);
        break;
    case SQLSMALLFLOAT:
        sqli_putshort(0, io);
        sqli_putfloat(static_cast<double>(load<float>(data)), io);
        break;
    case SQLDECIMAL: case SQLMONEY: {
        if (hc == CDOUBLETYPE || hc == CFLOATTYPE) {
            // The check has refused a float the conversion fails on.
            dec_t d{};
            host_float_as_decimal(hc, data, &d);
            sqli_putshort(decprecscale(&d), io);
            sqli_putdecimal(&d, io);
            break;
        }
        auto *d = reinterpret_cast<dec_t *>(data);
        decimal_in_range(d);
        sqli_putshort(decprecscale(d), io);
        sqli_putdecimal(d, io);
        break;
    }
    case SQLDATETIME: {
        auto *dt = reinterpret_cast<dtime_t *>(data);
        decimal_in_range(&dt->dt_dec);
        sqli_putshort(dt->dt_qual, io);
        sqli_putdecimal(&dt->dt_dec, io);
        break;
    }
    case SQLINTERVAL: {
        auto *in = reinterpret_cast<intrvl_t *>(data);
        decimal_in_range(&in->in_dec);
        sqli_putshort(in->in_qual, io);
        sqli_putdecimal(&in->in_dec, io);
        break;
    }
    case SQLBYTES: case SQLTEXT:
        sqli_putshort(0, io);
        put_blob_descriptor(hc == CLOCTYPE ? reinterpret_cast<const loc_t *>(data) : nullptr, io);
        break;
    case SQLINT8: case SQLSERIAL8: {
        const auto x = load<vlm_int8_t>(data);
        sqli_putshort(VALUE_PREC_INT8, io);
        sqli_putint8(&x, io);
        break;
    }
    case SQLUDTVAR:
        sqli_putshort(0, io);
        sqli_put_varlena(reinterpret_cast<const vlm_Varlena *>(data), s);
        break;
    case SQLUDTFIXED:
        sqli_putshort(0, io);
        put_long_bytes(data, item->sqllen, io);
        break;
    case SQLLVARCHAR:
        sqli_putshort(0, io);
        terr = put_text(plan.text.p, plan.text.n, true, false, true, env.plain_var, s, io);
        break;
    case SQLBOOL:
        sqli_putshort(0, io);
        put_long_bytes(data, 1, io);
        break;
    case SQLSET: case SQLMULTISET: case SQLLIST: case SQLROW: case SQLCOLLECTION:
        sqli_putshort(0, io);
        sqli_putcollection(data, io);
        break;
    default:
        break;   // refused by the check
    }
    if (err == 0 || err == bind_err::nomem)
        err = terr;
    if (err != 0 && err != bind_err::nomem)
        _iqseterr_tcb(err, s->back);
}

void write_val(value *v, int32_t fltdec, const bind_env &env, sqlitcb *s, sqli_iobuf *io)
{
    const int32_t word = value_word(v, fltdec);
    const int32_t code = word & 0xFF;
    const int32_t src = static_cast<uint16_t>(v->v_type) & 0xFF;
    sqli_putshort(word, io);
    if (env.objrel && sqli_extended_type(word)) {
        sqli_putshort(0, io);
        sqli_putshort(0, io);
    }
    sqli_putshort(v->v_ind, io);
    // A float sent as DECIMAL announces the DECIMAL's own precision, as from a descriptor
    // (the check has refused a float the conversion fails on).
    dec_t fd{};
    int32_t prec = v->v_prec;
    if (v->v_ind >= 0 && code == SQLDECIMAL && (src == SQLFLOAT || src == SQLSMALLFLOAT)) {
        record_float_as_decimal(v, &fd);
        prec = decprecscale(&fd);
    }
    sqli_putshort(prec, io);
    if (v->v_ind < 0)
        return;
    request_mark mark(s);
    const _vchar &vc = v->v_val.vchar;
    int32_t err = 0;
    switch (code) {
    case SQLCHAR: case SQLNCHAR: case SQLVARCHAR: case SQLNVCHAR:
        err = put_text(vc.vcp, vc.vlen, false, code == SQLCHAR || code == SQLNCHAR, false, env.plain_val,
                       s, io);
        break;
    case SQLSMALLINT:
        sqli_putshort(v->v_val.vint, io);
        break;
    case SQLINT: case SQLSERIAL: case SQLDATE:
        sqli_putlong(v->v_val.vlng, io);
        break;
    case SQLFLOAT:
        sqli_putdouble(v->v_val.vdub, io);
        break;
    case SQLSMALLFLOAT:
        sqli_putfloat(static_cast<double>(v->v_val.vflo), io);
        break;
    case SQLDECIMAL: case SQLMONEY: case SQLDATETIME: case SQLINTERVAL:
        if (src == SQLFLOAT || src == SQLSMALLFLOAT) {
            sqli_putdecimal(&fd, io);
            break;
        }
        decimal_in_range(&v->v_val.vdecstruct.vdec);
        sqli_putdecimal(&v->v_val.vdecstruct.vdec, io);
        break;
    case SQLBYTES: case SQLTEXT:
        put_blob_descriptor(src == CFILETYPE ? nullptr : v->v_val.vlocator, io);
        break;
    case SQLINT8: case SQLSERIAL8:
        sqli_putint8(&v->v_val.vint8, io);
        break;
    case SQLUDTVAR: case SQLUDTFIXED: case SQLBOOL:
        put_long_bytes(vc.vcp, vc.vlen, io);
        break;
    case SQLLVARCHAR:
        err = put_text(vc.vcp, vc.vlen, true, false, false, env.plain_val, s, io);
        break;
    case SQLSET: case SQLMULTISET: case SQLLIST: case SQLROW: case SQLCOLLECTION:
        sqli_putcollection(&v->v_val.vcollection, io);
        break;
    default:
        break;   // refused by the check
    }
    if (err != 0 && err != bind_err::nomem)
        _iqseterr_tcb(err, s->back);
}

// The list checked whole, the plans of descriptor items in plans[] and COBOL host
// variables converted into cobol[] on the way.
int32_t bind_prepare(int32_t count, sqlvar_struct *vars, value *vals, crt_array<value> &cobol,
                     var_plan *plans, const bind_env &env, sqlitcb *s)
{
    const int32_t fltdec = env.fltdec ? 1 : 0;
    if (vals != nullptr && vars == nullptr) {
        for (int32_t i = 0; i < count; ++i)
            if (const int32_t rc = check_val(&vals[i], fltdec, env, s); rc != 0)
                return bind_failed(rc, s);
        return 0;
    }
    // Items of the common host types are planned directly; a list of nothing else is
    // done, as the general checks would pass every one of them.
    bool general = false;
    for (int32_t i = 0; i < count; ++i)
        if (!plan_fast(&vars[i], env, &plans[i]))
            general = true;
    if (!general)
        return 0;
    const sqli_connection *c = sqli_cur_conn(s);
    int32_t rc = 0;
    if (c != nullptr && (c->caps & SQLI_CAP_NOCOLLCHK) == 0)
        rc = sqli_cl_chkbind(count, vars, s);
    if (rc == 0)
        rc = sqli_cl_chkalloc(count, vars, s);
    if (rc == 0)
        rc = sqli_chkfloat(count, vars, s);
    if (rc != 0)
        return rc;
    for (int32_t i = 0; i < count; ++i) {
        if (plans[i].op != fast_op::none)
            continue;
        sqlvar_struct *item = &vars[i];
        const int32_t code = static_cast<uint16_t>(item->sqltype) & 0xFF;
        if (code >= cobol_first) {
            if (s->cobol_mode == 0)
                return bind_failed(bind_err::host_type, s);
            if (cobol.p == nullptr && !cobol.make(count))
                return bind_failed(bind_err::nomem, s);
            value &v = cobol[i];
            if (_sqhostval_tcb(item, &v, s->back) != 0) {
                if (s->sqlcode != nullptr && *s->sqlcode != 0)
                    return *s->sqlcode;
                const int32_t st = s->back != nullptr ? get_toerrno_tcb(s->back) : 0;
                return bind_failed(st != 0 ? st : cannot_send, s);
            }
            if (const int32_t e = check_val(&v, fltdec, env, s); e != 0)
                return bind_failed(e, s);
            continue;
        }
        int16_t scratch = 0;
        const int16_t *ind = item_indicator(item, &scratch, s);
        if (const int32_t e = plan_var(item, item->sqltype, ind, env, s, &plans[i]); e != 0)
            return bind_failed(e, s);
    }
    return 0;
}

void bind_write(int32_t count, sqlvar_struct *vars, value *vals, crt_array<value> &cobol,
                const var_plan *plans, const bind_env &env, sqlitcb *s, sqli_iobuf *io)
{
    const int32_t fltdec = env.fltdec ? 1 : 0;
    if (vals != nullptr && vars == nullptr) {
        for (int32_t i = 0; i < count; ++i)
            write_val(&vals[i], fltdec, env, s, io);
        return;
    }
    int32_t pending = 0;
    // The send cursor and room stay in locals across the values put down in one piece, and
    // go back to the buffer block around every value the general writer takes.
    const int32_t fltmode = io->io_fltmode;
    unsigned char *o = io->io_wcur;
    int32_t space = io->io_wspace;
    for (int32_t i = 0; i < count; ++i) {
        sqlvar_struct *item = &vars[i];
        const var_plan &plan = plans[i];
        // A broken send side has no room, so its values take the general writer.
        if (plan.op != fast_op::none && plan.size <= space) {
            o = put_fast(plan, item->sqldata, fltmode, o);
            space -= plan.size;
            continue;
        }
        sqli_wadvance(io, o, space, 0);
        if ((static_cast<uint16_t>(item->sqltype) & 0xFF) >= cobol_first) {
            write_val(&cobol[i], fltdec, env, s, io);
        } else {
            write_var(item, plan, env, s, io);
            if (plan.pending)
                ++pending;
        }
        o = io->io_wcur;
        space = io->io_wspace;
    }
    sqli_wadvance(io, o, space, 0);
    s->blob_pending = pending;
}

// A list of descriptor items of the common host types alone, whose message fits the send
// buffer's room, checked and written in one pass: each item is planned and put down at once,
// past the send cursor, which moves over the message only at its end.  False, with the
// buffer block untouched (nothing recorded, nothing counted), at the first item that is not
// such a one or does not fit: the list then goes the general way, checked whole first.
bool bind_one_pass(int32_t kind, int32_t count, sqlvar_struct *vars, const bind_env &env,
                   sqli_iobuf *io)
{
    const int32_t head = (kind == SQ_BIND ? 2 : 1) * SQLI_SHORT_SIZE;
    int32_t space = io->io_wspace - head;
    if (space < 0)
        return false;
    unsigned char *o = io->io_wcur;
    if (kind == SQ_BIND)
        sqli_enc_short(SQ_BIND, o);
    sqli_enc_short(count, o + head - SQLI_SHORT_SIZE);
    o += head;
    const int32_t fltmode = io->io_fltmode;
    for (int32_t i = 0; i < count; ++i) {
        var_plan plan;
        if (!plan_fast(&vars[i], env, &plan) || plan.size > space)
            return false;
        o = put_fast(plan, vars[i].sqldata, fltmode, o);
        space -= plan.size;
    }
    sqli_wadvance(io, o, space, 0);
    return true;
}

} // namespace

int32_t sqli_put_bindvar(sqlvar_struct *item, int32_t type, int16_t *ind, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr || item == nullptr)
        return -1;
    var_plan plan{};
    const bind_env env = bind_env_of(s);
    if (const int32_t rc = plan_var(item, type, ind, env, s, &plan); rc != 0)
        return bind_failed(rc, s);
    write_var(item, plan, env, s, io);
    return 0;
}

int32_t sqli_put_bindval(value *v, int32_t fltdec, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr || v == nullptr)
        return -1;
    const bind_env env = bind_env_of(s);
    if (const int32_t rc = check_val(v, fltdec, env, s); rc != 0)
        return bind_failed(rc, s);
    write_val(v, fltdec, env, s, io);
    return 0;
}

int32_t sqli_chkfloat(int32_t count, const sqlvar_struct *items, sqlitcb *s)
{
    if (items == nullptr || s == nullptr)
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        const sqlvar_struct *item = &items[i];
        const int32_t code = static_cast<uint16_t>(item->sqltype) & 0xFF;
        const int32_t sql = code >= cobol_first ? -1 : rtosqltype(code);
        if ((sql != SQLFLOAT && sql != SQLSMALLFLOAT) || item->sqldata == nullptr)
            continue;
        int16_t scratch = 0;
        const int16_t *ind = item_indicator(item, &scratch, s);
        if (ind != nullptr && *ind == -1)
            continue;
        if (risnull(code, item->sqldata) != 0)
            continue;
        const int32_t hc = sql == SQLSMALLFLOAT ? CFLOATTYPE : CDOUBLETYPE;
        if (!finite_host_float(hc, item->sqldata))
            return bind_failed(sql == SQLSMALLFLOAT ? bind_err::smallfloat : bind_err::flt, s);
    }
    return 0;
}

int32_t _sqs_bind(int32_t kind, int32_t count, sqlvar_struct *vars, value *vals, sqlitcb *s)
{
    if (s == nullptr)
        return -1;
    s->blob_pending = 0;
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    if (count < 1 || (vars == nullptr && vals == nullptr))
        return 0;
    const bind_env env = bind_env_of(s);
    if (vars != nullptr && bind_one_pass(kind, count, vars, env, io))
        return 0;
    crt_array<value> cobol;
    // The plans of a short list stay on the stack.
    var_plan local[plans_on_stack];
    crt_array<var_plan> heap;
    var_plan *plans = local;
    if (vars != nullptr && count > plans_on_stack) {
        if (!heap.make(count))
            return bind_failed(bind_err::nomem, s);
        plans = heap.p;
    }
    if (const int32_t rc = bind_prepare(count, vars, vals, cobol, plans, env, s); rc != 0)
        return rc;
    if (kind == SQ_BIND)
        sqli_putshort(SQ_BIND, io);
    sqli_putshort(count, io);
    bind_write(count, vars, vals, cobol, plans, env, s, io);
    return 0;
}

int32_t _sqs_puexecute(int32_t id, int32_t count, value *vals, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    if (vals == nullptr || count < 0)
        count = 0;
    crt_array<value> none;
    const bind_env env = bind_env_of(s);
    if (count > 0)
        if (const int32_t rc = bind_prepare(count, nullptr, vals, none, nullptr, env, s); rc != 0)
            return rc;
    sqli_putshort(SQ_PUEXECUTE, io);
    sqli_putshort(id, io);
    sqli_putshort(count, io);
    if (count > 0)
        bind_write(count, nullptr, vals, none, nullptr, env, s, io);
    return 0;
}
