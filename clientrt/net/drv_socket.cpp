// The socket transports "soctcp" (TCP over IPv4) and "socosi" (ISO transport, which this
// system's sockets do not offer: its sockets cannot be created).  The platform's socket
// calls report Windows Sockets errors; the wrappers turn them into the small error numbers
// the operations test (4 interrupted, 35 would block, 36 in progress, 48 address in use).
#include <arpa/inet.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/asf_assoc.h"
#include "net/asf_driver.h"
#include "net/asf_pack.h"
#include "net/net_lookup.h"
#include "net/net_support.h"
#include "net/srvdir.h"
#include "oslib/crt_vector.h"
#include "oslib/vlmos.h"
#include "platform/resolver.h"
#include "platform/sockets.h"
#include "platform/threads.h"

// Carries associations over sockets for two transports that share their operations and differ in
// how addresses are read and written. Connect and listen select the driver, then reach the address
// functions through drv->ops, open a socket and keep its handle in an endpoint that send, receive
// and close work from. Most platform calls go through sock_call, which leaves a small number in
// err() for set_code to record. A transfer record taken from the association is parked back when
// the transfer fails. The association armed for urgent data is state shared between threads.
extern "C" int32_t rhostname(char *buf, int32_t size);

namespace {

constexpr int32_t native_size = 72;
constexpr int32_t e_intr = 4;
constexpr int32_t e_wouldblock = 35;
constexpr int32_t e_inprogress = 36;
constexpr int32_t e_addrinuse = 48;
constexpr int32_t connect_wait_floor_ms = 20000;
constexpr int32_t listen_backlog = 512;
constexpr int32_t max_host = 255;
constexpr int32_t max_service = 127;

struct errmap {
    int32_t wsa;
    int32_t err;
};

// Calls have tables of their own because one socket error can need different numbers: 10035
// becomes 35, would block, for accept, send and receive, but 36, in progress, for connect, where
// soc_connect goes on to wait.
constexpr errmap accept_map[] = {{10004, 4}, {10014, 14}, {10022, 22}, {10024, 24},
                                 {10035, 35}, {10036, 36}, {10038, 9}, {10045, 45},
                                 {10050, 50}, {10055, 55}, {10093, 50}};
constexpr errmap bind_map[] = {{10014, 14}, {10022, 9}, {10036, 36}, {10038, 38}, {10047, 49},
                               {10048, 48}, {10050, 13}, {10055, 55}, {10093, 50}};
constexpr errmap close_map[] = {{10004, 4}, {10035, 35}, {10036, 36}, {10038, 9}, {10050, 50},
                                {10093, 50}};
constexpr errmap connect_map[] = {{10004, 4}, {10014, 14}, {10022, 22}, {10024, 9},
                                  {10035, 36}, {10036, 36}, {10038, 38}, {10039, 39},
                                  {10047, 47}, {10048, 48}, {10049, 49}, {10050, 50},
                                  {10051, 51}, {10055, 55}, {10056, 56}, {10060, 60},
                                  {10061, 61}, {10093, 50}};
constexpr errmap ioctl_map[] = {{10022, 22}, {10036, 36}, {10038, 9}, {10050, 50}, {10093, 50}};
constexpr errmap listen_map[] = {{10022, 22}, {10024, 24}, {10036, 36}, {10038, 38},
                                 {10045, 45}, {10048, 48}, {10050, 50}, {10055, 55},
                                 {10056, 56}, {10093, 50}};
constexpr errmap recv_map[] = {{10004, 4}, {10022, 14}, {10035, 35}, {10036, 36}, {10038, 38},
                               {10040, 40}, {10045, 9}, {10050, 50}, {10053, 53}, {10054, 54},
                               {10057, 57}, {10058, 58}, {10093, 50}};
constexpr errmap send_map[] = {{10004, 4}, {10013, 13}, {10014, 14}, {10022, 22}, {10035, 35},
                               {10036, 36}, {10038, 38}, {10040, 40}, {10045, 45}, {10050, 50},
                               {10052, 9}, {10053, 53}, {10054, 54}, {10055, 55}, {10057, 57},
                               {10058, 58}, {10093, 50}};
constexpr errmap setopt_map[] = {{10014, 14}, {10022, 14}, {10036, 36}, {10038, 38},
                                 {10042, 42}, {10050, 50}, {10052, 52}, {10057, 9},
                                 {10093, 50}};
constexpr errmap shutdown_map[] = {{10022, 22}, {10036, 36}, {10038, 38}, {10050, 50},
                                   {10057, 57}, {10093, 50}};
constexpr errmap socket_map[] = {{10024, 24}, {10036, 36}, {10041, 41}, {10043, 43},
                                 {10044, 13}, {10047, 13}, {10050, 50}, {10055, 55},
                                 {10093, 50}};
constexpr errmap peer_map[] = {{10057, 57}, {10038, 38}, {10014, 14}};

int &err() { return *crtv_errno(); }

// The call's result; on its failure value errno takes the table's number for the socket
// error (an error outside the table leaves errno alone).  Interrupted calls are repeated.
template <size_t N, class F>
int32_t sock_call(const errmap (&map)[N], F call)
{
    // The call may run several times, so the lambda must be repeatable. Neither a success nor an
    // error outside the table resets err(), which is why the transfers set it to 0 beforehand.
    for (;;) {
        int32_t r = call();
        if (r != -1)
            return r;
        int32_t wsa = plat_wsa_get_last_error();
        for (const errmap &m : map)
            if (m.wsa == wsa)
                err() = m.err;
        if (wsa != PLAT_WSAEINTR)
            return -1;
    }
}

int32_t sock_close(int32_t s) { return sock_call(close_map, [&] { return plat_closesocket(s); }); }

// The association and context whose urgent data the socket transports take.  Associations
// of other threads arm and close beside it, so both are atomic.
std::atomic<asf_assoc *> urgent_assoc{nullptr};
std::atomic<asf_drvctx *> urgent_drv{nullptr};

bool is_osi(const asf_drvctx *drv) { return drv->protocol_id == ASF_PROTO_OSI; }

void set_code(asf_callctl *ctl, int32_t code) { asf_seterr(ctl, code, err()); }

// The positive "no table" condition leaves oserr alone.
void set_notable(asf_callctl *ctl)
{
    if (ctl != nullptr)
        ctl->asfcode = ASF_DRV_E_NOTABLE;
}

int32_t buffer_size_of(const asf_conn_request *req)
{
    if (req != nullptr && req->options != nullptr && req->options->bufsize > 0)
        return req->options->bufsize;
    return ASF_DEFAULT_BUFSIZE;
}

int32_t option_word_of(const asf_conn_request *req)
{
    // The two words differ in bit 0x2 (15 is 1111 and 13 is 1101 in binary), the bit that
    // soc_set_options tests before it asks for keepalive.
    return req != nullptr && req->options != nullptr && req->options->keepalive != 0 ? 15 : 13;
}

int32_t new_socket(asf_drvctx *drv, asf_callctl *ctl)
{
    int32_t family, type, proto;
    if (drv->protocol_id == ASF_PROTO_TCP) {
        family = PLAT_SOCK_AF_INET, type = PLAT_SOCK_STREAM, proto = 0;
    } else if (drv->protocol_id == ASF_PROTO_OSI) {
        family = PLAT_SOCK_AF_ISO, type = PLAT_SOCK_SEQPACKET, proto = PLAT_SOCK_ISO_TP4;
    } else {
        asf_seterr(ctl, ASF_DRV_E_NOTABLE, err());
        return -1;
    }
    int32_t s = sock_call(socket_map, [&] { return plat_socket(family, type, proto); });
    if (s < 0)
        set_code(ctl, ASF_DRV_E_SOCKET);
    return s;
}

// Binds; an ISO address in use steps the selector through every value once.
int32_t bind_native(asf_drvctx *drv, int32_t s, uint8_t *native)
{
    // A TCP address fills the first 16 bytes of the buffer, while the ISO form takes all 72.
    int32_t len = is_osi(drv) ? native_size : 16;
    int32_t r = sock_call(bind_map, [&] { return plat_bind(s, native, len); });
    if (!is_osi(drv))
        return r;
    // The bind above and up to 65535 more try each 16-bit selector once. It lies at byte 8 in
    // network order, so it is swapped, raised by one and swapped back, and 65535 is followed by 0.
    // native is changed in place, which lets the caller read back the selector that was bound.
    for (int32_t tries = 1; r != 0 && err() == e_addrinuse && tries < 65536; ++tries) {
        uint16_t sel;
        std::memcpy(&sel, native + 8, 2);
        sel = htons(static_cast<uint16_t>(ntohs(sel) + 1));
        std::memcpy(native + 8, &sel, 2);
        r = sock_call(bind_map, [&] { return plat_bind(s, native, len); });
    }
    return r;
}

// The zeroed endpoint has handle 0 until an operation stores its socket there. The ordinary path
// of soc_close takes 0 as no socket and closes nothing.
asf_endpoint *new_socket_endpoint()
{
    auto *ep = static_cast<asf_endpoint *>(vlmOS_alloc(nullptr, sizeof(asf_endpoint)));
    if (ep != nullptr)
        std::memset(ep, 0, sizeof *ep);
    return ep;
}

void drop_endpoint(asf_drvctx *drv)
{
    vlmOS_free(nullptr, drv->endpoint);
    drv->endpoint = nullptr;
}

// Parks a transfer record back after a failed transfer.  The unsent or unread position is
// kept, so the call again that the positive condition 6 invites goes on from it.
void park_back(asf_assoc *a, int32_t flags, rscbufctl *r)
{
    if (r == nullptr || r->type == -2)
        return;
    // Both values are saved before the parking and restored after it, so whatever
    // asf_assoc_buf_park does to them, the position survives. A null record and one of type -2 are
    // not parked.
    char *p = r->p;
    int32_t size = r->size;
    if (asf_assoc_buf_park(a, flags, r) == 0) {
        r->p = p;
        r->size = size;
    }
}

// Reads a waiting urgent byte into the association's urgent receive record.  0 when one was
// read.
int32_t take_oob(int32_t s, asf_assoc *a)
{
    rscbufctl *u = nullptr;
    // When no record can be taken, nothing is read and the urgent byte stays waiting in the
    // socket.
    if (asf_assoc_buf_take(a, ASF_PARK_URGENT_RECV, &u) != 0)
        return -1;
    err() = 0;
    int32_t n = sock_call(recv_map, [&] { return plat_recv(s, u->buff, 1, PLAT_MSG_OOB); });
    u->p = u->buff;
    u->size = 1;
    asf_assoc_buf_park(a, ASF_PARK_URGENT_RECV, u);
    return n == 1 ? 0 : -1;
}

// A side armed for urgent data waits for in-band data and an urgent byte together, on the
// association's own thread, so an urgent byte never waits behind in-band data nor costs
// any.  0 when in-band data (or the peer's close) is ready, -1 when the wait expired.
int32_t wait_inband(int32_t s, int32_t timeout, asf_assoc *a)
{
    // A limit of a second or more is cut to whole seconds: 2500 becomes 2000, while 400 stays 400.
    int32_t limit = timeout <= 0 ? -1 : timeout >= 1000 ? timeout / 1000 * 1000 : timeout;
    int32_t events = PLAT_POLL_IN | PLAT_POLL_PRI;
    for (;;) {
        int32_t rev = 0;
        int32_t r = asf_wait.poll(s, events, limit, &rev);
        if (r < 0 && plat_wsa_get_last_error() == PLAT_WSAEINTR)
            continue;
        if (r <= 0)
            return -1;
        // Here the urgent byte is alone, so it is taken and the wait goes on. If it cannot be
        // read, PRI leaves the event set; otherwise the same byte would end each poll at once and
        // the loop would spin. When data, an error or a hang-up is there too, the byte is taken
        // further down and the receive may run.
        if ((rev & PLAT_POLL_PRI) != 0 &&
            (rev & (PLAT_POLL_IN | PLAT_POLL_ERR | PLAT_POLL_HUP)) == 0) {
            // An urgent byte that cannot be read is left to the in-band wait alone.
            if (take_oob(s, a) != 0)
                events = PLAT_POLL_IN;
            continue;
        }
        if ((rev & PLAT_POLL_PRI) != 0)
            take_oob(s, a);
        return 0;
    }
}

// Only a context armed for urgent data looks for it: the look costs a wait per receive.
bool takes_urgent(const asf_drvctx *drv) { return (drv->flags & ASF_DRV_URGENT_ARMED) != 0; }

// The call block's time limit before a transfer.  0 ready, -1 expired.
int32_t transfer_wait(asf_drvctx *drv, int32_t s, asf_callctl *ctl, int32_t mode)
{
    // A limit of 0 first puts the socket in non-blocking mode and a positive one leaves the mode
    // as it is; both then go to asf_fd_wait. A negative limit undoes the non-blocking mode and
    // returns at once, so that the transfer itself blocks. mode is passed on to the wait: soc_recv
    // gives 4 and soc_send 5.
    if (ctl->timeout >= 0) {
        if (ctl->timeout == 0 && (drv->flags & ASF_DRV_NONBLOCK) == 0)
            asf_nb_enter(drv, s, ctl);
        return asf_fd_wait(s, 0, ctl->timeout, mode);
    }
    if ((drv->flags & ASF_DRV_NONBLOCK) != 0)
        asf_nb_leave(drv, s, ctl);
    return 0;
}

// 8 hexadecimal digits at most, "%x" of the address in host order.
void hex_host(uint32_t ip_net, char *out, size_t size)
{
    std::snprintf(out, size, "%x", static_cast<unsigned>(ntohl(ip_net)));
}

// A dotted IPv4 address (four parts 0..255), or the empty text (the any address).
bool dotted(const char *text, uint32_t *ip_net)
{
    if (*text == '\0') {
        *ip_net = 0;
        return true;
    }
    uint32_t parts[4];
    int n = 0;
    const char *p = text;
    while (n < 4) {
        if (*p < '0' || *p > '9')
            return false;
        uint32_t v = 0;
        int digits = 0;
        // At most four digits of a part are read, which keeps v below 10000 and so far from
        // overflow. The test after the loop refuses 256 by its value and a longer part by its
        // fifth digit.
        while (*p >= '0' && *p <= '9' && digits < 4) {
            v = v * 10 + static_cast<uint32_t>(*p - '0');
            ++p, ++digits;
        }
        if (v > 255 || (*p >= '0' && *p <= '9'))
            return false;
        parts[n++] = v;
        if (*p == '\0')
            break;
        if (*p != '.')
            return false;
        ++p;
    }
    if (n != 4 || *p != '\0')
        return false;
    *ip_net = htonl(parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3]);
    return true;
}

