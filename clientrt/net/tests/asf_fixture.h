// A started runtime with the association layer's built-in service table, fake bodies the
// tests configure, and helpers that make associations in a chosen state.
#ifndef CLIENTRT_NET_TESTS_ASF_FIXTURE_H
#define CLIENTRT_NET_TESTS_ASF_FIXTURE_H

#include "core/tests/rt_fixture.h"
#include "net/asf_assoc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace asf_test {

// What the fake open body answers.
inline int32_t open_code = 0;
// Fills the call block as a body of the layers below would and returns its result.
inline int32_t answer(asf_callctl *ctl, int32_t code, int32_t oserr = 0)
{
    ctl->asfcode = code;
    ctl->oserr = oserr;
    return code == 0 ? 0 : -1;
}
inline int32_t fake_open(asf_callctl *ctl, asf_assoc_state *, asf_request *)
{
    return answer(ctl, open_code, open_code == ASF_REFUSED ? -329 : 0);
}
inline int32_t fake_ok(asf_callctl *ctl, asf_assoc_state *, asf_request *)
{
    return answer(ctl, 0);
}
// A listen body that puts the listener on the process list, as the listen service does.
inline int32_t fake_listen(asf_callctl *ctl, asf_assoc_state *st, asf_request *)
{
    return asf_list_insert(st->self, nullptr) == 0 ? answer(ctl, 0) : answer(ctl, -25546);
}
// An accept body that makes the new server association.
inline int32_t fake_accept(asf_callctl *ctl, asf_assoc_state *, asf_request *req)
{
    asf_assoc *n = asf_assoc_new(ctl, ASF_KIND_SERVER, req->u.accept.status);
    if (n == nullptr)
        return -1;
    req->u.accept.assoc = n;
    return answer(ctl, 0);
}

// A synchronous call block on a (timeout -1: no time limit).
inline asf_callctl fresh_ctl(asf_assoc *a = nullptr, int32_t timeout = -1)
{
    asf_callctl c{};
    c.flags = ASF_CALL_SYNC;
    c.timeout = timeout;
    c.ascid = a;
    return c;
}

inline asf_request request(int32_t service)
{
    asf_request r;
    std::memset(&r, 0, sizeof r);
    asf_request_init(service, &r);
    return r;
}

// One call under a fresh call block; its result and the block.
struct outcome {
    int32_t rc;
    asf_callctl ctl;
};
inline outcome call(asf_assoc *a, asf_request &r)
{
    outcome o{0, fresh_ctl(a)};
    o.rc = ASF_Call(&o.ctl, &r);
    return o;
}
inline outcome call(asf_assoc *a, int32_t service)
{
    asf_request r = request(service);
    return call(a, r);
}

class Layer : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        rt_test::Runtime::SetUp();
        asf_services_reset();
        open_code = 0;
        send_buf.buff = send_area;
        send_buf.lbuff = sizeof send_area;
        send_buf.p_offset = 6;
        asf_buf_reset(&send_buf);
    }
    void TearDown() override
    {
        if (asf_global_get() != nullptr) {
            EXPECT_EQ(call(nullptr, ASF_SHUTDOWN).rc, 0);
        }
        asf_services_reset();
        rt_test::Runtime::TearDown();
    }

    void init_layer()
    {
        asf_request r = request(ASF_INIT);
        r.u.init.flags = ASF_INIT_FULL;
        r.u.init.config = 42;
        outcome o = call(nullptr, r);
        ASSERT_EQ(o.rc, 0);
        ASSERT_NE(asf_global_get(), nullptr);
    }

    // An established client association (state 1) on the process client list, with the
    // send buffer parked.
    asf_assoc *established(uint32_t flags = 0, asf_assoc *parent = nullptr)
    {
        if (asf_global_get() == nullptr)
            init_layer();
        asf_services.rows[ASF_ASSOCOPEN].fn = fake_open;
        open_code = 0;
        asf_request r = request(ASF_ASSOCOPEN);
        r.u.open.flags = flags;
        r.u.open.status = status;
        r.u.open.parent = parent;
        outcome o = call(nullptr, r);
        EXPECT_EQ(o.rc, 0);
        EXPECT_EQ(o.ctl.asfcode, 0);
        asf_assoc *a = r.u.open.assoc;
        EXPECT_NE(a, nullptr);
        EXPECT_EQ(o.ctl.ascid, a);
        if (a != nullptr && parent == nullptr) {
            EXPECT_EQ(asf_assoc_buf_park(a, ASF_BUF_SEND | ASF_BUF_DATA, &send_buf), 0);
        }
        return a;
    }

    uint8_t status[2] = {9, 9};
    char send_area[64] = {};
    rscbufctl send_buf{};
};

} // namespace asf_test

#endif
