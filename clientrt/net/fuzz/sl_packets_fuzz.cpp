// Session packets as a hostile peer would send them, read by the session layer's own steps
// over a scripted transport.  The first byte chooses what reads them (a connect reply of an
// open kind, a connect request on an accepted association, data of a framed or unframed
// session) and whether multiplexing was offered or the response refuses; the second the size
// of each transport read.  Whatever the bytes, a reply or request fills exactly its buffer
// and is terminated, every view lies inside the receive buffer, and every session ends
// without leaving anything allocated.
#include "fuzz_check.h"
#include "core/tcb.h"
#include "net/asf_assoc.h"
#include "net/asf_driver.h"
#include "net/sl_session.h"
#include "oslib/vlmos.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

const uint8_t *script = nullptr;
size_t script_left = 0;
size_t script_chunk = 1;

int32_t scripted_recv(asf_drvctx *, rscbufctl **ref, asf_callctl *ctl)
{
    asf_assoc *a = ctl->ascid;
    bool own = *ref != nullptr;
    if (!own && asf_assoc_buf_take(a, ASF_PARK_RECV, ref) != 0) {
        ctl->asfcode = SL_E_NOBUF;
        return -1;
    }
    rscbufctl *r = *ref;
    size_t n = std::min({script_chunk, script_left, static_cast<size_t>(r->lbuff)});
    r->p = r->buff;
    r->size = static_cast<int32_t>(n);
    if (n == 0) {
        ctl->asfcode = ASF_DRV_E_TRANSFER;
        if (!own)
            asf_assoc_buf_park(a, ASF_PARK_RECV, r);
        return -1;
    }
    std::memcpy(r->buff, script, n);
    script += n;
    script_left -= n;
    return 0;
}

int32_t scripted_send(asf_drvctx *, rscbufctl *b, asf_callctl *ctl)
{
    FUZZ_CHECK(b->size >= 0 && b->p >= b->buff && b->p + b->size <= b->buff + b->lbuff);
    if (b->type != -2)
        asf_assoc_buf_park(ctl->ascid, ASF_PARK_SEND, b);
    return 0;
}

int32_t give_buffers(asf_drvctx *d, asf_assoc *a, asf_callctl *ctl)
{
    d->endpoint = static_cast<asf_endpoint *>(vlmOS_alloc(nullptr, sizeof(asf_endpoint)));
    if (d->endpoint == nullptr)
        return -1;
    std::memset(d->endpoint, 0, sizeof(asf_endpoint));
    d->endpoint->handle = -1;
    return asf_drv_bufs_alloc(d, a, ctl);
}

int32_t scripted_accept(asf_drvctx *, asf_assoc *a, asf_addr_desc **, asf_callctl *ctl)
{
    return give_buffers(&static_cast<asf_transport *>(a->transport)->drv, a, ctl);
}

int32_t scripted_close(asf_drvctx *d, int32_t, asf_callctl *ctl)
{
    asf_drv_bufs_free(d, ctl);
    d->endpoint = nullptr;
    return 0;
}

asf_callctl ctl_of(asf_assoc *a)
{
    asf_callctl c{};
    c.flags = ASF_CALL_SYNC;
    c.timeout = -1;
    c.ascid = a;
    return c;
}

// An association bound to the session layer over the scripted transport.
asf_assoc *scripted(int32_t kind, bool buffers)
{
    asf_callctl c{};
    asf_assoc *a = asf_assoc_new(&c, kind, nullptr);
    if (a == nullptr)
        return nullptr;
    c.ascid = a;
    if (asf_assoc_conn_init(&c, 0, "", "soctcp") != 0 || asf_assoc_transport_alloc(&c) != 0) {
        asf_assoc_free(a);
        return nullptr;
    }
    auto *t = static_cast<asf_transport *>(a->transport);
    std::memset(t, 0, sizeof *t);
    t->state = SL_TR_ST_ESTABLISHED;
    t->proto_index = 2;
    t->drv.protocol_id = ASF_PROTO_TCP;
    t->drv.buffer_size = 512;
    t->drv.ops = asf_soc_ops;
    t->drv.ops.drv_recv = scripted_recv;
    t->drv.ops.drv_send = scripted_send;
    t->drv.ops.drv_accept = scripted_accept;
    t->drv.ops.drv_close = scripted_close;
    if (buffers && give_buffers(&t->drv, a, &c) != 0) {
        asf_assoc_free(a);
        return nullptr;
    }
    return a;
}

// A session of its own on a new block, in the given state.
sl_session *start(asf_assoc *a, int32_t state, uint32_t flags)
{
    sl_session *s = sl_session_of(a);
    asf_callctl c = ctl_of(a);
    std::memset(s, 0, sizeof *s);
    s->mux = sl_muxconn_new(&c, ASF_E_NOTINIT);
    FUZZ_CHECK(s->mux != nullptr);
    s->mux->slots[0] = a;
    s->mux->level = 61;
    s->state = state;
    s->flags = flags;
    s->listen_timeout = 1000;
    return s;
}