bool digits_and_dots(const char *text)
{
    // An empty text passes too, which lets tcp_parse_addr hand it to dotted and get the any
    // address.
    for (const char *p = text; *p != '\0'; ++p)
        if ((*p < '0' || *p > '9') && *p != '.')
            return false;
    return true;
}

void copy_errstr(asf_callctl *ctl, const char *text)
{
    std::snprintf(ctl->errstr, sizeof ctl->errstr, "%s", text);
}

// Splits an address text into host, service and transport in work; false when malformed.
bool split_address(const char *text, char (&work)[ASF_ADDR_TEXT_SIZE], char **host,
                   char **service)
{
    if (std::strlen(text) >= sizeof work)
        return false;
    std::strcpy(work, text);
    // The last bar is cut first, then the first bar of what remains: db1|5000|soctcp gives host
    // db1 and service 5000, and the transport is dropped. A text with fewer than two bars is
    // refused. The results point into work, so they last only as long as it does.
    char *last = std::strrchr(work, '|');
    if (last == nullptr)
        return false;
    *last = '\0';
    char *first = std::strchr(work, '|');
    if (first == nullptr)
        return false;
    *first = '\0';
    *host = work;
    *service = first + 1;
    return true;
}

int32_t ensure_desc(asf_addr_desc **desc, asf_callctl *ctl)
{
    // Fills the descriptor the caller passed, or allocates one when *desc is null. A failure frees
    // what was allocated here and leaves *desc as it was, though a descriptor of the caller's has
    // been cleared by then. The text starts empty with kind 8, which tcp_describe_addr changes to
    // 2 when it has to write a bare address.
    asf_addr_desc *d = *desc;
    bool made = false;
    if (d == nullptr) {
        d = static_cast<asf_addr_desc *>(vlmOS_alloc(nullptr, sizeof(asf_addr_desc)));
        if (d == nullptr)
            return asf_nomem(ctl);
        made = true;
    }
    std::memset(d, 0, sizeof *d);
    auto *ref = static_cast<asf_addr_ref *>(vlmOS_alloc(nullptr, sizeof(asf_addr_ref)));
    auto *text = static_cast<char *>(vlmOS_alloc(nullptr, ASF_ADDR_TEXT_SIZE));
    if (ref == nullptr || text == nullptr) {
        vlmOS_free(nullptr, ref);
        vlmOS_free(nullptr, text);
        if (made)
            vlmOS_free(nullptr, d);
        return asf_nomem(ctl);
    }
    std::memset(text, 0, ASF_ADDR_TEXT_SIZE);
    ref->kind = 8;
    ref->text = text;
    d->addr = ref;
    *desc = d;
    return 0;
}

} // namespace

