// Stream sockets in Windows Sockets shape: Windows address layouts and option names in,
// Windows error numbers out.
#include "platform/sockets.h"
#include "platform/resolver.h"
#include "platform/fault.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Carries Winsock-shaped stream socket calls over to the system's sockets. Addresses pass through
// to_native and from_native, and failures become Windows numbers in the resolver's per-thread
// error slot, with -1 returned. Process-wide fault settings, made by plat_sock_fault_set, change
// what bind, connect and send do. A connect made to stall is remembered by its descriptor in a
// locked set, which plat_sock_poll and plat_getpeername consult until the descriptor is closed or
// handed out again, or the faults are reset.
std::atomic<int32_t> short_write{0};
// This and refuse_left count the connects still to be hit, each use taking one; short_write and
// ports_taken hold until changed.
std::atomic<int32_t> stall_left{0};
std::atomic<int32_t> refuse_left{0};
std::atomic<int32_t> ports_taken{0};
// The timeout last given to a poll on a stalled socket; -2 means there was none, which keeps it
// apart from the -1 a caller may pass for an endless wait.
std::atomic<int32_t> stall_timeout{-2};
std::mutex stalled_lock;
std::set<int> stalled;   // sockets whose connect was made to stall

int32_t wsa_of(int e)
{
    switch (e) {
    case EINTR: return PLAT_WSAEINTR;
    case EBADF: return PLAT_WSAEBADF;
    case EACCES: case EPERM: return PLAT_WSAEACCES;
    case EFAULT: return PLAT_WSAEFAULT;
    case EINVAL: return PLAT_WSAEINVAL;
    case EMFILE: case ENFILE: return PLAT_WSAEMFILE;
#if EAGAIN != EWOULDBLOCK
    // Where both names have one value, a second case label for it would not compile.
    case EAGAIN:
#endif
    // A non-blocking connect under way is EINPROGRESS here, but Winsock callers expect the
    // would-block error for it.
    case EWOULDBLOCK: case EINPROGRESS: return PLAT_WSAEWOULDBLOCK;
    case EALREADY: return PLAT_WSAEALREADY;
    case ENOTSOCK: return PLAT_WSAENOTSOCK;
    case EDESTADDRREQ: return PLAT_WSAEDESTADDRREQ;
    case EMSGSIZE: return PLAT_WSAEMSGSIZE;
    case EPROTOTYPE: return PLAT_WSAEPROTOTYPE;
    case ENOPROTOOPT: return PLAT_WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return PLAT_WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return PLAT_WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return PLAT_WSAEOPNOTSUPP;
    case EAFNOSUPPORT: case EPFNOSUPPORT: return PLAT_WSAEAFNOSUPPORT;
    case EADDRINUSE: return PLAT_WSAEADDRINUSE;
    case EADDRNOTAVAIL: return PLAT_WSAEADDRNOTAVAIL;
    case ENETDOWN: return PLAT_WSAENETDOWN;
    case ENETUNREACH: case EHOSTUNREACH: return PLAT_WSAENETUNREACH;
    case ENETRESET: return PLAT_WSAENETRESET;
    case ECONNABORTED: return PLAT_WSAECONNABORTED;
    case ECONNRESET: return PLAT_WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return PLAT_WSAENOBUFS;
    case EISCONN: return PLAT_WSAEISCONN;
    case ENOTCONN: return PLAT_WSAENOTCONN;
    case ESHUTDOWN: case EPIPE: return PLAT_WSAESHUTDOWN;
    case ETIMEDOUT: return PLAT_WSAETIMEDOUT;
    case ECONNREFUSED: return PLAT_WSAECONNREFUSED;
    // An error without a counterpart in this table is reported as an invalid argument.
    default: return PLAT_WSAEINVAL;
    }
}

int32_t fail(int e)
{
    plat_wsa_set_last_error(wsa_of(e));
    return -1;
}

int32_t fail_wsa(int32_t code)
{
    plat_wsa_set_last_error(code);
    return -1;
}

// A Windows IPv4 address into the system's; false when it is no IPv4 address.
bool to_native(const uint8_t *addr, int32_t len, sockaddr_in *out)
{
    // The layout is 16 bytes: family at 0, port at 2, address at 4, then padding. The fields are
    // copied bytewise because addr may be unaligned, and the port and address stay in network
    // order on both sides.
    if (addr == nullptr || len < 16)
        return false;
    uint16_t family;
    std::memcpy(&family, addr, 2);
    if (family != PLAT_SOCK_AF_INET)
        return false;
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    std::memcpy(&out->sin_port, addr + 2, 2);
    std::memcpy(&out->sin_addr.s_addr, addr + 4, 4);
    return true;
}

