// The server version exchange and the queries on the current connection's server.
#include "sqlrt/wire/sqli_version_caps.h"

#include "core/cfg_getenv.h"
#include "core/tcb.h"
#include "sqlrt/wire/sqli_conn_block.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqliapi.h"

#include <cstdio>
#include <cstring>

namespace {

// Finds out which version the current connection's server has and sets the connection's modes from
// it. The text comes from the server or is built from a configured number; sqli_version_caps turns
// it into capability bits, which go back to the caller. The exported queries read the connection's
// own version and caps fields.
constexpr size_t version_kept = 8;
constexpr int32_t internal_version_max = 999999;
constexpr int32_t kws_answer = 9;

// The version text VLM_PAD_VARCHAR applies from.
constexpr const char *pad_varchar_from = "9.0311";

// Text order agrees with number order for versions of the same width, as in "9.0311" before
// "9.0400".
int version_cmp(const char *a, const char *b)
{
    return std::strcmp(a, b);   // strcmp compares as unsigned bytes
}

// Asks the server for its version text with SQ_VERSION; false after an unexpected reply.
bool ask_version(sqlitcb *s, sqli_iobuf *io, char *text)
{
    sqli_putshort(SQ_VERSION, io);
    sqli_putshort(SQ_EOT, io);
    sqli_flush(io);
    int32_t code = sqli_getshort(io);
    if (code != SQ_VERSION) {
        _sqg_unexpected(s, code);
        return false;
    }
    const size_t n = static_cast<size_t>(sqli_getushort(io));
    const size_t kept = n < version_kept ? n : version_kept;
    sqli_getbytes(text, kept, io);
    // The rest must be consumed, or the next code would be read from inside the text: of 12 bytes,
    // 8 are kept and 4 skipped.
    if (n > kept)
        sqli_skip(static_cast<int64_t>(n - kept), io);
    text[kept] = '\0';
    code = sqli_getshort(io);
    if (code != SQ_EOT) {
        _sqg_unexpected(s, code);
        return false;
    }
    sqli_version_cut(text);
    return true;
}

} // namespace

int32_t sqli_negotiate(sqlitcb *s, uint32_t *caps, int32_t internal_version)
{
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr || c->iobuf == nullptr)
        return -1;
    sqli_iobuf *io = c->iobuf;
    *caps = 0;
    char text[version_kept + 1] = {};
    // 311 gives "9.0311"; the largest, 999999, gives "9.999999", which just fills the 8 characters
    // before the terminator. Any number outside the range asks the server.
    if (internal_version >= 1 && internal_version <= internal_version_max) {
        sqlidebug_version(internal_version, s);
        std::snprintf(text, sizeof text, "9.%04d", static_cast<int>(internal_version));
    } else if (!ask_version(s, io, text)) {
        return -1;
    }
    std::memcpy(c->version, text, sizeof c->version);
    *caps = sqli_version_caps(text);
    // Without capabilities the modes below stay as they were, and the call still succeeds.
    if (*caps == 0)
        return 0;
    alltcb *root = s->back;
    if ((*caps & SQLI_CAP_LONGID) != 0 && root != nullptr)
        set_srvflag_tcb(root);
    // The capability wins over warn4. Buffer block and thread block get the same value.
    const int32_t fltmode = (*caps & SQLI_CAP_FLTBIG) != 0 ? 1 : c->warn4 != 0 ? 2 : 0;
    io->io_fltmode = fltmode;
    if (root != nullptr)
        set_fltmode_tcb(fltmode, root);
    c->pad_varchar = (*caps & SQLI_CAP_VARCHAR) != 0 ? 1 : 0;
    if (version_cmp(text, pad_varchar_from) >= 0 && vlm_getenv("VLM_PAD_VARCHAR") != nullptr)
        c->pad_varchar = 0;
    return 0;
}

extern "C" {

VLM_API char *sqli_server_version(void)
{
    // Points into the connection block, so it is good only as long as that block.
    sqli_connection *c = sqli_cur_conn(rt_check_sqli());
    return c != nullptr ? c->version : nullptr;
}

VLM_API int32_t vlm_iskws(void)
{
    sqli_connection *c = sqli_cur_conn(rt_check_sqli());
    if (c == nullptr)
        return -1;
    return (c->caps & SQLI_CAP_KWS) != 0 ? kws_answer : 0;
}

} // extern "C"