asf_assoc *soc_urgent_assoc() { return urgent_assoc.load(); }

// Slot 0 and 1.
int32_t soc_init(asf_callctl *, void *, int32_t, const char *)
{
    uint16_t granted = 0;
    if (plat_sock_startup(0x0101, &granted) != 0)
        return -1;
    // The startup itself succeeded, so a cleanup must pair it before the version is refused.
    if (granted != 0x0101) {
        plat_sock_cleanup();
        return -1;
    }
    return 0;
}

int32_t soc_term(asf_callctl *, void *) { return plat_sock_cleanup() == 0 ? 0 : -1; }

namespace {

int32_t tcp_addr_to_native(const asf_netaddr *addr, uint8_t *native)
{
    // Family, port and IPv4 address go to bytes 0, 2 and 4, as in a sockaddr_in. asf_netaddr
    // already holds port and address in network order, so nothing is swapped here. The copies go
    // through memcpy because a byte buffer need not be aligned for wider access.
    std::memset(native, 0, 16);
    uint16_t family = PLAT_SOCK_AF_INET;
    auto port = static_cast<uint16_t>(addr->u.tcp.port);
    std::memcpy(native, &family, 2);
    std::memcpy(native + 2, &port, 2);
    std::memcpy(native + 4, &addr->u.tcp.ip, 4);
    return 0;
}

int32_t tcp_native_to_addr(const uint8_t *native, asf_netaddr *addr)
{
    uint16_t port;
    std::memcpy(&port, native + 2, 2);
    std::memcpy(&addr->u.tcp.ip, native + 4, 4);
    // The signed field just carries the 16 bits. Readers cast it back to unsigned before ntohs, as
    // tcp_describe_addr does, so a set top bit does no harm.
    addr->u.tcp.port = static_cast<int16_t>(port);
    return 0;
}

int32_t osi_addr_to_native(const asf_netaddr *addr, uint8_t *native)
{
    std::memset(native, 0, native_size);
    auto hostlen = static_cast<uint16_t>(strnlen(addr->u.osi.host, sizeof addr->u.osi.host - 1));
    // The third word is the length of selector and host together and the fourth that of the
    // selector alone: a host of 5 characters gives 7 and 2. The selector follows at byte 8 and the
    // host at byte 10. osi_native_to_addr and bind_native rely on these places.
    uint16_t words[4] = {PLAT_SOCK_AF_ISO, 0, static_cast<uint16_t>(hostlen + 2), 2};
    std::memcpy(native, words, sizeof words);
    auto sel = static_cast<uint16_t>(addr->u.osi.selector);
    std::memcpy(native + 8, &sel, 2);
    std::memcpy(native + 10, addr->u.osi.host, hostlen);
    return 0;
}

int32_t osi_native_to_addr(const uint8_t *native, asf_netaddr *addr)
{
    uint16_t tlen, slen, sel;
    std::memcpy(&tlen, native + 4, 2);
    std::memcpy(&slen, native + 6, 2);
    std::memcpy(&sel, native + 8, 2);
    // The host length is the difference of the two lengths, 7 - 2 = 5 for a host of 5 characters,
    // or 0 when the second is not the smaller. The limits that follow keep the copy inside the
    // host field with its ending null, and inside the 62 bytes that the buffer has after byte 10.
    int32_t n = tlen > slen ? tlen - slen : 0;
    if (n > static_cast<int32_t>(sizeof addr->u.osi.host) - 1)
        n = sizeof addr->u.osi.host - 1;
    if (n > native_size - 10)
        n = native_size - 10;
    std::memset(addr->u.osi.host, 0, sizeof addr->u.osi.host);
    std::memcpy(addr->u.osi.host, native + 10, static_cast<size_t>(n));
    addr->u.osi.selector = static_cast<int16_t>(sel);
    return 0;
}

int32_t soc_set_options(asf_drvctx *drv, int32_t s, int32_t word)
{
    auto setopt = [&](int32_t level, int32_t name, const char *v, int32_t len) {
        return sock_call(setopt_map, [&] { return plat_setsockopt(s, level, name, v, len); });
    };
    // The options are requests: a refusal is not reported and the function returns 0 either way.
    // For keepalive, linger and no-delay, opt_flags gets a bit when the socket accepted the
    // option.
    int32_t one = 1;
    setopt(PLAT_SOL_SOCKET, PLAT_SO_REUSEADDR, reinterpret_cast<const char *>(&one), 4);
    if ((word & 0x2) != 0 &&
        setopt(PLAT_SOL_SOCKET, PLAT_SO_KEEPALIVE, reinterpret_cast<const char *>(&one), 4) == 0)
        drv->opt_flags |= ASF_OPT_KEEPALIVE;
    // The pair is the on switch and the time in seconds, so closing a socket with unsent data may
    // wait up to 60 seconds.
    uint16_t linger[2] = {1, 60};
    if (setopt(PLAT_SOL_SOCKET, PLAT_SO_LINGER, reinterpret_cast<const char *>(linger), 4) == 0)
        drv->opt_flags |= ASF_OPT_LINGER;
    if (!is_osi(drv) &&
        setopt(PLAT_IPPROTO_TCP, PLAT_TCP_NODELAY, reinterpret_cast<const char *>(&one), 4) == 0)
        drv->opt_flags |= ASF_OPT_NODELAY;
    return 0;
}

// The local address a connecting socket binds: any TCP address, or the computer name with
// selector 0.
int32_t local_native(asf_drvctx *drv, uint8_t *native, asf_callctl *ctl)
{
    // Zero-filled, so an ISO selector starts at 0 and bind_native steps on from there when that
    // address is in use.
    asf_netaddr local{};
    if (!is_osi(drv)) {
        local.u.tcp.ip = 0;
        local.u.tcp.port = 0;
        return drv->ops.drv_addr_to_native(&local, native);
    }
    char name[16] = {};
    uint32_t size = sizeof name;
    if (plat_get_computer_name(name, &size) == 0) {
        asf_seterr(ctl, ASF_DRV_E_TRANSFER, plat_get_last_error());
        return -1;
    }
    std::memcpy(local.u.osi.host, name, sizeof name);
    return drv->ops.drv_addr_to_native(&local, native);
}

} // namespace

