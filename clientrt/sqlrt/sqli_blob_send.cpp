// TEXT and BYTE inputs on their way to the server: after the statement's SQ_BIND, SQ_BBIND
// with the number of values that follow, then each value as SQ_BLOB chunks of at most 1024
// bytes ended by a chunk of length 0.  The send buffer is flushed before a value; the chunks
// then fill it and it goes out each time it is full, so a value never has to fit in memory
// and a large one costs a send per buffer, not per chunk.  A value that cannot be supplied
// is cut short by SQ_FERR; the caller still completes the round trip.
#include "sqlrt/sqli_blob.h"

#include "core/layer_services.h"
#include "core/lvx_convert.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "genlib/host_services.h"
#include "genlib/packed_forms.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqltypes.h"
#include "zq_locale.h"

#include <cstring>

namespace {

using namespace vlm_sql;

int32_t send_record(int32_t code, sqlitcb *s)
{
    _iqseterr_tcb(code, s->back);
    return code;
}

// The error a failed locator or file operation recorded, or the fallback.
int32_t recorded(sqlitcb *s, int32_t otherwise)
{
    const int32_t code = sqli_sqlcode(s);
    return code < 0 ? code : otherwise;
}

// A send, or the taking of the next buffer, failed while a chunk filled the buffer: the
// rest of the value has nowhere to go (the failure is recorded already).
bool send_side_lost(const sqli_iobuf *io) { return io->io_wbroken != 0 || io->io_wbufobj == nullptr; }

void put_ferr(sqli_iobuf *io) { sqli_putshort(SQ_FERR, io); }

void put_chunk(const char *data, int32_t n, sqli_iobuf *io)
{
    sqli_putshort(SQ_BLOB, io);
    sqli_putshort(n, io);
    if (n > 0)
        sqli_putbytes(data, static_cast<size_t>(n), io);
}

// The source of one value's bytes: a locator or a file.
struct source {
    loc_t *loc;
    int32_t fd;
    int32_t read(char *buf, int32_t count, int32_t *got, sqlitcb *s) const
    {
        return loc != nullptr ? sqli_loc_read(loc, buf, count, got, s) : sqli_file_read(fd, buf, count, got, s);
    }
};

// The chunks of one value from src, converted with cv when given.  0; or the error of a
// failed read (read_err) or conversion, SQ_FERR then written in place of the rest.
int32_t stream(const source &src, zq_cv_handle *cv, int32_t read_err, sqli_iobuf *io, sqlitcb *s)
{
    char *const data = s->blob_chunk + SQLI_BLOB_HEADER;
    char carry[SQLI_BLOB_CARRY_MAX];
    int32_t carried = 0;
    for (;;) {
        if (carried > 0)
            std::memcpy(data, carry, static_cast<size_t>(carried));
        int32_t got = 0;
        if (src.read(data + carried, SQLI_BLOB_CHUNK - carried, &got, s) != 0) {
            put_ferr(io);
            return recorded(s, read_err);
        }
        const int32_t piece = carried + got;
        if (got == 0) {
            put_chunk(nullptr, 0, io);
            // The bytes of a character the source ends inside cannot be converted.
            return carried > 0 ? send_record(LVX_CONV_EILSEQ, s) : 0;
        }
        if (cv == nullptr) {
            put_chunk(data, piece, io);
        } else {
            int32_t out = 0;
            carried = 0;
            if (sqli_blob_conv(cv, data, piece, s->blob_conv + SQLI_BLOB_HEADER,
                               SQLI_BLOB_CONVBUF - SQLI_BLOB_HEADER, &out, carry, &carried, s) != 0) {
                put_ferr(io);
                return recorded(s, BLOB_E_UREAD);
            }
            put_chunk(s->blob_conv + SQLI_BLOB_HEADER, out, io);
        }
        if (send_side_lost(io))
            return recorded(s, -1);
    }
}

// Whether an input item's data follows its SQ_BIND value, as the bind decided it.
bool item_pending(const sqlvar_struct &item, int32_t hc, sqlitcb *s)
{
    if (hc != CLOCTYPE && hc != CFILETYPE)
        return false;
    if (item.sqldata == nullptr)
        return false;
    int16_t ind = 0;
    if (item.sqlind != nullptr)
        ind = *item.sqlind;
    else if (item.sqlidata != nullptr)
        _sqhostind_tcb(item.sqlitype, item.sqlidata, item.sqlilen, &ind, s->back);
    return ind >= 0 && risnull(hc, item.sqldata) == 0;
}

int32_t host_of(int32_t type)
{
    const int32_t code = static_cast<uint16_t>(type) & 0xFF;
    return code == CINTTYPE || code > 50 ? code : rtoctype(code);
}

// One item's value: a locator, or the file its text names.
int32_t send_item(const sqlvar_struct &item, int32_t hc, sqlitcb *s)
{
    if (int32_t rc = sqli_blob_bufs(s); rc != 0)
        return rc;
    if (hc == CLOCTYPE)
        return sqli_blob_sendloc(reinterpret_cast<loc_t *>(item.sqldata), s);
    return sqli_blob_sendfile(item.sqldata, item.sqllen, item.sqltype, s);
}

int32_t send_items(int32_t count, sqlvar_struct *inputs, sqlitcb *s)
{
    for (int32_t i = 0; inputs != nullptr && i < count; ++i) {
        const int32_t hc = host_of(inputs[i].sqltype);
        if (!item_pending(inputs[i], hc, s))
            continue;
        if (int32_t rc = send_item(inputs[i], hc, s); rc != 0)
            return rc;
    }
    return 0;
}

int32_t send_values(int32_t count, value *vals, sqlitcb *s)
{
    for (int32_t i = 0; i < count; ++i) {
        const value &v = vals[i];
        if (v.v_ind < 0)
            continue;
        const int32_t hc = host_of(v.v_type);
        int32_t rc = 0;
        if (hc == CFILETYPE && v.v_val.vchar.vcp != nullptr) {
            if ((rc = sqli_blob_bufs(s)) == 0)
                rc = sqli_blob_sendfile(v.v_val.vchar.vcp, v.v_val.vchar.vlen, v.v_type, s);
        } else if ((hc == CLOCTYPE || hc == SQLBYTES || hc == SQLTEXT) && v.v_val.vlocator != nullptr &&
                   v.v_val.vlocator->loc_indicator >= 0) {
            if ((rc = sqli_blob_bufs(s)) == 0)
                rc = sqli_blob_sendloc(v.v_val.vlocator, s);
        }
        if (rc != 0)
            return rc;
    }
    return 0;
}

} // namespace

