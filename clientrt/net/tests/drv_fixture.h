// Bare associations with a socket transport record, loopback listeners and clients, and the
// platform's socket, resolver and wait hooks put back after every test.
#ifndef CLIENTRT_NET_TESTS_DRV_FIXTURE_H
#define CLIENTRT_NET_TESTS_DRV_FIXTURE_H

#include "core/tests/rt_fixture.h"
#include "net/tests/asf_fixture.h"
#include "net/asf_assoc.h"
#include "net/asf_driver.h"
#include "net/net_lookup.h"
#include "net/srvdir.h"
#include "platform/resolver.h"
#include "platform/sockets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

namespace drv_test {

inline int sleeps = 0;
inline void count_sleep(int32_t) { ++sleeps; }

class Drv : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        rt_test::Runtime::SetUp();
        asf_conn_layout_set(sizeof(void *), 0, sizeof(asf_transport));
        asf_wait_reset();
        plat_sock_fault_reset();
        plat_resolver_reset();
        net_lookup_sleep = count_sleep;
        sleeps = 0;
    }
    void TearDown() override
    {
        for (asf_assoc *a : made) {
            asf_drvctx *d = drv(a);
            if (d->endpoint != nullptr) {
                asf_callctl c = ctl(a);
                d->ops.drv_close(d, 0, &c);
            }
            asf_assoc_free(a);
        }
        made.clear();
        asf_conn_layout_set(0, 0, 0);
        asf_wait_reset();
        plat_sock_fault_reset();
        plat_resolver_reset();
        rt_test::Runtime::TearDown();
    }

    // An association whose transport record is the "soctcp" (or given) row's.
    asf_assoc *assoc(int32_t kind = ASF_KIND_CLIENT, int32_t id = ASF_PROTO_TCP,
                     const char *name = "soctcp")
    {
        asf_callctl c{};
        asf_assoc *a = asf_assoc_new(&c, kind, nullptr);
        EXPECT_NE(a, nullptr);
        c.ascid = a;
        EXPECT_EQ(asf_assoc_transport_alloc(&c), 0);
        std::memset(a->transport, 0, sizeof(asf_transport));
        asf_drvctx *d = drv(a);
        d->protocol_id = id;
        d->name = name;
        d->kind = "socket";
        made.push_back(a);
        return a;
    }
    static asf_drvctx *drv(asf_assoc *a) { return &static_cast<asf_transport *>(a->transport)->drv; }
    static asf_callctl ctl(asf_assoc *a, int32_t timeout = -1)
    {
        return asf_test::fresh_ctl(a, timeout);
    }

    // A connect request for an address text.
    struct request {
        asf_addr_ref ref{};
        srv_options opts{};
        asf_conn_request req{};
        std::string text;
        explicit request(std::string t, int32_t keepalive = 0, int32_t bufsize = 0) : text(std::move(t))
        {
            ref.kind = 1;
            ref.text = text.data();
            opts.keepalive = keepalive;
            opts.bufsize = bufsize;
            req.address = &ref;
            req.options = &opts;
        }
    };

    // A listener on 127.0.0.1 at a port of the system's choosing.
    asf_assoc *listener(uint16_t *port, int32_t keepalive = 0)
    {
        asf_assoc *l = assoc(ASF_KIND_LISTENER);
        request r("127.0.0.1||soctcp", keepalive);
        asf_callctl c = ctl(l);
        EXPECT_EQ(asf_soc_ops.drv_listen(drv(l), &r.req, 0, &c), 0) << c.asfcode;
        uint8_t addr[16];
        int32_t len = sizeof addr;
        EXPECT_EQ(plat_getsockname(drv(l)->endpoint->handle, addr, &len), 0);
        uint16_t p;
        std::memcpy(&p, addr + 2, 2);
        *port = ntohs(p);
        return l;
    }

    asf_assoc *client(uint16_t port, int32_t bufsize = 0, int32_t keepalive = 0)
    {
        asf_assoc *a = assoc();
        request r("127.0.0.1|" + std::to_string(port) + "|soctcp", keepalive, bufsize);
        asf_callctl c = ctl(a);
        EXPECT_EQ(asf_soc_ops.drv_connect(drv(a), &r.req, &c), 0) << c.asfcode << " " << c.oserr;
        return a;
    }

    // The accepted side: a copy of the listener's record without its endpoint.
    asf_assoc *accepted(asf_assoc *l, asf_addr_desc **desc = nullptr)
    {
        asf_assoc *s = assoc(ASF_KIND_SERVER);
        std::memcpy(s->transport, l->transport, sizeof(asf_transport));
        drv(s)->endpoint = nullptr;
        asf_callctl c = ctl(s);
        asf_addr_desc *mine = nullptr;
        EXPECT_EQ(drv(l)->ops.drv_accept(drv(l), s, desc != nullptr ? desc : &mine, &c), 0)
            << c.asfcode;
        asf_addr_desc_free(mine);
        return s;
    }

    // Sends bytes through the association's send record.
    int32_t send(asf_assoc *a, const std::string &bytes, asf_callctl *out = nullptr)
    {
        rscbufctl *b = nullptr;
        EXPECT_EQ(asf_assoc_buf_take(a, ASF_PARK_SEND, &b), 0);
        if (b == nullptr)
            return -1;
        EXPECT_LE(static_cast<int32_t>(bytes.size()), b->size);
        std::memcpy(b->p, bytes.data(), bytes.size());
        b->size = static_cast<int32_t>(bytes.size());
        asf_callctl c = ctl(a);
        int32_t rc = drv(a)->ops.drv_send(drv(a), b, &c);
        if (out != nullptr)
            *out = c;
        return rc;
    }

    // Receives until n bytes arrived (or a failure).
    std::string recv(asf_assoc *a, size_t n, int32_t timeout = -1)
    {
        std::string got;
        while (got.size() < n) {
            rscbufctl *b = nullptr;
            asf_callctl c = ctl(a, timeout);
            if (drv(a)->ops.drv_recv(drv(a), &b, &c) != 0)
                break;
            got.append(b->p, static_cast<size_t>(b->size));
            asf_assoc_buf_park(a, ASF_PARK_RECV, b);
        }
        return got;
    }

    std::vector<asf_assoc *> made;
};

} // namespace drv_test

#endif