// Selects the driver, parses the address, then opens, binds and connects the socket, and last sets
// options, endpoint and buffers. The handle is stored in the endpoint at the very end, so until
// then the socket belongs to this function and each failure after new_socket must close it.
int32_t soc_connect(asf_drvctx *drv, asf_conn_request *req, asf_callctl *ctl)
{
    drv->flags |= ASF_DRV_CONNECTING;
    if (asf_drv_select(drv) != 0) {
        set_notable(ctl);
        return -1;
    }
    if (req != nullptr && req->address != nullptr && req->address->kind == 1 &&
        drv->ops.drv_parse_addr(req->address->text, &drv->remote, ctl, drv) != 0)
        return -1;
    drv->buffer_size = buffer_size_of(req);
    int32_t s = new_socket(drv, ctl);
    if (s < 0)
        return -1;
    uint8_t native[native_size];
    if (local_native(drv, native, ctl) != 0) {
        sock_close(s);
        return -1;
    }
    // The client's port is chosen by the connect, not by the bind: a bind to port 0 takes a
    // port no other socket holds, closed connections waiting out their time included, so a
    // client that opens and closes connections quickly would run out of ports that the
    // connect could still use.
    // Where the system cannot, the bind takes the port as before.
    if (!is_osi(drv)) {
        const uint32_t on = 1;
        plat_setsockopt(s, PLAT_IPPROTO_IP, PLAT_IP_BIND_ADDRESS_NO_PORT,
                        reinterpret_cast<const char *>(&on), sizeof on);
    }
    if (bind_native(drv, s, native) != 0) {
        set_code(ctl, ASF_DRV_E_BIND);
        sock_close(s);
        return -1;
    }
    // native still holds the address given to the bind, with the selector that bind_native settled
    // on, so it is read back before the buffer is reused for the remote address. For TCP the port
    // read back is 0, since the bind writes nothing into the buffer.
    drv->ops.drv_native_to_addr(native, &drv->local);
    drv->ops.drv_addr_to_native(&drv->remote, native);
    asf_nb_enter(drv, s, ctl);
    // The connect runs non-blocking so that the wait below bounds it.
    uint32_t on = 1;
    sock_call(ioctl_map, [&] { return plat_ioctlsocket(s, PLAT_FIONBIO, &on); });
    // Cleared so that a 36 left from earlier cannot pass for a connect in progress when the new
    // error is outside the table.
    err() = 0;
    int32_t r = sock_call(connect_map, [&] { return plat_connect(s, native, native_size); });
    if (r != 0 && err() != e_inprogress) {
        set_code(ctl, ASF_DRV_E_CONNECT);
        sock_close(s);
        return -1;
    }
    if (r != 0) {
        // The connect gets at least 20 seconds: a limit of 5000 or a negative one gives 20000,
        // while 45000 stays 45000.
        int32_t limit = ctl->timeout > connect_wait_floor_ms ? ctl->timeout : connect_wait_floor_ms;
        uint8_t peer[native_size];
        int32_t plen = native_size;
        if (asf_fd_wait(s, 0, limit, 2) != 0) {
            err() = 60;
            set_code(ctl, ASF_DRV_E_CONNECT);
            sock_close(s);
            return -1;
        }
        // The wait also ends when the connect has failed, so its success proves nothing yet.
        // Asking for the peer's address tells the two apart, because a socket that is not
        // connected has none.
        if (sock_call(peer_map, [&] { return plat_getpeername(s, peer, &plen); }) != 0) {
            set_code(ctl, ASF_DRV_E_CONNECT);
            sock_close(s);
            return -1;
        }
    }
    // The socket goes back to blocking mode; later transfers choose the mode by their own limit in
    // transfer_wait.
    uint32_t off = 0;
    sock_call(ioctl_map, [&] { return plat_ioctlsocket(s, PLAT_FIONBIO, &off); });
    asf_nb_leave(drv, s, ctl);
    drv->ops.drv_set_options(drv, s, option_word_of(req));
    asf_endpoint *ep = new_socket_endpoint();
    if (ep == nullptr) {
        set_code(ctl, ASF_E_NOMEM);
        sock_close(s);
        return -1;
    }
    drv->endpoint = ep;
    if (asf_drv_bufs_alloc(drv, ctl->ascid, ctl) != 0) {
        drop_endpoint(drv);
        sock_close(s);
        return -1;
    }
    ep->handle = s;
    return 0;
}

