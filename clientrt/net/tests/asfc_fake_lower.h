// A scripted stand-in for the session layer and the direct path below the connect layer: it
// records what the connect layer hands it and answers as the test says.  Also the usual
// records of a connect through the layer, built from the fixtures' request.
#ifndef CLIENTRT_NET_TESTS_ASFC_FAKE_LOWER_H
#define CLIENTRT_NET_TESTS_ASFC_FAKE_LOWER_H

#include "asfc_fixture.h"
#include "net/asf_assoc.h"
#include "net/asf_pack.h"
#include "net/asfc_state.h"
#include "oslib/vlmos.h"

#include <string>
#include <vector>

namespace asfc_fake {

using asfc_test::bytes;

// What the stand-in saw and what it answers with.
struct script {
    // connect
    int32_t connect_rc = 0;
    int32_t connect_code = 0;         // asfcode with a non-zero result (7, -908, ...)
    bytes reply;                      // handed out as the connect reply
    // Leaves the caller's reply untouched, which differs from handing out an empty reply.
    bool no_reply = false;
    int32_t kind = 0, level = 0;
    bytes request;
    const char *request_at = nullptr; // where the request lay (the exchange buffer)
    std::string address;
    // accept
    int32_t accept_rc = 0;
    bytes accepted;                   // the request the accept delivers
    int32_t desc_kind = 0;            // 0: no address value
    std::string desc_text;
    // respond, send, receive
    int32_t respond_rc = 0;
    int32_t session_kind = 0, refuse = -1;
    bytes response;
    const char *response_at = nullptr;
    bytes sent;
    bytes to_receive;
    // Kept here because f_receive hands out a pointer to it; the next f_receive overwrites what an
    // earlier caller still points at.
    rscbufctl receive_view{};
    // close and the rest
    std::vector<int32_t> closes;
    std::vector<std::string> calls;
    int32_t paused_ms = 0;
    int32_t lower_rc = 0;             // the answer of listen, send, close, save, ...
};

// One instance is shared by every function below and nothing in this header resets it, so a test
// that needs a clean start has to assign a fresh script.
inline script the;

// The extra byte gives even an empty vector a real block, so null data can only mean that the
// allocation failed. f_accept relies on this to report ASF_E_NOMEM.
inline sl_bytes copy_out(const bytes &b)
{
    sl_bytes out{};
    out.data = static_cast<char *>(vlmOS_alloc(nullptr, b.size() + 1));
    if (out.data == nullptr)
        return out;
    std::memcpy(out.data, b.data(), b.size());
    out.length = static_cast<int32_t>(b.size());
    return out;
}

// The call is recorded before the result is decided, so failed calls appear in the list too. A
// non-zero lower_rc is both switch and code: -908 makes the call return -1 with asfcode -908.
inline int32_t answer(asf_callctl *ctl, const char *what)
{
    the.calls.emplace_back(what);
    if (the.lower_rc != 0) {
        ctl->asfcode = the.lower_rc;
        return -1;
    }
    return 0;
}

inline int32_t f_listen(asf_callctl *ctl, asf_conn_request *req, const sl_listen_params *p)
{
    the.address = req->address->text;
    the.level = p->level;
    return answer(ctl, "listen");
}
// The request is copied, since its buffer may change after the call; request_at keeps the bare
// address for comparison and is not meant to be read through.
inline int32_t f_connect(asf_callctl *ctl, int32_t kind, asf_conn_request *target, int32_t level,
                         const sl_bytes *request, sl_bytes *reply, asf_assoc *)
{
    the.calls.emplace_back("connect");
    the.kind = kind;
    the.level = level;
    the.address = target->address->text;
    the.request.assign(reinterpret_cast<unsigned char *>(request->data),
                       reinterpret_cast<unsigned char *>(request->data) + request->length);
    the.request_at = request->data;
    // A refusal carries a reply just as a success does. With any other failure code, such as 7,
    // the caller's reply stays as it was.
    if (!the.no_reply && (the.connect_rc == 0 || the.connect_code == ASF_REFUSED))
        *reply = copy_out(the.reply);
    if (the.connect_rc != 0) {
        ctl->asfcode = the.connect_code;
        return -1;
    }
    return 0;
}
inline int32_t f_accept(asf_callctl *ctl, asf_assoc *, sl_bytes *request, asf_addr_desc **desc)
{
    the.calls.emplace_back("accept");
    if (the.accept_rc != 0) {
        ctl->asfcode = the.accept_rc;
        return -1;
    }
    *request = copy_out(the.accepted);
    if (request->data == nullptr) {
        ctl->asfcode = ASF_E_NOMEM;
        return -1;
    }
    // The address value needs both a non-zero desc_kind and a caller that asked for it.
    // Descriptor, address and text are separate allocations that pass to the caller.
    if (the.desc_kind != 0 && desc != nullptr) {
        auto *d = static_cast<asf_addr_desc *>(vlmOS_alloc(nullptr, sizeof(asf_addr_desc)));
        if (d != nullptr) {
            d->addr = static_cast<asf_addr_ref *>(vlmOS_alloc(nullptr, sizeof(asf_addr_ref)));
            if (d->addr != nullptr) {
                d->addr->kind = the.desc_kind;
                d->addr->text = asf_strdup(0, the.desc_text.c_str());
            }
        }
        *desc = d;
    }
    return 0;
}
// Has its own result field, respond_rc, so a test can fail the answer alone while the calls that
// go through lower_rc still succeed.
inline int32_t f_respond(asf_callctl *ctl, int32_t session_kind, int32_t refuse, const sl_bytes *r)
{
    the.calls.emplace_back("respond");
    the.session_kind = session_kind;
    the.refuse = refuse;
    the.response.assign(reinterpret_cast<unsigned char *>(r->data),
                        reinterpret_cast<unsigned char *>(r->data) + r->length);
    the.response_at = r->data;
    if (the.respond_rc != 0) {
        ctl->asfcode = the.respond_rc;
        return -1;
    }
    return 0;
}
// Appends, so sent holds the data of several sends in a row, including sends that are then
// answered with a failure.
inline int32_t f_send(asf_callctl *ctl, rscbufctl *buf)
{
    the.sent.insert(the.sent.end(), reinterpret_cast<unsigned char *>(buf->p),
                    reinterpret_cast<unsigned char *>(buf->p) + buf->size);
    return answer(ctl, "send");
}
// The view points straight into to_receive without a copy, so the test must not resize that vector
// while the result is in use.
inline int32_t f_receive(asf_callctl *ctl, rscbufctl **out)
{
    if (answer(ctl, "receive") != 0)
        return -1;
    the.receive_view = rscbufctl{};
    the.receive_view.p = reinterpret_cast<char *>(the.to_receive.data());
    the.receive_view.size = static_cast<int32_t>(the.to_receive.size());
    the.receive_view.type = -1;
    *out = &the.receive_view;
    return 0;
}
// The kind is stored even when the close then fails. f_drv_close writes to the same list, so only
// calls tells which layer was closed.
inline int32_t f_close(asf_callctl *ctl, int32_t kind, rscbufctl *)
{
    the.closes.push_back(kind);
    return answer(ctl, "close");
}
inline int32_t f_interrupt(asf_callctl *ctl, void *) { return answer(ctl, "interrupt"); }
inline int32_t f_inquire(asf_callctl *ctl, sl_inquiry *) { return answer(ctl, "inquire"); }
inline int32_t f_save(asf_callctl *ctl, asf_pack *) { return answer(ctl, "save"); }
inline int32_t f_restore(asf_callctl *ctl, asf_pack *) { return answer(ctl, "restore"); }
inline int32_t f_drv_connect(asf_callctl *ctl, asf_conn_request *req)
{
    the.address = req->address->text;
    return answer(ctl, "drv_connect");
}
inline int32_t f_drv_listen(asf_callctl *ctl, asf_conn_request *, int32_t)
{
    return answer(ctl, "drv_listen");
}
inline int32_t f_drv_accept(asf_callctl *ctl, asf_assoc *, asf_addr_desc **)
{
    return answer(ctl, "drv_accept");
}
inline int32_t f_drv_send(asf_callctl *ctl, rscbufctl *) { return answer(ctl, "drv_send"); }
// Hands back the association's own receive buffer, so a test of the direct path fills that buffer
// and not to_receive.
inline int32_t f_drv_receive(asf_callctl *ctl, rscbufctl **out)
{
    if (answer(ctl, "drv_receive") != 0)
        return -1;
    *out = ctl->ascid->bufs[ASF_SLOT_RECV];
    return 0;
}
inline int32_t f_drv_close(asf_callctl *ctl, int32_t kind)
{
    the.closes.push_back(kind);
    return answer(ctl, "drv_close");
}
// Adds up the requested time without sleeping, so tests can check the waiting and still run at
// once.
inline void f_pause(int32_t ms) { the.paused_ms += ms; }

// The entries are matched by position and must follow the member order of asfc_lower. Several
// share a signature, such as f_save and f_restore, so swapping them would still compile.
inline const asfc_lower table{f_listen,   f_connect,     f_accept,     f_respond,   f_send,
                              f_receive,  f_close,       f_interrupt,  f_inquire,   f_save,
                              f_restore,  f_drv_connect, f_drv_listen, f_drv_accept, f_drv_send,
                              f_drv_receive, f_drv_close, f_pause};

} // namespace asfc_fake

#endif
