// The stand-in server of the build's bin/, started once by a benchmark: a temporary folder
// of its own with a user table, the server run on it by fork and exec, the port of its
// "listening tcp" line, and the stop by its process id at the end.
#ifndef BENCH_STANDIN_SERVER_H
#define BENCH_STANDIN_SERVER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "tree_paths.h"
#include "platform/user_table.h"

namespace kit_bench {

// The bytes that the hexadecimal digits of TEXT spell; anything else in it is passed over.
inline std::string hex(const char *text)
{
    std::string out;
    std::string digits;
    for (const char *p = text; *p != '\0'; ++p)
        if (std::isxdigit(static_cast<unsigned char>(*p)))
            digits += *p;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out += static_cast<char>(std::stoul(digits.substr(i, 2), nullptr, 16));
    return out;
}

// The database part of a connect request that names no database.
constexpr char no_database[] = "0068 0006 00000000 0000 0000 0000 0000 0000 0000";

// A binary connect request of alice ("secret") behind its header; DATABASE is its database
// part in hexadecimal.
inline std::string connect_request(const char *database = no_database)
{
    std::string r = hex(std::string("0064 0065 0000003D 0006 4945454549 00 006C"
                                    "73727665786563 0000000000"
                                    "0006 392E323530 00 000C 76656C6D6B69742D302E31 00 0005 73716C69 00"
                                    "00000001 00000000 00000000 0001"
                                    "0006 616C696365 00 0007 736563726574 00"
                                    "7678000000000000 0000003D 736F637463700000 00000001")
                            .append(database)
                            .append("006B 00000000 00001234 00000000 0000 0000 0000"
                                    "0074 0008 00000000 00000000 007F")
                            .c_str());
    const size_t n = r.size() + 6;
    std::string h{static_cast<char>(n >> 8), static_cast<char>(n & 0xFF), '\x01', '\x3D', '\0', '\0'};
    return h + r;
}

// N bytes from P sent on the socket FD; false when the peer is gone.
inline bool send_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// N bytes received from the socket FD into P; false when it closed or failed first.
inline bool recv_all(int fd, char *p, size_t n)
{
    while (n > 0) {
        const ssize_t k = ::recv(fd, p, n, 0);
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// A session to the server on loopback PORT: connected without Nagle's delay, REQUEST sent
// and its accepting reply read whole.  The socket, or -1 when any step fails.
inline int open_session(uint16_t port, const std::string &request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char h[6];
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        !send_all(fd, request.data(), request.size()) || !recv_all(fd, h, 6) || h[2] != 2) {
        ::close(fd);
        return -1;
    }
    const size_t n = (static_cast<size_t>(static_cast<uint8_t>(h[0])) << 8) | static_cast<uint8_t>(h[1]);
    std::string payload(n > 6 ? n - 6 : 0, '\0');
    if (!recv_all(fd, payload.data(), payload.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Writes the user table USERS (mode 0600) with the one login of USER and PASSWORD at the
// table's smallest iteration count; false when the entry could not be made.
inline bool write_user_table(const std::string &users, const char *user, const char *password)
{
    char line[PLAT_USER_LINE_MAX];
    const int32_t n = plat_user_table_entry(user, password, PLAT_USER_MIN_ITERATIONS, line, sizeof line);
    if (n < 0)
        return false;
    std::ofstream(users) << std::string(line, static_cast<size_t>(n));
    ::chmod(users.c_str(), 0600);
    return true;
}

struct standin_server {
    pid_t pid = -1;
    uint16_t port = 0;  // of the "listening tcp" line; 0 when the server did not say it
    bool up = false;    // the server's first line was its "listening tcp" line
    std::string dir;    // the folder made for this server (removed at the end), or empty
    std::string data;   // the server's --data folder
    std::string users;  // its --users table

    // In a new folder /tmp/PREFIX_XXXXXX: the table of USER and PASSWORD as "users" and the
    // server's data in "data".
    explicit standin_server(const char *prefix, const char *user = "alice", const char *password = "secret")
    {
        std::string tmpl = std::string("/tmp/") + prefix + "_XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr)
            return;
        dir = tmpl;
        data = dir + "/data";
        users = dir + "/users";
        if (write_user_table(users, user, password))
            start();
    }

    // On the data folder DATA and the user table USERS of the caller, which it keeps.
    standin_server(std::string data_dir, std::string users_table)
        : data(std::move(data_dir)), users(std::move(users_table))
    {
        start();
    }

    standin_server(const standin_server &) = delete;
    standin_server &operator=(const standin_server &) = delete;

    ~standin_server()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (!dir.empty() && std::system(("rm -rf '" + dir + "'").c_str()) != 0)
            std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
    }

private:
    void start()
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        const std::string program = std::string(KIT_BENCH_BUILD_DIR) + "/bin/velmsrv";
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::execl(program.c_str(), program.c_str(), "--data", data.c_str(), "--users", users.c_str(),
                    static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        char c;
        pollfd p{out[0], POLLIN, 0};
        while (::poll(&p, 1, 10000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n')
            text += c;
        ::close(out[0]);
        up = text.rfind("listening tcp", 0) == 0;
        const size_t colon = text.rfind(':');
        if (up && colon != std::string::npos)
            port = static_cast<uint16_t>(std::atoi(text.c_str() + colon + 1));
    }
};

} // namespace kit_bench

#endif
