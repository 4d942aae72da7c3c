// What the field I/O shares: the break-callback notifications, the thread's current buffer
// block, the scratch buffer for outgoing text, and the recording of failures through the
// recorders the statement runtime installs.
#include "sqlrt/wire/sqli_io.h"

#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlrt/wire/sqli_coll_layout.h"
#include "sqlrt/wire/sqli_conn_block.h"

#include <atomic>
#include <cstdint>

namespace {

constexpr int32_t scratch_step = 512;

// Null until sqli_set_status_recorders installs a table; until then failures are dropped silently.
// Only the pointer is kept, so the table must outlive its use here.
std::atomic<const sqli_status_recorders *> g_recorders{nullptr};

} // namespace

void sqli_set_status_recorders(const sqli_status_recorders *r)
{
    // Release pairs with the acquire loads in the two recorders below: a thread that sees the
    // pointer also sees the table filled in.
    g_recorders.store(r, std::memory_order_release);
}

void sqli_seterr_code(int32_t code, sqlitcb *s)
{
    const sqli_status_recorders *r = g_recorders.load(std::memory_order_acquire);
    if (r != nullptr && s != nullptr)
        r->code(code, s->back);
}

void sqli_seterr_asf(int32_t asfcode, int32_t oserr, const char *errstr)
{
    const sqli_status_recorders *r = g_recorders.load(std::memory_order_acquire);
    if (r != nullptr)
        r->asf(asfcode, oserr, errstr);
}

void sqli_break_notify(sqli_iobuf *io, int32_t status)
{
    sqli_connection *c = io->io_conn;
    // The callback runs only while the flag behind io_reqflag is nonzero; otherwise the call's
    // timeout stays as it was too.
    if (c == nullptr || c->brk_callback.plain == nullptr || io->io_reqflag == nullptr ||
        *io->io_reqflag == 0)
        return;
    if (c->brk_withparams != 0)
        c->brk_callback.withparams(status, c->brk_userdata);
    else
        c->brk_callback.plain(status);
    // Set again on each notification, so every retry in sqli_flush waits brk_timeout; sqli_flush
    // puts -1 back after its last one.
    io->io_call.timeout = c->brk_timeout;
}

sqli_iobuf *sqli_cur_iobuf(const sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    return c != nullptr ? c->iobuf : nullptr;
}

// Growing may move the buffer: a pointer taken from s->scratch earlier must be read again after
// this call.
int32_t sqli_scratch_reserve(size_t count, sqlitcb *s)
{
    if (count <= static_cast<size_t>(s->scratch_cap > 0 ? s->scratch_cap : 0))
        return 0;
    // Rounds the shortfall up to whole steps: with 512 held and 1100 asked, 588 are missing, which
    // makes 2 steps and a capacity of 1536.
    const size_t steps = (count - static_cast<size_t>(s->scratch_cap > 0 ? s->scratch_cap : 0) +
                          scratch_step - 1) / scratch_step;
    const size_t cap = static_cast<size_t>(s->scratch_cap > 0 ? s->scratch_cap : 0) + steps * scratch_step;
    // scratch_cap is an int32_t, so a larger capacity counts as a failed allocation; scratch and
    // scratch_cap then keep their old values.
    void *p = cap <= INT32_MAX ? crtv_realloc(s->scratch, cap) : nullptr;
    if (p == nullptr) {
        sqli_seterr_code(-406, s);
        return -406;
    }
    s->scratch = static_cast<char *>(p);
    s->scratch_cap = static_cast<int32_t>(cap);
    return 0;
}

void sqli_io_malformed()
{
    sqlitcb *s = peek_sqlitcb();
    // An error already recorded stays, as it is nearer the cause than -408.
    if (s == nullptr || (s->sqlcode != nullptr && *s->sqlcode < 0))
        return;
    sqli_seterr_code(-408, s);
}

namespace {

// The stream as a sink of the image's fields.
struct stream_sink {
    sqli_iobuf *io;
    void s16(int32_t v) { sqli_putshort(v, io); }
    void s32(int32_t v) { sqli_putlong(v, io); }
    void bytes(const char *p, int32_t n) { sqli_write(p, static_cast<size_t>(n), io); }
    void zeros(int32_t n)
    {
        static const char none[64] = {};
        // For n = 100 this writes 64, then 36; n ends at -28, which stops the loop.
        for (; n > 0; n -= static_cast<int32_t>(sizeof none))
            sqli_write(none, static_cast<size_t>(n < 64 ? n : 64), io);
    }
};

} // namespace

int32_t sqli_putcollection(const void *value, sqli_iobuf *io)
{
    const auto *c = static_cast<const vlm_collection_t *>(value);
    if (c == nullptr || io == nullptr)
        return -1;
    const bool wide = io->io_conn != nullptr && (io->io_conn->caps & SQLI_CAP_LONGID) != 0;
    const int32_t n = sqli_coll_name_width(wide ? 1 : 0);
    const vlm_cltypeinfo_struct *ti = c->cl_typeinfo != nullptr ? c->cl_typeinfo : c->cl_svr_typeinfo;
    // A NULL value goes in the same full form, with its own description.
    const int32_t d = c->cl_len > 0 && c->cl_val.cldata != nullptr ? c->cl_len : 0;
    // The length goes out ahead of the image, so it must be worked out from the same ti, n and d
    // that sqli_coll_put_image gets.
    const int32_t length = sqli_coll_image_length(ti != nullptr ? ti->clt_numrows : 0, n, d);
    stream_sink o{io};
    sqli_putlong(length, io);
    sqli_coll_put_image(o, ti, n, c->cl_handle, d, c->cl_flags, c->cl_val.cldata, d);
    // The pad byte is not counted: a length of 7 is sent as 7, with 8 bytes behind it.
    if ((length & 1) != 0)
        sqli_putpad(io);
    return 0;
}
