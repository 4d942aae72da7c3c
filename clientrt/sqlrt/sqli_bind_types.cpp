// The type word of a bind value and the texts it carries.  A text leaves the client through
// the DBAPICODE byte translation when that is on, else converted into the database code set
// when the thread's locale context has that conversion, else unchanged.
#include "sqlrt/sqli_bind.h"
#include "sqlrt/sqli_bind_text.h"

#include "core/layer_services.h"
#include "core/lvx_convert.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqltypes.h"

namespace {

using namespace vlm_sql;

} // namespace

// Frees the conversion buffer, if one was made. An out pointer from bind_text_bytes may point into
// it, so callers keep the bind_conv in scope until the bytes are written.
bind_conv::~bind_conv() { crtv_free_if(buf.data); }

int32_t bind_text_bytes(const char *text, int32_t len, bool translate, bind_conv &conv,
                        const char **out, int32_t *outlen, sqlitcb *s)
{
    *out = text;
    *outlen = len;
    if (len <= 0)
        return 0;
    const sqli_xlat *x = sqli_xlat_get();
    if (x->on != 0) {
        // Value records are not translated, and no conversion runs beside the translation.
        if (!translate || x->out == nullptr)
            return 0;
        // The translation writes len bytes into the scratch buffer, so the room must be there
        // first. It works byte for byte, which is why *outlen stays at len.
        if (sqli_scratch_reserve(static_cast<size_t>(len), s) != 0)
            return bind_err::nomem;
        x->out(text, s->scratch, len);
        *out = s->scratch;
        return 0;
    }
    zq_cv_handle *cv = sqli_conv_to_db();
    if (cv == nullptr)
        return 0;
    // A result of 0 leaves *out and *outlen at the original text, both set before this call is
    // handed the address of len.
    const int32_t got = lvx_conv_tobuf(cv, text, &len, &conv.buf);
    if (got < 0)
        return s->back != nullptr ? get_lvxerrno_tcb(s->back) : LVX_CONV_EFAILED;
    if (got > 0) {
        *out = conv.buf.data;
        *outlen = got;
    }
    return 0;
}

int32_t bind_text_wirelen(const char *text, int32_t len, bool translate, sqlitcb *s)
{
    if (text == nullptr || len <= 0)
        return 0;
    // The translation keeps the length, so len is right here whatever translate says.
    const sqli_xlat *x = sqli_xlat_get();
    if (x->on != 0)
        return len;
    zq_cv_handle *cv = sqli_conv_to_db();
    if (cv == nullptr)
        return len;
    // Measured only when the conversion could make it too long for its field.
    const int32_t most = lvx_conv_outlen(cv, len);
    // A small enough bound returns len itself, not the converted length. Only a bound past the
    // 2-byte field, or a negative one, costs a trial conversion.
    if (most >= 0 && most <= SQLI_COUNT_MAX)
        return len;
    bind_conv conv;
    const char *out = nullptr;
    int32_t n = 0;
    if (bind_text_bytes(text, len, translate, conv, &out, &n, s) != 0)
        return len;   // a text that does not convert goes as it stands
    return n;
}

bind_text_route bind_text_plain()
{
    // Follows the branches of bind_text_bytes: with the translation on, records pass unchanged,
    // and descriptor texts do so only when there is no outgoing translation. A change to the
    // choice there has to be made here too.
    const sqli_xlat *x = sqli_xlat_get();
    if (x->on != 0)
        return {x->out == nullptr, true};
    const bool plain = sqli_conv_to_db() == nullptr;
    return {plain, plain};
}

int32_t bind_put_wire(const char *out, int32_t n, bool longlen, bool cut, sqlitcb *s,
                      sqli_iobuf *io)
{
    // The cut comes before the length check and counts bytes in wire form: 40000 bytes become
    // 32767. The warning is only recorded; the call still returns 0.
    if (cut && n > SQLI_BIND_CHAR_MAX) {
        n = SQLI_BIND_CHAR_MAX;
        const sqli_connection *c = sqli_cur_conn(s);
        if (c != nullptr && c->warn2 != 0)
            _iqseterr_tcb(bind_err::ansi_cut, s->back);
    }
    if (longlen) {
        sqli_putlong(n, io);
        sqli_putbytes(out, static_cast<size_t>(n), io);
        return 0;
    }
    // Checked before the first put, so a refused text leaves nothing in the stream.
    if (n > SQLI_COUNT_MAX) {
        // Never wrapped: the length field cannot say it.
        _iqseterr_tcb(bind_err::too_long, s->back);
        return bind_err::too_long;
    }
    sqli_putstring(out, static_cast<size_t>(n), io);
    return 0;
}

