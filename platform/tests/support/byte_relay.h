// A relay of one TCP connection on loopback between a client and a server, keeping every
// byte of each direction, for end-to-end tests that check what travelled.
#ifndef PLATFORM_TESTS_SUPPORT_BYTE_RELAY_H
#define PLATFORM_TESTS_SUPPORT_BYTE_RELAY_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace kit_test {

// One connection relayed between a client and the server, every byte kept per direction.
struct byte_relay {
    int listen_fd = -1;
    int port = 0;
    int server_port = 0;
    // The worker appends here without a lock, so read them only after finish() has joined it.
    std::string to_server, to_client;
    std::thread worker;

    // The system picks the port, as the bind leaves it 0. On false no thread runs, and finish()
    // still has to close the socket.
    bool start(int target)
    {
        server_port = target;
        listen_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listen_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listen_fd, 1) != 0)
            return false;
        socklen_t n = sizeof a;
        ::getsockname(listen_fd, reinterpret_cast<sockaddr *>(&a), &n);
        port = ntohs(a.sin_port);
        // The thread holds this, so the object must stay in place until finish().
        worker = std::thread([this] { run(); });
        return true;
    }
    void run()
    {
        // Without a limit, finish() would wait for ever when no client comes.
        pollfd lp{listen_fd, POLLIN, 0};
        if (::poll(&lp, 1, 30000) <= 0)
            return;
        int c = ::accept(listen_fd, nullptr, nullptr);
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(server_port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (c < 0 || ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(c);
            ::close(s);
            return;
        }
        bool open[2] = {true, true};
        char buf[4096];
        while (open[0] || open[1]) {
            // poll() passes over an entry with descriptor -1, so an ended direction is not
            // reported again.
            pollfd p[2] = {{open[0] ? c : -1, POLLIN, 0}, {open[1] ? s : -1, POLLIN, 0}};
            if (::poll(p, 2, 30000) <= 0)
                break;
            for (int i = 0; i < 2; ++i) {
                if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;
                const int from = i == 0 ? c : s, to = i == 0 ? s : c;
                ssize_t n = ::recv(from, buf, sizeof buf, 0);
                if (n <= 0) {
                    // End of data or an error ends this direction only: the shutdown passes the
                    // end on while the other way can still carry bytes.
                    open[i] = false;
                    ::shutdown(to, SHUT_WR);
                    continue;
                }
                (i == 0 ? to_server : to_client).append(buf, static_cast<size_t>(n));
                // A send may take only part, so the rest is sent from off. The bytes are already
                // recorded, even if the receiver is gone and the send fails.
                for (ssize_t off = 0; off < n;) {
                    ssize_t w = ::send(to, buf + off, static_cast<size_t>(n - off), MSG_NOSIGNAL);
                    if (w <= 0)
                        break;
                    off += w;
                }
            }
        }
        ::close(c);
        ::close(s);
    }
    void finish()
    {
        // Not joinable when start() failed or finish() has already run, so a second call does
        // nothing.
        if (worker.joinable())
            worker.join();
        if (listen_fd >= 0)
            ::close(listen_fd);
        listen_fd = -1;
    }
};

} // namespace kit_test

#endif