zq_cv_handle *sqli_blob_cv(bool to_db)
{
    if (sqli_xlat_get()->on != 0)
        return nullptr;
    const lvx_context *ctx = lvx_env_current();
    if (ctx == nullptr || ctx->settings == nullptr)
        return nullptr;
    return static_cast<zq_cv_handle *>(to_db ? ctx->settings->cv_to_db : ctx->settings->cv_from_db);
}

int32_t sqli_blob_bufs(sqlitcb *s)
{
    if (s->blob_chunk == nullptr)
        s->blob_chunk = static_cast<char *>(crtv_malloc(SQLI_BLOB_HEADER + SQLI_BLOB_CHUNK));
    if (s->blob_conv == nullptr)
        s->blob_conv = static_cast<char *>(crtv_malloc(SQLI_BLOB_CONVBUF));
    if (s->blob_chunk == nullptr || s->blob_conv == nullptr)
        return send_record(BLOB_E_NOMEM, s);
    return 0;
}

void sqli_blob_bufs_free(sqlitcb *s)
{
    crtv_free_if(s->blob_chunk);
    crtv_free_if(s->blob_conv);
    s->blob_chunk = nullptr;
    s->blob_conv = nullptr;
}

int32_t sqli_blob_conv(zq_cv_handle *cv, const char *in, int32_t len, char *out, int32_t room,
                       int32_t *out_len, char *carry, int32_t *carry_len, sqlitcb *s)
{
    *out_len = 0;
    *carry_len = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(in);
    auto *o = reinterpret_cast<unsigned char *>(out);
    int32_t left = len;
    int32_t space = room;
    lvx_cv_clear_error(cv);
    if (left > 0 && zq_miconv(cv, &p, &left, &o, &space, nullptr) != 0) {
        // A character cut at the end of the piece waits for the rest of its bytes.
        if (lvx_cv_error(cv) != ZQ_EINVAL || left > SQLI_BLOB_CARRY_MAX) {
            const int32_t code = lvx_cv_error(cv) == ZQ_EILSEQ ? LVX_CONV_EILSEQ : LVX_CONV_EFAILED;
            set_lvxerrno_tcb(code, s->back);
            _iqseterr_tcb(code, s->back);
            return -1;
        }
        std::memcpy(carry, p, static_cast<size_t>(left));
        *carry_len = left;
    }
    *out_len = room - space;
    return 0;
}