void drain(asf_assoc *a)
{
    sl_session *s = sl_session_of(a);
    for (int guard = 0; guard < 100000 && s->state == SL_ST_ESTABLISHED; ++guard) {
        asf_callctl c = ctl_of(a);
        rscbufctl *v = nullptr;
        if (sl_receive(&c, &v) != 0)
            break;
        rscbufctl *r = s->mux->recv;
        FUZZ_CHECK(v == &s->view && v->size >= 0);
        FUZZ_CHECK(v->p >= r->buff && v->p + v->size <= r->buff + r->lbuff);
        FUZZ_CHECK((s->flags & SL_FRAMED) == 0 || v->size > 0);
    }
}

void end(asf_assoc *a)
{
    if (a == nullptr)
        return;
    asf_callctl c = ctl_of(a);
    sl_close(&c, 10, nullptr);
    FUZZ_CHECK(a->transport == nullptr);
    asf_assoc_free(a);
}

void check_bytes(const sl_bytes &b)
{
    if (b.data != nullptr) {
        FUZZ_CHECK(b.length >= 0 && b.length <= SL_CONNECT_MAX);
        FUZZ_CHECK(b.data[b.length] == '\0');
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    sl_layout_install();
    asf_drv_header_reserve_set(SL_HEADER_SIZE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t mode = data[0];
    script_chunk = 1 + data[1] % 32;
    script = data + 2;
    script_left = size - 2;
    const bool flag = (mode & 0x10) != 0;
    switch (mode % 4) {
    case 0: {
        asf_assoc *a = scripted(ASF_KIND_CLIENT, true);
        if (a == nullptr)
            return 0;
        constexpr int32_t kinds[4] = {1, 2, 4, 3};
        // With 0x20 the session is the second one on a shared connection: its reply is a
        // type 11 or 12 for slot 1, and the data that follows may be the first one's.
        const bool second = (mode & 0x20) != 0;
        sl_session *s = start(a, SL_ST_REPLY,
                              SL_CLIENT | (flag || second ? SL_FRAMED | SL_SHARED : 0u));
        s->open_kind = kinds[(mode >> 2) % 4];
        asf_assoc *first = second ? scripted(ASF_KIND_CLIENT, false) : nullptr;
        if (first != nullptr) {
            s->mux->slots[0] = first;
            s->mux->slots[1] = a;
            s->slot = 1;
        }
        sl_bytes reply{};
        s->reply = &reply;
        asf_callctl c = ctl_of(a);
        int32_t rc = sl_run(&c, s);
        FUZZ_CHECK(rc == 0 ? s->state == SL_ST_ESTABLISHED : s->state != SL_ST_ESTABLISHED);
        FUZZ_CHECK(rc == 0 || c.asfcode != 0);
        check_bytes(reply);
        drain(a);
        sl_bytes_free(&reply);
        end(a);
        if (first != nullptr)
            asf_assoc_free(first);
        break;
    }
    case 1: {
        asf_assoc *l = scripted(ASF_KIND_LISTENER, false);
        asf_assoc *n = scripted(ASF_KIND_SERVER, false);
        if (l != nullptr && n != nullptr) {
            start(l, SL_ST_LISTENING, SL_FRAMED);
            sl_bytes request{};
            asf_callctl c = ctl_of(l);
            int32_t rc = sl_accept(&c, n, &request, nullptr);
            check_bytes(request);
            sl_session *s = sl_session_of(n);
            FUZZ_CHECK(rc == 0 ? s->state == SL_ST_READ : s->state == SL_ST_FAILED);
            if (rc == 0) {
                sl_bytes answer{const_cast<char *>("answer"), 6};
                asf_callctl r = ctl_of(n);
                sl_respond(&r, 1 + (mode >> 2) % 2, flag ? 7 : 0, &answer);
                drain(n);
            }
            sl_bytes_free(&request);
        }
        end(n);
        end(l);
        break;
    }
    default: {
        asf_assoc *a = scripted(ASF_KIND_CLIENT, true);
        if (a == nullptr)
            return 0;
        sl_session *s = start(a, SL_ST_ESTABLISHED, mode % 4 == 2 ? SL_FRAMED : 0u);
        rscbufctl *r = nullptr;
        asf_assoc_buf_take(a, int32_t{ASF_PARK_RECV} | ASF_BUF_PEEK, &r);
        r->p = r->buff;
        r->size = 0;
        s->mux->recv = r;
        drain(a);
        end(a);
        break;
    }
    }
    return 0;
}
