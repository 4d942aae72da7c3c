// SQ_INFO both ways: the server information the client asks for, and the client's
// environment settings sent to the server after a connection is made.
#include "sqlrt/sqli_server.h"

#include "vlmenv.h"
#include "core/tcb.h"
#include "sqlrt/wire/sqli_codec.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqliapi.h"

#include <algorithm>
#include <cstring>

static_assert(sizeof(vlm_srvinfo_t) == 108, "the server information record keeps its layout");

namespace {

constexpr int32_t item_ask = 1;
constexpr int32_t item_number_text = 2;
constexpr int32_t item_mask3 = 3;
constexpr int32_t item_mask4 = 4;
constexpr int32_t item_settings = 6;
constexpr int32_t err_no_connection = -1803;
constexpr int32_t err_text_too_long = -460;
constexpr size_t text_kept = sizeof(vlm_srvinfo_t::si_text) - 1;

size_t info_padded(size_t n) { return n + (n & 1); }

// The OR of the 4-byte values of an item of len bytes (any odd bytes after them skipped).
int32_t read_mask(int32_t len, sqli_iobuf *io)
{
    uint32_t mask = 0;
    const size_t count = static_cast<size_t>(len) / 4;
    for (size_t i = 0; i < count && !sqli_recv_failed(io); ++i)
        mask |= static_cast<uint32_t>(sqli_getlong(io));
    sqli_skip_exact(info_padded(static_cast<size_t>(len)) - 4 * count, io);
    return static_cast<int32_t>(mask);
}

// Reads the items of an SQ_INFO reply up to the end mark.  False when an item was
// malformed or the reply did not all come (the connection is dropped then, and nothing more
// is read).
bool read_items(sqlitcb *s, sqli_iobuf *io, vlm_srvinfo_t *info)
{
    for (;;) {
        const int32_t type = sqli_getshort(io);
        if (sqli_recv_failed(io)) {
            sqli_conn_drop(s);
            return false;
        }
        if (type <= 0)
            return true;
        const int32_t len = sqli_getushort(io);
        switch (type) {
        case item_number_text: {
            if (len < 4) {
                _sqg_unexpected(s, 0);
                return false;
            }
            info->si_number = sqli_getlong(io);
            const size_t n = static_cast<size_t>(len) - 4;
            const size_t kept = std::min(n, text_kept);
            sqli_read(info->si_text, kept, io);
            info->si_text[kept] = '\0';
            sqli_skip_exact(info_padded(n) - kept, io);
            break;
        }
        case item_mask3:
            info->si_mask3 |= read_mask(len, io);
            break;
        case item_mask4:
            info->si_mask4 |= read_mask(len, io);
            break;
        default:
            sqli_skip(len, io);
            break;
        }
    }
}

} // namespace

int32_t sqli_send_envinfo(const evlist *env, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    if (env == nullptr || env->count <= 0)
        return 0;
    size_t name_max = 0;
    size_t value_max = 0;
    size_t len = 6;
    for (int32_t i = 0; i < env->count; ++i) {
        const size_t n = info_padded(std::strlen(env->names[i] != nullptr ? env->names[i] : ""));
        const size_t v = info_padded(std::strlen(env->values[i] != nullptr ? env->values[i] : ""));
        name_max = std::max(name_max, n);
        value_max = std::max(value_max, v);
        len += 4 + n + v;
    }
    // Every length travels in 2 bytes; a list that does not fit is refused whole.
    if (len > SQLI_COUNT_MAX) {
        _iqseterr_tcb(err_text_too_long, s->back);
        return err_text_too_long;
    }
    sqli_putshort(SQ_INFO, io);
    sqli_putshort(item_settings, io);
    sqli_putushort(static_cast<int32_t>(len), io);
    sqli_putushort(static_cast<int32_t>(name_max), io);
    sqli_putushort(static_cast<int32_t>(value_max), io);
    for (int32_t i = 0; i < env->count; ++i) {
        const char *name = env->names[i] != nullptr ? env->names[i] : "";
        const char *value = env->values[i] != nullptr ? env->values[i] : "";
        sqli_putstring(name, std::strlen(name), io);
        sqli_putstring(value, std::strlen(value), io);
    }
    sqli_putshort(0, io);
    sqli_putshort(0, io);
    _sqs_eot(s);
    const int32_t code = sqli_getshort(io);
    s->req_active = 0;
    sqli_reply_tail(code, s);
    return sqli_sqlcode(s);
}

extern "C" {

VLM_API int32_t _iqsrvinfo(vlm_srvinfo_t *info)
{
    sqlitcb *s = rt_check_sqli();
    if (s == nullptr || info == nullptr)
        return -1;
    std::memset(info, 0, sizeof *info);
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr || c->iobuf == nullptr || (c->caps & SQLI_CAP_INFO) == 0)
        return -1;
    sqli_iobuf *io = c->iobuf;
    sqli_putshort(SQ_INFO, io);
    sqli_putshort(item_ask, io);
    sqli_putshort(0, io);
    sqli_putshort(0, io);
    sqli_flush(io);
    const int32_t code = sqli_getshort(io);
    if (code != SQ_INFO) {
        _sqg_unexpected(s, code);
        return -1;
    }
    return read_items(s, io, info) ? 0 : -1;
}

VLM_API int32_t vlm_srvinfo(vlm_srvinfo_t *info)
{
    sqlitcb *s = rt_check_sqli();
    if (s == nullptr)
        return -1;
    if (sqli_cur_conn(s) == nullptr) {
        _iqseterr_tcb(err_no_connection, s->back);
        return -1;
    }
    return _iqsrvinfo(info);
}

} // extern "C"