int32_t sqli_blob_sendloc(loc_t *loc, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    if (sqli_loc_open(loc, VLM_LOC_READ, loc->loc_size, s) != 0) {
        put_ferr(io);
        return recorded(s, -1);
    }
    if ((loc->loc_loctype == VLM_LOC_FILE_NAME || loc->loc_loctype == VLM_LOC_OPEN_FILE) &&
        (loc->loc_oflags & VLM_LOC_TO_END) != 0)
        loc->loc_size = -1;
    if (sqli_flush(io) != 0) {
        sqli_loc_close(loc, s);
        return recorded(s, -1);
    }
    zq_cv_handle *cv = loc->loc_type == SQLTEXT ? sqli_blob_cv(true) : nullptr;
    if (int32_t rc = stream(source{loc, -1}, cv, BLOB_E_UREAD, io, s); rc != 0) {
        const int32_t status = loc->loc_status;
        sqli_loc_close(loc, s);
        if (status != 0)
            loc->loc_status = status;
        return rc;
    }
    if (sqli_loc_close(loc, s) != 0) {
        put_ferr(io);
        return recorded(s, BLOB_E_UCLOSE);
    }
    return 0;
}

int32_t sqli_blob_sendfile(const char *name, int32_t len, int32_t, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    const int32_t fd = sqli_file_open(name, len, 1, s);
    if (fd < 0) {
        put_ferr(io);
        return send_record(BLOB_E_FOPEN, s);
    }
    if (sqli_flush(io) != 0) {
        sqli_file_close(fd, s);
        return recorded(s, -1);
    }
    if (int32_t rc = stream(source{nullptr, fd}, nullptr, BLOB_E_FREAD, io, s); rc != 0) {
        crtv_close(fd);
        return rc;
    }
    if (sqli_file_close(fd, s) != 0) {
        put_ferr(io);
        return send_record(BLOB_E_FCLOSE, s);
    }
    return 0;
}

int32_t sqli_blob_sendlist(int32_t count, sqlvar_struct *inputs, sqlitcb *s)
{
    const int16_t was = s->req_active;
    s->req_active = 1;
    const int32_t rc = send_items(count, inputs, s);
    s->req_active = was;
    return rc;
}

int32_t sqli_blob_send(int32_t count, sqlvar_struct *inputs, value *vals, sqlitcb *s)
{
    if (s->blob_pending <= 0)
        return 0;
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    sqli_putshort(SQ_BBIND, io);
    sqli_putshort(s->blob_pending, io);
    s->req_active = 1;
    const int32_t rc = inputs != nullptr ? send_items(count, inputs, s)
                                         : (vals != nullptr ? send_values(count, vals, s) : 0);
    s->blob_pending = 0;
    s->req_active = 0;
    return rc;
}
