// The owner of the current connection's server (SQ_SERVEROWNER).  A server without extended
// types has no such message: its owner is the product's own user.
#include "sqlrt/sqli_dblist.h"

#include "core/tcb.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_reply.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char default_owner[] = "velmorta";
// The owner's name is kept to this many bytes; the caller's buffer has one more.
constexpr size_t owner_kept = 128;

} // namespace

extern "C" VLM_API int32_t vlm_getserowner(char *out)
{
    sqlitcb *s = rt_check_sqli();
    if (s == nullptr || out == nullptr)
        return -1;
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    if (int32_t rc = _sqs_(0, s); rc != 0)
        return rc;
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr)
        return sqli_sqlcode(s) != 0 ? sqli_sqlcode(s) : -1;
    if ((c->caps & SQLI_CAP_KWS) == 0) {
        std::strcpy(out, default_owner);
        return 0;
    }
    std::memset(out, 0, owner_kept + 1);
    sqli_iobuf *io = sqli_cur_iobuf(s);
    sqli_putshort(SQ_SERVEROWNER, io);
    if (_sqs_eot(s) != 0) {
        s->req_active = 0;
        return -1;
    }
    int32_t code = sqli_getshort(io);
    if (code == SQ_SERVEROWNER) {
        const auto len = static_cast<size_t>(sqli_getushort(io));
        const size_t kept = std::min(len, owner_kept);
        sqli_read(out, kept, io);
        sqli_skip_exact(len + (len & 1) - kept, io);
        code = sqli_getshort(io);
        if (code == SQ_EOT) {
            s->req_active = 0;
            return 0;
        }
    }
    _sqg_unexpected(s, code);
    s->req_active = 0;
    return -1;
}