int32_t soc_listen(asf_drvctx *drv, asf_conn_request *req, int32_t mode, asf_callctl *ctl)
{
    // Other modes succeed without making a socket. Mode 0 parses the address of the request, while
    // mode 2 binds the remote address that the context already holds.
    if (mode != 0 && mode != 2)
        return 0;
    // Set before the parse because tcp_parse_addr reads it: for a listener, a host that begins
    // with * is the any address, whatever follows the star.
    drv->flags |= ASF_DRV_LISTENING;
    drv->endpoint = new_socket_endpoint();
    if (drv->endpoint == nullptr) {
        set_code(ctl, ASF_E_NOMEM);
        return -1;
    }
    if (asf_drv_select(drv) != 0) {
        drop_endpoint(drv);
        set_notable(ctl);
        return -1;
    }
    int32_t parsed = 0;
    if (mode == 0 && req != nullptr && req->address != nullptr && req->address->kind == 1)
        parsed = drv->ops.drv_parse_addr(req->address->text, &drv->remote, ctl, drv);
    drv->buffer_size = buffer_size_of(req);
    if (parsed != 0) {
        drop_endpoint(drv);
        return -1;
    }
    int32_t s = new_socket(drv, ctl);
    if (s < 0) {
        drop_endpoint(drv);
        return -1;
    }
    int32_t word = option_word_of(req);
    // The options come before the bind because address reuse takes effect there.
    drv->ops.drv_set_options(drv, s, word);
    uint8_t native[native_size];
    drv->ops.drv_addr_to_native(&drv->remote, native);
    if (bind_native(drv, s, native) != 0) {
        drop_endpoint(drv);
        sock_close(s);
        set_code(ctl, ASF_DRV_E_BIND);
        return -1;
    }
    if (sock_call(listen_map, [&] { return plat_listen(s, listen_backlog); }) != 0) {
        // A socket that does not listen is no listener.
        drop_endpoint(drv);
        sock_close(s);
        set_code(ctl, ASF_DRV_E_BIND);
        return -1;
    }
    drv->endpoint->handle = s;
    // Kept for soc_accept, which applies the listener's option word to the sockets it accepts.
    drv->endpoint->option_word = word;
    return 0;
}