// The system's address into the Windows layout; false when there is no room or it is no
// IPv4 address.
bool from_native(const sockaddr_storage &ss, uint8_t *addr, int32_t *len)
{
    // On entry *len is the room in addr and must be at least 16; when this check fails, neither
    // addr nor *len is touched.
    if (addr == nullptr || len == nullptr || *len < 16 || ss.ss_family != AF_INET)
        return false;
    const auto &in = reinterpret_cast<const sockaddr_in &>(ss);
    std::memset(addr, 0, 16);
    uint16_t family = PLAT_SOCK_AF_INET;
    std::memcpy(addr, &family, 2);
    std::memcpy(addr + 2, &in.sin_port, 2);
    std::memcpy(addr + 4, &in.sin_addr.s_addr, 4);
    *len = 16;
    return true;
}

bool is_stalled(int s)
{
    std::lock_guard<std::mutex> g(stalled_lock);
    return stalled.count(s) != 0;
}

// The system reuses descriptor numbers, so opening, accepting and closing all drop the mark;
// otherwise a new socket could inherit the stall of an old one.
void forget_stalled(int s)
{
    std::lock_guard<std::mutex> g(stalled_lock);
    stalled.erase(s);
}

// Takes one from a fault counter; true when the fault applies to this call.
bool take(std::atomic<int32_t> &left)
{
    int32_t n = left.load();
    while (n > 0)
        if (left.compare_exchange_weak(n, n - 1))
            return true;
    return false;
}

using name_fn = int (*)(int, sockaddr *, socklen_t *);

// Serves both name queries, whose system calls share one signature. An address that is not IPv4
// and a buffer that is too small both end as PLAT_WSAEFAULT.
int32_t get_name(name_fn fn, plat_socket_t s, uint8_t *addr, int32_t *len)
{
    sockaddr_storage ss{};
    socklen_t n = sizeof ss;
    if (fn(s, reinterpret_cast<sockaddr *>(&ss), &n) != 0)
        return fail(errno);
    if (!from_native(ss, addr, len))
        return fail_wsa(PLAT_WSAEFAULT);
    return 0;
}

} // namespace

