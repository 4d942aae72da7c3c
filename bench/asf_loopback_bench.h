// Shared by the transport benchmarks: a synchronous call block, a listener's port and one
// message through a TCP driver's own send and receive calls.
#ifndef BENCH_ASF_LOOPBACK_BENCH_H
#define BENCH_ASF_LOOPBACK_BENCH_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "net/asf_assoc.h"
#include "net/asf_driver.h"
#include "platform/sockets.h"

namespace kit_bench {

// A call block that waits for its operation on the association.
inline asf_callctl ctl_of(asf_assoc *a)
{
    asf_callctl c{};
    c.flags = ASF_CALL_SYNC;
    c.timeout = -1;
    c.ascid = a;
    return c;
}

// A bare connection to the loopback port: it wakes a listener waiting in accept, which then
// finds no request and sees that it is asked to stop.  The connect waits at most two
// seconds: a listener whose queue is full never answers it.
inline void wake_accept(uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    in.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&in), sizeof in) != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 2000);
    }
    ::close(fd);
}

// The driver context of the association's transport record.
inline asf_drvctx *drv_of(asf_assoc *a) { return &static_cast<asf_transport *>(a->transport)->drv; }

// The port a listening driver context's endpoint was bound to, in host order.
inline uint16_t listen_port(const asf_drvctx *drv)
{
    uint8_t addr[16];
    int32_t len = sizeof addr;
    plat_getsockname(drv->endpoint->handle, addr, &len);
    uint16_t port;
    std::memcpy(&port, addr + 2, 2);
    return ntohs(port);
}

// n bytes in one send buffer through the driver alone.
inline int32_t drv_send_bytes(asf_assoc *a, const char *data, int32_t n)
{
    rscbufctl *b = nullptr;
    if (asf_assoc_buf_take(a, ASF_PARK_SEND, &b) != 0)
        return -1;
    std::memcpy(b->p, data, static_cast<size_t>(n));
    b->size = n;
    asf_callctl c = ctl_of(a);
    return drv_of(a)->ops.drv_send(drv_of(a), b, &c);
}

// Receives until n bytes have come, copying at most n of them to out when it is not null;
// false when the peer is gone.
inline bool drv_recv_bytes(asf_assoc *a, int32_t n, char *out)
{
    int32_t got = 0;
    while (got < n) {
        rscbufctl *b = nullptr;
        asf_callctl c = ctl_of(a);
        if (drv_of(a)->ops.drv_recv(drv_of(a), &b, &c) != 0)
            return false;
        int32_t take = b->size < n - got ? b->size : n - got;
        if (out != nullptr)
            std::memcpy(out + got, b->p, static_cast<size_t>(take));
        got += b->size;
        asf_assoc_buf_park(a, ASF_PARK_RECV, b);
    }
    return true;
}

} // namespace kit_bench

#endif
