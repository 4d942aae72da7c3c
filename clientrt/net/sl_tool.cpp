// The session-layer side of the wire tool: one connect exchange with a given request, or one
// accepted request answered with an empty acceptance, on associations of their own.
#include <arpa/inet.h>

#include <cstring>

#include "net/asf_assoc.h"
#include "net/sl_session.h"
#include "net/srvdir.h"
#include "oslib/vlmos.h"
#include "platform/sockets.h"

namespace {

// Runs one session-layer exchange from start to finish with synchronous calls. Both entry points
// clear the caller's packet, install the layout, bind an association and build a target from the
// address. The peer's header and the call block are copied into the packet before the association
// is dropped, since the session goes with it. The payload stays in the packet until the caller
// frees it.
constexpr char program_word[] = "srvexec";
constexpr int32_t open_kind = 1;
constexpr int32_t text_form = 256;
constexpr int32_t binary_form = 512;

// An address text with the request and options records a driver reads.
struct target {
    char *text = nullptr;
    asf_addr_ref ref{};
    srv_options opts{};
    asf_conn_request req{};

    explicit target(const char *address) : text(asf_strdup(0, address))
    {
        ref.kind = 1;
        ref.text = text;
        req.address = &ref;
        req.options = &opts;
    }
    ~target() { vlmOS_free(nullptr, text); }
    // The request points at this object's own ref and opts, and the destructor frees text; a copy
    // would point into its source and free text twice.
    target(const target &) = delete;
    target &operator=(const target &) = delete;
};

// A bare association bound to the session layer; null with the outcome in *c.
asf_assoc *bound(asf_callctl *c, int32_t kind, const char *address)
{
    *c = asf_callctl{};
    c->flags = ASF_CALL_SYNC;
    c->timeout = -1;
    asf_assoc *a = asf_assoc_new(c, kind, nullptr);
    if (a == nullptr)
        return nullptr;
    c->ascid = a;
    // The last bar counts: "x|y|z" passes on "z". A null address skips the search.
    const char *bar = address != nullptr ? std::strrchr(address, '|') : nullptr;
    if (asf_assoc_conn_init(c, 0, "", bar != nullptr ? bar + 1 : "") != 0) {
        asf_assoc_free(a);
        c->ascid = nullptr;
        return nullptr;
    }
    return a;
}

void drop(asf_assoc *a)
{
    if (a == nullptr)
        return;
    // A fresh call block keeps the close from overwriting the outcome in the caller's block. The
    // close result is ignored, so the association is freed either way.
    asf_callctl c{};
    c.flags = ASF_CALL_SYNC;
    c.timeout = -1;
    c.ascid = a;
    sl_close(&c, 10, nullptr);
    asf_assoc_free(a);
}

void take_header(sl_tool_packet *out, const sl_header &h)
{
    out->type = h.type;
    // The low seven bits are the level: 0x85 gives 5.
    out->level = h.byte3 & 0x7F;
    out->mux = (h.byte3 & SL_MUX_BIT) != 0 ? 1 : 0;
    out->value = h.value;
}

} // namespace

int32_t sl_tool_bound_port(asf_assoc *l)
{
    asf_transport *t = sl_transport_of(l);
    if (t == nullptr || t->drv.endpoint == nullptr)
        return -1;
    uint8_t addr[16] = {};
    int32_t len = sizeof addr;
    if (plat_getsockname(t->drv.endpoint->handle, addr, &len) != 0)
        return -1;
    uint16_t port;
    // The port sits at bytes 2 and 3 in network order, so 0x1F 0x90 becomes 8080.
    std::memcpy(&port, addr + 2, 2);
    return ntohs(port);
}

// Accepts null, and frees the payload but not the packet itself.
void sl_tool_packet_free(sl_tool_packet *p)
{
    if (p != nullptr)
        sl_bytes_free(&p->payload);
}

int32_t sl_tool_connect(const char *address, const char *request, int32_t length,
                        sl_tool_packet *out)
{
    *out = sl_tool_packet{};
    sl_layout_install();
    asf_callctl c;
    asf_assoc *a = bound(&c, ASF_KIND_CLIENT, address);
    if (a == nullptr) {
        out->ctl = c;
        return -1;
    }
    target t(address);
    // The length test comes first so that the compare stays inside the request. Only the first
    // seven bytes matter, so longer requests match too; a match opens with 257, anything else with
    // 513.
    bool text = request != nullptr && length >= 7 && std::memcmp(request, program_word, 7) == 0;
    sl_bytes rq{const_cast<char *>(request), length};
    int32_t rc = sl_connect(&c, open_kind | (text ? text_form : binary_form), &t.req,
                            SL_LEVEL_DEFAULT, &rq, &out->payload, nullptr);
    if (sl_session *s = sl_session_of(a); s != nullptr)
        take_header(out, s->peer);
    out->ctl = c;
    drop(a);
    if (rc == 0)
        return 0;
    return c.asfcode == ASF_REFUSED ? ASF_REFUSED : -1;
}

int32_t sl_tool_listen(const char *address, void (*ready)(void *arg, int32_t port), void *arg,
                       sl_tool_packet *out)
{
    *out = sl_tool_packet{};
    sl_layout_install();
    asf_callctl lc;
    asf_assoc *l = bound(&lc, ASF_KIND_LISTENER, address);
    if (l == nullptr) {
        out->ctl = lc;
        return -1;
    }
    target t(address);
    sl_listen_params params{0, SL_LEVEL_DEFAULT};
    if (sl_listen(&lc, &t.req, &params) != 0) {
        out->ctl = lc;
        drop(l);
        return -1;
    }
    // Runs on this thread once listening has succeeded and before the accept, so the callback must
    // return for a peer to be served. It gets -1 if the port can't be read.
    if (ready != nullptr)
        ready(arg, sl_tool_bound_port(l));
    asf_callctl sc;
    asf_assoc *s = bound(&sc, ASF_KIND_SERVER, address);
    if (s == nullptr) {
        out->ctl = sc;
        drop(l);
        return -1;
    }
    int32_t rc = sl_accept(&lc, s, &out->payload, nullptr);
    if (sl_session *ss = sl_session_of(s); ss != nullptr)
        take_header(out, ss->peer);
    out->ctl = lc;
    // Only an accepted request is answered. From here the response decides the result, and the
    // server association's block replaces the listener's.
    if (rc == 0) {
        sl_bytes empty{nullptr, 0};
        rc = sl_respond(&sc, 1, 0, &empty);
        out->ctl = sc;
    }
    drop(s);
    drop(l);
    return rc;
}
