// The association calls that the hand-over tool and its end-to-end test share: call blocks
// and requests, a round trip of bytes, init and shutdown, and the open of a CONNECT to the
// default server.
#ifndef CLIENTRT_NET_TESTS_ASF_HANDOVER_CALLS_H
#define CLIENTRT_NET_TESTS_ASF_HANDOVER_CALLS_H

#include <cstdio>
#include <cstring>
#include <string>

#include "net/asf.h"
#include "net/asfc_records.h"

namespace handover_calls {

// Synchronous, with a time limit of 10000. A null association serves the calls that need none yet:
// init, shutdown and open.
inline asf_callctl call_block(asf_assoc *a)
{
    asf_callctl c{};
    c.flags = ASF_CALL_SYNC;
    c.timeout = 10000;
    c.ascid = a;
    return c;
}

inline asf_request request(int32_t service)
{
    asf_request r;
    // Zeroed before asf_request_init runs, so what that sets survives and each field a caller
    // leaves alone is zero or null.
    std::memset(&r, 0, sizeof r);
    asf_request_init(service, &r);
    return r;
}

inline std::string hex(const char *p, int32_t n)
{
    std::string out;
    char two[3];
    for (int32_t i = 0; i < n; ++i) {
        // The cast matters where char is signed: byte 0x80 would widen to FFFFFF80 and be cut to
        // "FF" by the three-byte buffer instead of giving "80".
        std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(p[i]));
        out += two;
    }
    return out;
}

// Sends the bytes and returns the reply as hexadecimal, or "!" and the code.
inline std::string round_trip(asf_assoc *a, const std::string &bytes)
{
    // One block serves all three calls, so its asfcode is that of the call that just failed. The
    // "!" cannot be mistaken for a reply, as hex digits never contain it; an empty reply gives an
    // empty string.
    asf_callctl c = call_block(a);
    asf_request g = request(ASF_GETBUFFER);
    if (ASF_Call(&c, &g) != 0)
        return "!getbuffer " + std::to_string(c.asfcode);
    rscbufctl *b = g.u.getbuffer.buf;
    std::memcpy(b->p, bytes.data(), bytes.size());
    b->size = static_cast<int32_t>(bytes.size());
    asf_request s = request(ASF_SEND);
    s.u.send.bufflag = -1;
    s.u.send.buf = b;
    if (ASF_Call(&c, &s) != 0)
        return "!send " + std::to_string(c.asfcode);
    asf_request r = request(ASF_RECEIVE);
    if (ASF_Call(&c, &r) != 0)
        return "!receive " + std::to_string(c.asfcode);
    return hex(r.u.receive.buf->p, r.u.receive.buf->size);
}

// The block belongs to the caller so that asfcode can still be read after a failure.
inline int shutdown_layer(int32_t flags, asf_callctl *c)
{
    *c = call_block(nullptr);
    asf_request r = request(ASF_SHUTDOWN);
    r.u.shutdown.flags = flags;
    return ASF_Call(c, &r);
}

// With the inherit flag and a status record, client receives the association taken over. On
// failure it is left unwritten and the code is printed as a key=value line.
inline bool init_layer(uint32_t flags, uint8_t *client_status, asf_assoc **client)
{
    asf_callctl c = call_block(nullptr);
    asf_request r = request(ASF_INIT);
    r.u.init.flags = flags;
    r.u.init.client_status = client_status;
    if (ASF_Call(&c, &r) != 0) {
        std::printf("init_asfcode=%d\n", c.asfcode);
        return false;
    }
    if (client != nullptr)
        *client = r.u.init.client;
    return true;
}

// The open of a CONNECT to the default server with the user's login.
inline asf_assoc *open_default(const char *user, const std::string &password, uint8_t *status)
{
    asf_conninfo *ci = asf_conninfo_new();
    asf_connitem *item = asf_connitem_new(ASFC_ITEM_OPTIONS);
    evlist *env = asfc_evlist_new(1);
    std::strcpy(ci->service, "srvexec");
    ci->version = asfc_strdup("9.250");
    ci->protocol = asfc_strdup("sqli");
    ci->capability = 311;
    ci->cred.kind = 1;
    ci->cred.user = asfc_strdup(user);
    ci->cred.password = asfc_strdup(password.c_str());
    ci->proto.version = -1;
    ci->proto.revision = -1;
    // The item was made with ASFC_ITEM_OPTIONS, which is why its ptr is read as connect options.
    auto *opts = static_cast<asf_connopts *>(item->ptr);
    opts->kind = 11;
    opts->flags = 0x3;
    asf_request r = request(ASF_ASSOCOPEN);
    r.u.open.address = {7, nullptr};
    r.u.open.attempts = 1;
    r.u.open.status = status;
    r.u.open.conninfo = ci;
    r.u.open.env = env;
    r.u.open.connitem = item;
    asf_callctl c = call_block(nullptr);
    // Twice the usual limit for the open.
    c.timeout = 20000;
    asf_assoc *a = nullptr;
    if (ASF_Call(&c, &r) == 0)
        a = r.u.open.assoc;
    else
        std::printf("open_asfcode=%d\n", c.asfcode);
    // Freed whether or not the open worked. The request still points at these records, so it must
    // not be used again; the association was copied out first.
    asf_conninfo_free(ci);
    asf_connitem_free(item);
    asfc_evlist_free(env);
    return a;
}

} // namespace handover_calls

#endif