extern "C" {

int32_t plat_sock_startup(uint16_t version, uint16_t *granted)
{
    int32_t rc = plat_wsa_startup(version);
    // Version 1.1 is granted even when a higher one was asked for; on failure *granted is left
    // alone.
    if (rc == 0 && granted != nullptr)
        *granted = 0x0101;
    return rc;
}

int32_t plat_sock_cleanup(void) { return plat_wsa_cleanup(); }

plat_socket_t plat_socket(int32_t family, int32_t type, int32_t protocol)
{
    if (family != PLAT_SOCK_AF_INET)
        return fail_wsa(PLAT_WSAEAFNOSUPPORT);
    if (type != PLAT_SOCK_STREAM)
        return fail_wsa(PLAT_WSAESOCKTNOSUPPORT);
    if (protocol != 0 && protocol != IPPROTO_TCP)
        return fail_wsa(PLAT_WSAEPROTONOSUPPORT);
    if (plat_fault_hit(PLAT_FAULT_SOCKET_OPEN))
        return fail_wsa(PLAT_WSAEMFILE);
    // Close-on-exec keeps the socket out of programs this process starts.
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return fail(errno);
    forget_stalled(s);
    return s;
}

int32_t plat_bind(plat_socket_t s, const uint8_t *addr, int32_t len)
{
    sockaddr_in in;
    if (!to_native(addr, len, &in))
        return fail_wsa(PLAT_WSAEFAULT);
    // With the fault on, only binds that leave the port to the system fail. A socket with
    // IP_BIND_ADDRESS_NO_PORT set gets past, because the system then picks its port at connect
    // time, not here.
    if (ports_taken.load() != 0 && in.sin_port == 0) {
        int deferred = 0;
        socklen_t n = sizeof deferred;
        if (::getsockopt(s, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &deferred, &n) != 0 || deferred == 0)
            return fail_wsa(PLAT_WSAEADDRINUSE);
    }
    if (::bind(s, reinterpret_cast<sockaddr *>(&in), sizeof in) != 0)
        return fail(errno);
    return 0;
}

int32_t plat_listen(plat_socket_t s, int32_t backlog)
{
    return ::listen(s, backlog) == 0 ? 0 : fail(errno);
}

plat_socket_t plat_accept(plat_socket_t s, uint8_t *addr, int32_t *len)
{
    sockaddr_storage ss{};
    socklen_t n = sizeof ss;
    int c = ::accept4(s, reinterpret_cast<sockaddr *>(&ss), &n, SOCK_CLOEXEC);
    if (c < 0)
        return fail(errno);
    forget_stalled(c);
    // A null addr means the caller does not want the peer's address. If the address cannot be
    // delivered, the new connection is closed, since the caller gets only an error and would have
    // no descriptor to close.
    if (addr != nullptr && !from_native(ss, addr, len)) {
        ::close(c);
        return fail_wsa(PLAT_WSAEFAULT);
    }
    return c;
}

int32_t plat_connect(plat_socket_t s, const uint8_t *addr, int32_t len)
{
    sockaddr_in in;
    if (!to_native(addr, len, &in))
        return fail_wsa(PLAT_WSAEFAULT);
    // Refusals are used up before stalls: with one of each set, the first connect is refused, the
    // second stalls and the third is real. An address that fails the check above uses up neither.
    if (take(refuse_left))
        return fail_wsa(PLAT_WSAECONNREFUSED);
    if (take(stall_left)) {
        std::lock_guard<std::mutex> g(stalled_lock);
        // The system's connect is not called, so the socket stays unconnected while the caller
        // sees what a non-blocking connect under way looks like, even on a blocking socket.
        stalled.insert(s);
        return fail_wsa(PLAT_WSAEWOULDBLOCK);
    }
    if (::connect(s, reinterpret_cast<sockaddr *>(&in), sizeof in) != 0)
        return fail(errno);
    return 0;
}

int32_t plat_send(plat_socket_t s, const char *buf, int32_t len, int32_t flags)
{
    if (len < 0)
        return fail_wsa(PLAT_WSAEINVAL);
    int32_t limit = short_write.load();
    // With a limit of 10, a send of 25 bytes passes on at most 10 and returns that smaller count,
    // so the caller has to send the rest. A limit of 0 or less turns the cap off.
    size_t n = limit > 0 && len > limit ? static_cast<size_t>(limit) : static_cast<size_t>(len);
    // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE, which by default
    // ends the process; now it comes back as EPIPE. Flags other than out-of-band are dropped.
    int f = MSG_NOSIGNAL | ((flags & PLAT_MSG_OOB) != 0 ? MSG_OOB : 0);
    ssize_t r = ::send(s, buf, n, f);
    return r < 0 ? fail(errno) : static_cast<int32_t>(r);
}

int32_t plat_recv(plat_socket_t s, char *buf, int32_t len, int32_t flags)
{
    if (len < 0)
        return fail_wsa(PLAT_WSAEINVAL);
    int f = (flags & PLAT_MSG_OOB) != 0 ? MSG_OOB : 0;
    ssize_t r = ::recv(s, buf, static_cast<size_t>(len), f);
    // A result of 0 for a non-zero len means the peer has ended its side of the stream; it is not
    // an error.
    return r < 0 ? fail(errno) : static_cast<int32_t>(r);
}

int32_t plat_closesocket(plat_socket_t s)
{
    // The mark goes before the close: once closed, the number may be given to another thread's
    // socket, whose own mark would then be erased.
    forget_stalled(s);
    return ::close(s) == 0 ? 0 : fail(errno);
}

int32_t plat_shutdown(plat_socket_t s, int32_t how)
{
    // Any value other than 0 or 1 shuts down both directions.
    int h = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
    return ::shutdown(s, h) == 0 ? 0 : fail(errno);
}

int32_t plat_setsockopt(plat_socket_t s, int32_t level, int32_t name, const char *value,
                        int32_t len)
{
    if (value == nullptr)
        return fail_wsa(PLAT_WSAEFAULT);
    int r;
    if (level == PLAT_SOL_SOCKET && name == PLAT_SO_LINGER) {
        if (len < 4)
            return fail_wsa(PLAT_WSAEFAULT);
        // The caller's linger is two 16-bit fields, while the system's has two ints, so it is
        // rebuilt rather than passed through. On a little-endian machine the bytes 1, 0, 30, 0
        // mean on, with 30 seconds.
        uint16_t on, secs;
        std::memcpy(&on, value, 2);
        std::memcpy(&secs, value + 2, 2);
        linger l{on != 0 ? 1 : 0, secs};
        r = ::setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    } else {
        if (len < 1)
            return fail_wsa(PLAT_WSAEFAULT);
        int v = 0;
        // An option shorter than an int is read from its first byte alone, so a one-byte flag
        // works as well as a four-byte one.
        if (len >= 4)
            std::memcpy(&v, value, 4);
        else
            v = static_cast<unsigned char>(value[0]);
        int lv, nm;
        // Level and name are translated as a pair; a pair outside this list is refused before the
        // socket is touched.
        if (level == PLAT_SOL_SOCKET && name == PLAT_SO_REUSEADDR)
            lv = SOL_SOCKET, nm = SO_REUSEADDR;
        else if (level == PLAT_SOL_SOCKET && name == PLAT_SO_KEEPALIVE)
            lv = SOL_SOCKET, nm = SO_KEEPALIVE;
        else if (level == PLAT_IPPROTO_TCP && name == PLAT_TCP_NODELAY)
            lv = IPPROTO_TCP, nm = TCP_NODELAY;
        else if (level == PLAT_IPPROTO_IP && name == PLAT_IP_BIND_ADDRESS_NO_PORT)
            lv = IPPROTO_IP, nm = IP_BIND_ADDRESS_NO_PORT;
        else
            return fail_wsa(PLAT_WSAENOPROTOOPT);
        r = ::setsockopt(s, lv, nm, &v, sizeof v);
    }
    return r == 0 ? 0 : fail(errno);
}

int32_t plat_getpeername(plat_socket_t s, uint8_t *addr, int32_t *len)
{
    if (is_stalled(s))
        return fail_wsa(PLAT_WSAENOTCONN);
    return get_name(::getpeername, s, addr, len);
}

int32_t plat_getsockname(plat_socket_t s, uint8_t *addr, int32_t *len)
{
    return get_name(::getsockname, s, addr, len);
}

int32_t plat_ioctlsocket(plat_socket_t s, uint32_t cmd, uint32_t *arg)
{
    if (arg == nullptr)
        return fail_wsa(PLAT_WSAEFAULT);
    if (cmd == PLAT_FIONBIO) {
        int fl = ::fcntl(s, F_GETFL);
        if (fl < 0)
            return fail(errno);
        // Only the non-blocking bit changes; the other status flags are written back as they were
        // read.
        fl = *arg != 0 ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
        return ::fcntl(s, F_SETFL, fl) == 0 ? 0 : fail(errno);
    }
    if (cmd == PLAT_SIOCSPGRP) {
        // The cast brings back a negative owner, which F_SETOWN takes as a process group:
        // 0xFFFFFF9C becomes -100, group 100.
        int owner = static_cast<int>(*arg);
        return ::fcntl(s, F_SETOWN, owner) == 0 ? 0 : fail(errno);
    }
    return fail_wsa(PLAT_WSAEINVAL);
}

// Returns 1 when poll reports something, 0 when the wait ran out and -1 on failure. *revents is
// cleared first, so the last two cases leave no old events behind.
int32_t plat_sock_poll(plat_socket_t s, int32_t events, int32_t timeout_ms, int32_t *revents)
{
    if (revents != nullptr)
        *revents = 0;
    // Only a wait for writability, the sign of a finished connect, meets the stall; a wait for
    // input alone goes to the system.
    if ((events & PLAT_POLL_OUT) != 0 && is_stalled(s)) {
        // A stalled connect never completes; the wait expires without waiting.
        stall_timeout.store(timeout_ms);
        return 0;
    }
    pollfd p{s, 0, 0};
    if ((events & PLAT_POLL_IN) != 0)
        p.events |= POLLIN;
    if ((events & PLAT_POLL_OUT) != 0)
        p.events |= POLLOUT;
    if ((events & PLAT_POLL_PRI) != 0)
        p.events |= POLLPRI;
    int r = ::poll(&p, 1, timeout_ms < 0 ? -1 : timeout_ms);
    if (r < 0)
        return fail(errno);
    if (r == 0)
        return 0;
    // The system's poll counts a descriptor that is not open as a ready one with POLLNVAL set, so
    // it is turned into a failure here.
    if ((p.revents & POLLNVAL) != 0)
        return fail_wsa(PLAT_WSAENOTSOCK);
    if (revents != nullptr) {
        int32_t e = 0;
        if ((p.revents & POLLIN) != 0) e |= PLAT_POLL_IN;
        if ((p.revents & POLLOUT) != 0) e |= PLAT_POLL_OUT;
        if ((p.revents & POLLPRI) != 0) e |= PLAT_POLL_PRI;
        // Errors and hang-ups are reported even when not asked for, so a result of 1 does not
        // prove that a requested event came.
        if ((p.revents & POLLERR) != 0) e |= PLAT_POLL_ERR;
        if ((p.revents & POLLHUP) != 0) e |= PLAT_POLL_HUP;
        *revents = e;
    }
    return 1;
}

void plat_sock_fault_set(enum plat_sock_fault fault, int32_t value)
{
    switch (fault) {
    case PLAT_SOCK_SHORT_WRITE: short_write.store(value); break;
    case PLAT_SOCK_CONNECT_STALL: stall_left.store(value); break;
    case PLAT_SOCK_CONNECT_REFUSE: refuse_left.store(value); break;
    case PLAT_SOCK_PORTS_TAKEN: ports_taken.store(value); break;
    default: break;
    }
}

int32_t plat_sock_stall_timeout(void) { return stall_timeout.load(); }

void plat_sock_fault_reset(void)
{
    short_write.store(0);
    stall_left.store(0);
    refuse_left.store(0);
    ports_taken.store(0);
    stall_timeout.store(-2);
    std::lock_guard<std::mutex> g(stalled_lock);
    // Sockets stalled earlier lose their mark as well and from now on behave as ordinary
    // unconnected ones.
    stalled.clear();
}

} // extern "C"
