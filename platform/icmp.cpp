// ICMP echo in the Win32 shape over this system's sockets: an unprivileged ICMP datagram
// socket, else a raw ICMP socket, else a TCP connection to the echo port standing in (a
// refused connection is an answer from that address).  Replies are matched by their source
// address and, for ICMP, by the echo's identifier and sequence; everything else is read past.
#include "platform/icmp.h"

#include "platform/files.h"
#include "platform/threads.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint32_t icmp_magic = 0x49434d50;   // "ICMP"
// Kept in host byte order; echo_tcp converts it with htons.
constexpr uint16_t icmp_echo_port = 7;

// What a plat_icmp_handle points at: created by plat_icmp_create_file, owned by the caller until
// plat_icmp_close_handle deletes it. The magic lets the calls turn down a pointer to something
// else.
struct icmp_file {
    uint32_t magic = icmp_magic;
    uint16_t sequence = 0;
};

// Null in ordinary use. When set, it can force one way, make answers be ignored, and receives the
// way and TTL that were used. It is borrowed, not copied.
plat_icmp_seam *icmp_seam = nullptr;

// As a forced way, 0 means no restriction; in way_used, 0 means that no way could send.
enum icmp_way { way_any = 0, way_datagram = 1, way_raw = 2, way_tcp = 3 };

using icmp_clock = std::chrono::steady_clock;

// Adds the bytes as big-endian 16-bit words and returns the complement in host order. A header of
// type 8 with identifier 0, sequence 1 and no data sums to 0x0800 + 0x0001 = 0x0801, giving
// 0xF7FE.
uint16_t icmp_checksum(const uint8_t *p, size_t n)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < n; i += 2)
        sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
    // An odd last byte counts as the high half of a word padded with zero.
    if (n % 2 != 0)
        sum += static_cast<uint32_t>(p[n - 1] << 8);
    // One fold can carry again: 0x1FFFF becomes 0x10000, then 1, so this repeats until the sum
    // fits 16 bits.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// Never negative, because poll takes a negative time-out as waiting forever. At 0, poll still
// reports an answer that is already queued.
int icmp_remaining_ms(icmp_clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - icmp_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

void icmp_set_ttl(int fd, const plat_ip_option_information *options)
{
    // A TTL of 0 leaves the system's default in place.
    if (options != nullptr && options->ttl != 0) {
        const int ttl = options->ttl;
        ::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    }
    // The TTL is read back from the socket, so the seam sees what took effect, default included;
    // -1 means it could not be read.
    if (icmp_seam != nullptr) {
        int ttl = -1;
        socklen_t n = sizeof ttl;
        icmp_seam->ttl_used = ::getsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, &n) == 0 ? ttl : -1;
    }
}

// The reply record, with the echoed data behind it when it fits.
void icmp_fill_reply(void *reply, uint32_t reply_size, uint32_t from, uint32_t rtt, const uint8_t *data, size_t n,
                const plat_ip_option_information *options)
{
    auto *r = static_cast<plat_icmp_echo_reply *>(reply);
    std::memset(r, 0, sizeof *r);
    r->address = from;
    r->status = PLAT_IP_SUCCESS;
    r->round_trip_time = rtt;
    if (options != nullptr)
        r->options.ttl = options->ttl;
    // Data that does not fit is left out whole, never cut: the pointer stays null and the size 0,
    // and the echo still counts as a success.
    if (n > 0 && reply_size >= sizeof *r + n) {
        auto *behind = static_cast<uint8_t *>(reply) + sizeof *r;
        std::memcpy(behind, data, n);
        r->data = behind;
        r->data_size = static_cast<uint16_t>(n);
    }
}