int32_t bind_put_text(const char *text, int32_t len, bool longlen, bool cut, bool translate,
                      sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    if (text == nullptr || len < 0)
        len = 0;
    bind_conv conv;
    const char *out = nullptr;
    int32_t n = 0;
    int32_t err = bind_text_bytes(text, len, translate, conv, &out, &n, s);
    // Without scratch memory nothing is written. Any other error falls through: the original text
    // is sent so that the field is still present, and the error is returned afterwards.
    if (err == bind_err::nomem)
        return err;
    if (err != 0) {
        out = text;
        n = len;
    }
    const int32_t wrc = bind_put_wire(out, n, longlen, cut, s, io);
    return wrc != 0 ? wrc : err;
}

int32_t sqli_put_chartext(const char *text, int32_t len, int32_t lenform, int32_t longlen,
                          sqlitcb *s, int32_t cut)
{
    // The 4-byte length needs both lenform and longlen; either one alone gives the 2-byte form.
    return bind_put_text(text, len, lenform != 0 && longlen != 0, cut != 0, true, s);
}

void sqli_put_varlena(const vlm_Varlena *v, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return;
    // A null pointer, missing data and a length of zero or less all go out as length 0 without
    // bytes.
    const int32_t n = v != nullptr && v->vl_dat != nullptr && v->vl_len > 0 ? v->vl_len : 0;
    sqli_putlong(n, io);
    if (n > 0)
        sqli_putbytes(v->vl_dat, static_cast<size_t>(n), io);
}

// Returns the SQL type, while *word and the stream get the wire type, and the two can differ:
// SQLUDTVAR with xid 1 returns SQLUDTVAR but sends SQLLVARCHAR. A type with no SQL counterpart
// returns -1 with the caller's type in *word and writes nothing.
int32_t sqli_bind_wiretype(int32_t sqltype, const void *data, int16_t *word, int32_t write,
                           int32_t xid, sqlitcb *s)
{
    const auto t = static_cast<uint16_t>(sqltype);
    const int32_t code = t & 0xFF;
    int32_t sql = code >= 200 ? -1 : rtosqltype(code);
    if (sql < 0) {
        if (word != nullptr)
            *word = static_cast<int16_t>(t);
        return -1;
    }
    const sqli_connection *c = sqli_cur_conn(s);
    // Changes sql itself, so the returned type becomes SQLDECIMAL as well; the choices below
    // change only the word.
    if ((sql == SQLFLOAT || sql == SQLSMALLFLOAT) && c != nullptr && c->warn4 != 0)
        sql = SQLDECIMAL;
    int32_t w = sql;
    if (sql == SQLUDTVAR || sql == SQLUDTFIXED) {
        w = xid == 3 ? SQLIMPEXP : xid == 4 ? SQLIMPEXPBIN : xid == 1 ? SQLLVARCHAR : SQLSENDRECV;
    } else if (sql >= SQLSET && sql <= SQLCOLLECTION) {
        w = SQLSENDRECV;
    } else if (sql == SQLBYTES && code != CFILETYPE && data != nullptr) {
        // Data is read as a locator here, which is why file-name hosts are kept out above. A
        // loc_type other than SQLBYTES or SQLTEXT leaves the word at SQLBYTES.
        const int32_t lt = static_cast<const loc_t *>(data)->loc_type;
        if (lt == SQLBYTES || lt == SQLTEXT)
            w = lt;
    }
    // The client-collection flag passes from the host type into the word, but not into the
    // returned type.
    w |= t & SQLCLIENTCOLLECTION;
    if (word != nullptr)
        *word = static_cast<int16_t>(static_cast<uint16_t>(w));
    if (write != 0)
        if (sqli_iobuf *io = sqli_cur_iobuf(s); io != nullptr)
            sqli_putshort(w, io);
    return sql;
}
