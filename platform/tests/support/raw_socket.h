// Sending and receiving on a plain socket for the tests that play a peer without kit code.
#ifndef PLATFORM_TESTS_SUPPORT_RAW_SOCKET_H
#define PLATFORM_TESTS_SUPPORT_RAW_SOCKET_H

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>

namespace kit_test {

// All of b; false when the peer closed or the send failed.
inline bool raw_send(int fd, const std::string &b)
{
    size_t off = 0;
    while (off < b.size()) {
        ssize_t n = ::send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// n bytes, waiting at most timeout_ms for each part; fewer when the peer closed or went
// quiet.
inline std::string raw_recv(int fd, size_t n, int timeout_ms = 5000)
{
    std::string got;
    char buf[65536];
    while (got.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) != 1)
            break;
        ssize_t k = ::recv(fd, buf, std::min(sizeof buf, n - got.size()), 0);
        if (k <= 0)
            break;
        got.append(buf, static_cast<size_t>(k));
    }
    return got;
}

} // namespace kit_test

#endif