// An echo over an ICMP socket (datagram or raw): 1, 0 on time-out, -1 when it cannot be sent.
int echo_icmp(bool raw, icmp_file &f, uint32_t destination, const uint8_t *data, uint16_t size,
              const plat_ip_option_information *options, void *reply, uint32_t reply_size, uint32_t timeout_ms)
{
    // Failing to open the socket returns -1, which lets plat_icmp_send_echo move on to the next
    // way.
    const int fd = ::socket(AF_INET, (raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return -1;
    icmp_set_ttl(fd, options);
    const uint16_t id = raw ? static_cast<uint16_t>(::getpid() ^ reinterpret_cast<uintptr_t>(&f)) : 0;
    // Raised before use, so a new handle's first echo carries 1, and 65535 is followed by 0. A
    // fresh number keeps a late answer to an earlier echo from matching this one.
    const uint16_t seq = ++f.sequence;
    // Room for the 8-byte header and the largest data a uint16_t size can name.
    uint8_t packet[8 + 65535];
    // The checksum bytes must be zero while the sum is taken over the packet; they are filled in
    // afterwards.
    std::memset(packet, 0, 8);
    packet[0] = ICMP_ECHO;
    packet[4] = static_cast<uint8_t>(id >> 8);
    packet[5] = static_cast<uint8_t>(id);
    packet[6] = static_cast<uint8_t>(seq >> 8);
    packet[7] = static_cast<uint8_t>(seq);
    if (size > 0)
        std::memcpy(packet + 8, data, size);
    const uint16_t sum = icmp_checksum(packet, 8 + size);
    packet[2] = static_cast<uint8_t>(sum >> 8);
    packet[3] = static_cast<uint8_t>(sum);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    const auto start = icmp_clock::now();
    const auto until = start + std::chrono::milliseconds(timeout_ms);
    if (::sendto(fd, packet, 8 + size, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) < 0) {
        ::close(fd);
        return -1;
    }
    int result = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The wait is worked out anew on each pass, so packets that are read past do not extend
        // the deadline.
        const int ready = ::poll(&p, 1, icmp_remaining_ms(until));
        if (ready <= 0) {
            if (ready < 0 && errno == EINTR)
                continue;
            break;
        }
        // The extra 60 bytes hold the longest IP header, which a raw socket delivers in front of
        // the message.
        uint8_t in[8 + 65535 + 60];
        sockaddr_in from{};
        socklen_t from_size = sizeof from;
        const ssize_t got = ::recvfrom(fd, in, sizeof in, 0, reinterpret_cast<sockaddr *>(&from), &from_size);
        if (got <= 0)
            continue;
        size_t at = 0;
        if (raw) {
            // A raw socket hands the IP header too.
            if (got < 20)
                continue;
            // The low four bits give the header length in 32-bit words: a first byte of 0x45 means
            // 5 * 4 = 20 bytes.
            at = static_cast<size_t>(in[0] & 0x0F) * 4;
        }
        // The length test comes first, since the type, identifier and sequence are read from these
        // 8 bytes. The type test also drops echo requests, which a raw socket can see when the
        // destination is this host.
        if (static_cast<size_t>(got) < at + 8 || in[at] != ICMP_ECHOREPLY || from.sin_addr.s_addr != destination)
            continue;
        // The datagram socket sets the identifier itself and matches it; the raw one is ours.
        const uint16_t rid = static_cast<uint16_t>(in[at + 4] << 8 | in[at + 5]);
        const uint16_t rseq = static_cast<uint16_t>(in[at + 6] << 8 | in[at + 7]);
        if ((raw && rid != id) || rseq != seq)
            continue;
        // Reading goes on until the deadline, so the caller sees an ordinary time-out.
        if (icmp_seam != nullptr && icmp_seam->ignore_answers != 0)
            continue;
        const auto rtt = std::chrono::duration_cast<std::chrono::milliseconds>(icmp_clock::now() - start).count();
        icmp_fill_reply(reply, reply_size, from.sin_addr.s_addr, static_cast<uint32_t>(rtt), in + at + 8,
                   static_cast<size_t>(got) - at - 8, options);
        result = 1;
        break;
    }
    ::close(fd);
    return result;
}

// The TCP stand-in: a connection to the echo port, answered by the host whether it is taken or
// refused.  1, 0 on time-out, -1 when no socket can be had.
int echo_tcp(uint32_t destination, const plat_ip_option_information *options, void *reply, uint32_t reply_size,
             uint32_t timeout_ms)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    icmp_set_ttl(fd, options);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(icmp_echo_port);
    to.sin_addr.s_addr = destination;
    const auto start = icmp_clock::now();
    const auto until = start + std::chrono::milliseconds(timeout_ms);
    // A non-blocking connect usually reports EINPROGRESS; success or a refusal may also come at
    // once, and then the wait is skipped.
    int err = ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0 ? 0 : errno;
    if (err == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int ready;
        while ((ready = ::poll(&p, 1, icmp_remaining_ms(until))) < 0 && errno == EINTR) {
        }
        // Stands if poll ran out of time or failed; otherwise the socket's own result replaces it.
        err = ETIMEDOUT;
        if (ready > 0) {
            socklen_t n = sizeof err;
            // The socket becomes writable on failure as well as on success, so only SO_ERROR tells
            // a connection from a refusal.
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &n) != 0)
                err = errno;
        }
    }
    ::close(fd);
    // Other errors, such as an unreachable network, are not answers and return 0 without waiting
    // out the time.
    const bool answered = err == 0 || err == ECONNREFUSED;
    if (!answered || (icmp_seam != nullptr && icmp_seam->ignore_answers != 0)) {
        // An answer ignored by the seam is waited out as a lost one would be.
        const int left = icmp_remaining_ms(until);
        // With no descriptors, poll serves as a plain sleep.
        if (answered && left > 0)
            ::poll(nullptr, 0, left);
        return 0;
    }
    const auto rtt = std::chrono::duration_cast<std::chrono::milliseconds>(icmp_clock::now() - start).count();
    // No data travels over this way, so the reply has a null data pointer and size 0.
    icmp_fill_reply(reply, reply_size, destination, static_cast<uint32_t>(rtt), nullptr, 0, options);
    return 1;
}

} // namespace