namespace {

int32_t soc_accept(asf_drvctx *listener, asf_assoc *a, asf_addr_desc **desc, asf_callctl *ctl)
{
    if (listener->endpoint == nullptr || a == nullptr || a->transport == nullptr) {
        asf_seterr(ctl, ASF_DRV_E_ACCEPT, 0);
        return -1;
    }
    asf_drvctx *drv = &static_cast<asf_transport *>(a->transport)->drv;
    uint8_t native[native_size] = {};
    int32_t len = native_size;
    int32_t ls = listener->endpoint->handle;
    int32_t s = sock_call(accept_map, [&] { return plat_accept(ls, native, &len); });
    if (s < 0) {
        set_code(ctl, ASF_DRV_E_ACCEPT);
        return -1;
    }
    // The accept fills native with the address of the connecting side, so drv->local holds the
    // peer's address here, and the caller's description is made from it.
    drv->ops.drv_native_to_addr(native, &drv->local);
    if (desc != nullptr && drv->ops.drv_describe_addr(&drv->local, desc, drv, ctl) != 0) {
        sock_close(s);
        return -1;
    }
    drv->flags |= ASF_DRV_ACCEPTED;
    drv->ops.drv_set_options(drv, s, listener->endpoint->option_word);
    asf_endpoint *ep = new_socket_endpoint();
    if (ep == nullptr) {
        sock_close(s);
        set_code(ctl, ASF_E_NOMEM);
        return -1;
    }
    drv->endpoint = ep;
    if (asf_drv_bufs_alloc(drv, a, ctl) != 0) {
        drop_endpoint(drv);
        sock_close(s);
        asf_seterr(ctl, ASF_E_NOMEM, err());
        return -1;
    }
    ep->handle = s;
    return 0;
}

int32_t soc_send(asf_drvctx *drv, rscbufctl *buf, asf_callctl *ctl)
{
    asf_assoc *a = ctl->ascid;
    if (drv->endpoint == nullptr || buf == nullptr) {
        asf_seterr(ctl, ASF_DRV_E_TRANSFER, 0);
        park_back(a, ASF_PARK_SEND, buf);
        return -1;
    }
    int32_t s = drv->endpoint->handle;
    // The limit covers one wait before the first send; there is no further wait between partial
    // sends.
    if (transfer_wait(drv, s, ctl, 5) != 0) {
        asf_seterr(ctl, ASF_TIMEDOUT, err());
        park_back(a, ASF_PARK_SEND, buf);
        return -1;
    }
    // A send may take part of the data: when 5000 of 8000 bytes go out, p moves on by 5000 and
    // size drops to 3000. A failure parks the record at that position, so a later call sends the
    // rest and repeats nothing. A record of size 0 sends nothing and counts as sent.
    while (buf->size > 0) {
        err() = 0;
        int32_t n = sock_call(send_map, [&] { return plat_send(s, buf->p, buf->size, 0); });
        if (n < 0) {
            // Would block means that the socket could take no more just now, so it is reported as
            // a timeout, which the caller can tell from a broken transfer.
            set_code(ctl, err() == e_wouldblock ? ASF_TIMEDOUT : ASF_DRV_E_TRANSFER);
            park_back(a, ASF_PARK_SEND, buf);
            return -1;
        }
        buf->p += n;
        buf->size -= n;
    }
    asf_drv_sent(a, buf);
    return 0;
}

int32_t soc_recv(asf_drvctx *drv, rscbufctl **ref, asf_callctl *ctl)
{
    asf_assoc *a = ctl->ascid;
    // A record that the caller brought stays with the caller on a failure; one taken from the
    // association here is parked back.
    bool own = *ref != nullptr;
    if (!own && asf_assoc_buf_take(a, ASF_PARK_RECV, ref) != 0) {
        set_code(ctl, ASF_DRV_E_NORECV);
        return -1;
    }
    rscbufctl *r = *ref;
    auto fail = [&](int32_t code) {
        set_code(ctl, code);
        if (!own)
            park_back(a, ASF_PARK_RECV, r);
        return -1;
    };
    if (drv->endpoint == nullptr)
        return fail(ASF_DRV_E_TRANSFER);
    int32_t s = drv->endpoint->handle;
    // An armed context has to watch for urgent and in-band data together. Others take the plain
    // wait, which also sets the blocking mode to suit the limit.
    int32_t waited = takes_urgent(drv) ? wait_inband(s, ctl->timeout, a)
                                       : transfer_wait(drv, s, ctl, 4);
    if (waited != 0)
        return fail(ASF_TIMEDOUT);
    err() = 0;
    int32_t n = sock_call(recv_map, [&] { return plat_recv(s, r->buff, r->lbuff, 0); });
    if (n > 0) {
        r->size = n;
        r->p = r->buff;
        return 0;
    }
    // The peer has closed. No socket error comes with that, so what is recorded as oserr is the
    // err() that was set to 0 before the receive.
    if (n == 0) {
        r->size = 0;
        r->p = r->buff;
        return fail(ASF_DRV_E_TRANSFER);
    }
    return fail(err() == e_wouldblock ? ASF_TIMEDOUT : ASF_DRV_E_TRANSFER);
}

int32_t soc_send_urgent(asf_drvctx *drv, rscbufctl *buf, asf_callctl *ctl)
{
    // Only a context that connected sends an urgent byte; on others, or without a record, the call
    // succeeds and does nothing.
    if ((drv->flags & ASF_DRV_CONNECTING) == 0 || buf == nullptr)
        return 0;
    int32_t r = -1;
    if (drv->endpoint != nullptr) {
        int32_t s = drv->endpoint->handle;
        err() = 0;
        r = sock_call(send_map, [&] { return plat_send(s, buf->p, 1, PLAT_MSG_OOB); });
    }
    // The record goes back to the association whether or not the byte went out. A failure then
    // sets oserr alone and leaves asfcode as it was.
    asf_assoc_buf_park(ctl->ascid, ASF_PARK_URGENT_SEND, buf);
    if (r != 1) {
        ctl->oserr = err();
        return -1;
    }
    return 0;
}

int32_t soc_take_urgent(asf_drvctx *, rscbufctl **out, asf_callctl *ctl)
{
    // Nothing is read from the socket here: take_oob put the byte into the record during an
    // earlier receive.
    if (asf_assoc_buf_take(ctl->ascid, ASF_PARK_URGENT_RECV, out) != 0) {
        set_code(ctl, ASF_DRV_E_NOURGENT);
        return -1;
    }
    return 0;
}

int32_t soc_close(asf_drvctx *drv, int32_t flags, asf_callctl *ctl)
{
    if (drv->endpoint == nullptr)
        return 0;
    int32_t s = drv->endpoint->handle;
    // With 0x8000 among the flags, or flags of exactly 0x200, the socket is closed without a
    // shutdown and the context is not marked closed. Otherwise the context is marked, and the
    // socket is shut down both ways and closed, unless 0x100 is set, which leaves it open. In each
    // case the context loses its endpoint, so a second close returns at once.
    if ((flags & 0x8000) != 0 || flags == 0x200) {
        sock_close(s);
    } else {
        drv->flags |= ASF_DRV_CLOSED;
        if ((flags & 0x100) == 0 && s > 0) {
            sock_call(shutdown_map, [&] { return plat_shutdown(s, PLAT_SD_BOTH); });
            sock_close(s);
        }
    }
    // Only the context that is armed disarms: another thread may have armed its own since.
    asf_drvctx *armed = drv;
    // A failed exchange writes the present owner into armed, so it works on a copy and drv keeps
    // its value for the lines below.
    if (urgent_drv.compare_exchange_strong(armed, nullptr))
        urgent_assoc.store(nullptr);
    asf_drv_bufs_free(drv, ctl);
    drv->endpoint = nullptr;
    return 0;
}

// A place in the pack need not be aligned for a 32-bit access, so words are copied as bytes.
void put_word(char *at, int32_t v) { std::memcpy(at, &v, 4); }
int32_t get_word(const char *at)
{
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

int32_t soc_export(asf_drvctx *drv, asf_pack *pk, asf_callctl *ctl)
{
    int32_t off;
    char *at = asf_pack_reserve(pk, 16, &off);
    if (at == nullptr || drv->endpoint == nullptr) {
        set_code(ctl, -1);
        return -1;
    }
    // Four words in fixed order: handle, w1, w2 and option word. soc_import reads them at the same
    // offsets, so a change has to be made in both. Just the number of the socket is written, in
    // the machine's own byte order; the socket is not duplicated here.
    put_word(at, drv->endpoint->handle);
    put_word(at + 4, drv->endpoint->w1);
    put_word(at + 8, drv->endpoint->w2);
    put_word(at + 12, drv->endpoint->option_word);
    return 0;
}

} // namespace

int32_t soc_import(asf_drvctx *drv, asf_pack *pk, asf_callctl *ctl)
{
    int32_t off;
    const char *at = asf_pack_reserve(pk, 16, &off);
    if (at == nullptr) {
        set_code(ctl, -1);
        return -1;
    }
    asf_endpoint *ep = new_socket_endpoint();
    if (ep == nullptr) {
        set_code(ctl, ASF_E_NOMEM);
        return -1;
    }
    // The buffers come while the endpoint is not yet in the context, so a failure can free it
    // without touching drv.
    if (asf_drv_bufs_alloc(drv, ctl->ascid, ctl) != 0) {
        vlmOS_free(nullptr, ep);
        ctl->asfcode = -1;
        return -1;
    }
    ep->handle = get_word(at);
    ep->w1 = get_word(at + 4);
    ep->w2 = get_word(at + 8);
    ep->option_word = get_word(at + 12);
    drv->endpoint = ep;
    if (asf_drv_select(drv) != 0) {
        set_notable(ctl);
        return -1;
    }
    // soc_recv looks for urgent bytes just when this flag is set, so it follows an arming that
    // succeeded.
    if (drv->ops.drv_arm_urgent(ctl->ascid, drv) == 0)
        drv->flags |= ASF_DRV_URGENT_ARMED;
    return 0;
}

namespace {

int32_t soc_get_handles(asf_drvctx *drv, asf_handles_request *req, asf_callctl *)
{
    if (drv->endpoint == nullptr || req == nullptr || req->pair == nullptr)
        return -1;
    // One socket carries both directions, so both entries of the pair get the same handle.
    req->pair[0] = req->pair[1] = drv->endpoint->handle;
    return 0;
}

int32_t soc_control(asf_drvctx *, void *, asf_callctl *) { return 0; }
int32_t soc_reserved() { return 0; }

// The urgent byte is taken by the receive of the armed association on its own thread (no
// signal handler doing socket work), so arming only records whose it is.
int32_t soc_arm_urgent(asf_assoc *a, asf_drvctx *drv)
{
    urgent_assoc.store(a);
    urgent_drv.store(drv);
    return 0;
}

} // namespace

int32_t tcp_parse_addr(const char *text, asf_netaddr *addr, asf_callctl *ctl, asf_drvctx *drv)
{
    char work[ASF_ADDR_TEXT_SIZE];
    char *host, *service;
    if (text == nullptr || !split_address(text, work, &host, &service)) {
        asf_seterr(ctl, ASF_DRV_E_ADDRESS, 0);
        return -1;
    }
    // The service is settled before the host, so a failure on the host leaves addr with its new
    // port. Failures from here on also copy the refused text into ctl->errstr, which needs a call
    // block that is not null.
    if (std::strlen(service) > static_cast<size_t>(max_service)) {
        asf_seterr(ctl, ASF_DRV_E_SERVICE, 0);
        copy_errstr(ctl, service);
        return -1;
    }
    if (*service == '\0') {
        addr->u.tcp.port = 0;
    } else if (is_all_digits(service) != 0) {
        unsigned long v = std::strtoul(service, nullptr, 10);
        // The length test also refuses texts such as 000080, whose value would fit. 65535 passes
        // both tests and 65536 fails on its value.
        if (v > 65535 || std::strlen(service) > 5) {
            asf_seterr(ctl, ASF_DRV_E_SERVICE, 0);
            copy_errstr(ctl, service);
            return -1;
        }
        addr->u.tcp.port = static_cast<int16_t>(htons(static_cast<uint16_t>(v)));
    } else {
        net_serv_rec rec;
        if (net_serv_lookup(service, "tcp", &rec, nullptr) != 0) {
            set_code(ctl, ASF_DRV_E_SERVICE);
            copy_errstr(ctl, service);
            return -1;
        }
        addr->u.tcp.port = rec.port;
    }
    if (*host == '*') {
        if (drv != nullptr && (drv->flags & ASF_DRV_LISTENING) != 0) {
            addr->u.tcp.ip = 0;
            return 0;
        }
        // For a context that is not listening the star is skipped and the rest is parsed: *db1 is
        // looked up as db1, and a lone * leaves an empty text, which becomes address 0.
        ++host;
    }
    if (std::strlen(host) > static_cast<size_t>(max_host)) {
        asf_seterr(ctl, ASF_DRV_E_HOST, 0);
        copy_errstr(ctl, host);
        return -1;
    }
    // A text of digits and dots is settled here without a name lookup, so 10.1.2 is an error and
    // not a host name to search for.
    if (digits_and_dots(host)) {
        uint32_t ip;
        if (!dotted(host, &ip)) {
            asf_seterr(ctl, ASF_DRV_E_HOST, 0);
            copy_errstr(ctl, host);
            return -1;
        }
        addr->u.tcp.ip = ip;
        return 0;
    }
    net_host_rec rec;
    // The copy below takes exactly 4 bytes for an IPv4 address, so a result of another length is
    // refused like an unknown host.
    if (net_host_lookup(host, &rec, nullptr) != 0 || rec.length != 4) {
        asf_seterr(ctl, ASF_DRV_E_HOST, 0);
        copy_errstr(ctl, host);
        return -1;
    }
    std::memcpy(&addr->u.tcp.ip, rec.address, 4);
    return 0;
}

int32_t osi_parse_addr(const char *text, asf_netaddr *addr, asf_callctl *ctl, asf_drvctx *)
{
    char work[ASF_ADDR_TEXT_SIZE];
    char *host, *service;
    // The tests run from left to right, so host and service are read only after split_address has
    // set them. The selector must be decimal, of at most 5 digits and at most 65535.
    if (text == nullptr || !split_address(text, work, &host, &service) ||
        std::strlen(host) >= sizeof addr->u.osi.host || is_all_digits(service) == 0 ||
        std::strlen(service) > 5 || std::strtoul(service, nullptr, 10) > 65535) {
        asf_seterr(ctl, ASF_DRV_E_ADDRESS, 0);
        return -1;
    }
    std::memset(addr->u.osi.host, 0, sizeof addr->u.osi.host);
    std::strcpy(addr->u.osi.host, host);
    auto sel = static_cast<uint16_t>(std::strtoul(service, nullptr, 10));
    addr->u.osi.selector = static_cast<int16_t>(htons(sel));
    return 0;
}

int32_t tcp_describe_addr(const asf_netaddr *addr, asf_addr_desc **desc, asf_drvctx *drv,
                          asf_callctl *ctl)
{
    if (ensure_desc(desc, ctl) != 0)
        return -1;
    asf_addr_ref *ref = (*desc)->addr;
    char host[260] = {};
    uint32_t ip = addr->u.tcp.ip;
    // The loopback and any addresses have fixed names and need no lookup. An address that is both
    // the local and the remote one of the context is named by rhostname, and the rest go through
    // the lookup by address.
    if (ip == htonl(0x7f000001)) {
        std::strcpy(host, "localhost");
    } else if (ip == 0) {
        std::strcpy(host, "WILDCARD");
    } else if (drv != nullptr && ip == drv->local.u.tcp.ip && ip == drv->remote.u.tcp.ip) {
        if (rhostname(host, 257) != 0) {
            asf_addr_desc_free(*desc);
            *desc = nullptr;
            return asf_nomem(ctl);
        }
    } else {
        net_host_rec rec;
        if (net_addr_lookup(&ip, 4, 2, &rec, nullptr) == 0) {
            std::snprintf(host, sizeof host, "%s", rec.name);
        } else {
            hex_host(ip, host, sizeof host);
            ref->kind = 2;
        }
    }
    std::snprintf(ref->text, ASF_ADDR_TEXT_SIZE, "%s|%d|%s", host,
                  static_cast<int>(ntohs(static_cast<uint16_t>(addr->u.tcp.port))),
                  drv != nullptr && drv->name != nullptr ? drv->name : "");
    return 0;
}

int32_t osi_describe_addr(const asf_netaddr *addr, asf_addr_desc **desc, asf_drvctx *drv,
                          asf_callctl *ctl)
{
    if (ensure_desc(desc, ctl) != 0)
        return -1;
    // The precision limits the reading as well as the output: at most 31 characters of the host
    // are used, even if no null ends them.
    std::snprintf((*desc)->addr->text, ASF_ADDR_TEXT_SIZE, "%.31s|%d|%s", addr->u.osi.host,
                  static_cast<int>(ntohs(static_cast<uint16_t>(addr->u.osi.selector))),
                  drv != nullptr && drv->name != nullptr ? drv->name : "");
    return 0;
}

// Entries are matched by position, so their order must follow asf_driver_ops.
const asf_driver_ops asf_soc_ops = {
    soc_init, soc_term, soc_connect, soc_listen, soc_accept, soc_send, soc_recv,
    soc_send_urgent, soc_take_urgent, soc_close, soc_export, soc_import, soc_get_handles,
    soc_control, tcp_parse_addr, tcp_describe_addr, soc_reserved, tcp_addr_to_native,
    tcp_native_to_addr, soc_set_options, soc_arm_urgent, soc_reserved};

// Differs from asf_soc_ops in the four address functions alone. The shared operations reach those
// through drv->ops, and where they need another distinction they test protocol_id.
const asf_driver_ops asf_osi_ops = {
    soc_init, soc_term, soc_connect, soc_listen, soc_accept, soc_send, soc_recv,
    soc_send_urgent, soc_take_urgent, soc_close, soc_export, soc_import, soc_get_handles,
    soc_control, osi_parse_addr, osi_describe_addr, soc_reserved, osi_addr_to_native,
    osi_native_to_addr, soc_set_options, soc_arm_urgent, soc_reserved};