extern "C" {

plat_icmp_handle plat_icmp_create_file(void)
{
    auto *f = new (std::nothrow) icmp_file;
    if (f == nullptr) {
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return PLAT_ICMP_INVALID_HANDLE;
    }
    return f;
}

uint32_t plat_icmp_send_echo(plat_icmp_handle h, uint32_t destination, const void *request, uint16_t size,
                             const plat_ip_option_information *options, void *reply, uint32_t reply_size,
                             uint32_t timeout_ms)
{
    auto *f = static_cast<icmp_file *>(h);
    // The null and invalid-handle tests must precede the read of the magic. Null request data is
    // accepted only with size 0.
    if (h == nullptr || h == PLAT_ICMP_INVALID_HANDLE || f->magic != icmp_magic || reply == nullptr ||
        (size > 0 && request == nullptr)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The fixed record must fit, as icmp_fill_reply clears it without a check of its own.
    if (reply_size < sizeof(plat_icmp_echo_reply)) {
        plat_set_last_error(PLAT_IP_BUF_TOO_SMALL);
        return 0;
    }
    const int32_t forced = icmp_seam != nullptr ? icmp_seam->way : way_any;
    if (icmp_seam != nullptr)
        icmp_seam->way_used = 0;
    const auto *data = static_cast<const uint8_t *>(request);
    int r = -1;
    int32_t used = 0;
    // Only -1 moves on to the next way. A time-out (0) ends the search as an answer does, so the
    // caller does not wait the full time once per way.
    for (const int32_t w : {way_datagram, way_raw, way_tcp}) {
        if (forced != way_any && forced != w)
            continue;
        r = w == way_tcp ? echo_tcp(destination, options, reply, reply_size, timeout_ms)
                         : echo_icmp(w == way_raw, *f, destination, data, size, options, reply, reply_size, timeout_ms);
        if (r >= 0) {
            used = w;
            break;
        }
    }
    if (icmp_seam != nullptr)
        icmp_seam->way_used = used;
    if (r < 0) {
        plat_set_last_error(PLAT_IP_GENERAL_FAILURE);
        return 0;
    }
    if (r == 0) {
        plat_set_last_error(PLAT_IP_REQ_TIMED_OUT);
        return 0;
    }
    // The number of replies stored, which is at most one; 0 means failure, with the reason in the
    // last error.
    return 1;
}

int32_t plat_icmp_close_handle(plat_icmp_handle h)
{
    auto *f = static_cast<icmp_file *>(h);
    if (h == nullptr || h == PLAT_ICMP_INVALID_HANDLE || f->magic != icmp_magic) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return 0;
    }
    f->magic = 0;
    delete f;
    return 1;
}

// The pointer is kept, so the seam must outlive its use; passing null turns it off.
void plat_icmp_set_seam(plat_icmp_seam *s) { icmp_seam = s; }

} // extern "C"
