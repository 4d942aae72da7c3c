// What the server's tests share: the hand-written fixtures (fixtures/, see its README) read
// without kit code, the program started on port 0 in a temporary directory and stopped by
// its process id, and a raw-socket client that speaks the connect exchange by itself.
#ifndef SERVER_TESTS_SERVER_FIXTURE_H
#define SERVER_TESTS_SERVER_FIXTURE_H

#include <gtest/gtest.h>

#include "raw_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "velmsrv.h"

namespace srv_test {

using bytes = std::string;

// The base64 variant of the connect exchange, written out here so that no kit code decides
// what the fixtures mean.
inline bytes b64v(const bytes &in)
{
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._";
    bytes out;
    size_t i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        for (int k = 3; k >= 0; --k)
            out += alphabet[(v >> (6 * k)) & 63];
    }
    if (in.size() - i == 1) {
        out += alphabet[uint8_t(in[i]) >> 2];
        out += alphabet[(uint8_t(in[i]) & 3) << 4];
    } else if (in.size() - i == 2) {
        uint32_t v = (uint8_t(in[i]) << 8) | uint8_t(in[i + 1]);
        out += alphabet[v >> 10];
        out += alphabet[(v >> 4) & 63];
        out += alphabet[(v & 15) << 2];
    }
    return out;
}

// Bytes from hex text: pairs of digits, blanks ignored.
inline bytes hex(const std::string &text)
{
    bytes out;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out += static_cast<char>(std::stoul(digits.substr(i, 2), nullptr, 16));
    return out;
}

inline std::string to_hex(const bytes &b)
{
    static const char d[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : b) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// A fixture: hex per line, '#' comments, "b64v {" ... "}" encoded, "??" any byte (the
// mask marks them).
struct fixture {
    bytes data;
    std::string mask;   // 'x' exact, '?' any
};

// The text of a fixture file.
inline std::string fixture_text(const std::string &name)
{
    std::ifstream in(std::string(VELMSRV_FIXTURES) + "/" + name + ".hex");
    EXPECT_TRUE(in.good()) << name;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fixture from its text (the lines of a fixture file).
inline fixture parse_fixture(const std::string &text)
{
    std::istringstream in(text);
    fixture f;
    bytes section;
    bool in_section = false;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            if (w == "b64v") {
                in_section = true;
                words >> w;
            } else if (w == "}") {
                bytes coded = b64v(section);
                f.data += coded;
                f.mask += std::string(coded.size(), 'x');
                section.clear();
                in_section = false;
            } else if (w == "??") {
                f.data += '\0';
                f.mask += '?';
            } else if (in_section) {
                section += static_cast<char>(std::stoul(w, nullptr, 16));
            } else {
                f.data += static_cast<char>(std::stoul(w, nullptr, 16));
                f.mask += 'x';
            }
        }
    }
    return f;
}

inline fixture load_fixture(const std::string &name) { return parse_fixture(fixture_text(name)); }

inline bool matches(const fixture &f, const bytes &got)
{
    if (got.size() != f.data.size())
        return false;
    for (size_t i = 0; i < got.size(); ++i)
        if (f.mask[i] == 'x' && got[i] != f.data[i])
            return false;
    return true;
}

// The session layer's header in front of a connect request: 6 bytes, or for the text form
// the two characters "sr" and the 6 bytes in the base64 variant.
inline bytes session_header(size_t request_length, bool text)
{
    bytes h;
    const size_t n = request_length + 6;
    h += static_cast<char>(n >> 8);
    h += static_cast<char>(n & 0xFF);
    h += '\x01';   // connect request
    h += '\x3D';   // level 61, no multiplexing
    h += bytes(2, '\0');
    return text ? "sr" + b64v(h) : h;
}

// ---- raw sockets ------------------------------------------------------------------------

inline int raw_connect(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

using kit_test::raw_recv;
using kit_test::raw_send;

// True when the peer closes the connection (with nothing more to read) within timeout_ms.
inline bool raw_closed(int fd, int timeout_ms = 5000)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) != 1)
        return false;
    char c;
    return ::recv(fd, &c, 1, 0) <= 0;
}

// A connect reply: the session header's fields and the payload.
struct reply {
    int type = -1;
    int byte3 = -1;
    bytes payload;
};

// A connect request always gets its reply; on a loaded machine (sanitizers, parallel tests)
// the login's hash check can take seconds, so the wait is long.
inline reply raw_reply(int fd, int timeout_ms = 30000)
{
    reply r;
    bytes h = raw_recv(fd, 6, timeout_ms);
    if (h.size() != 6)
        return r;
    size_t n = (uint8_t(h[0]) << 8) | uint8_t(h[1]);
    r.type = uint8_t(h[2]);
    r.byte3 = uint8_t(h[3]);
    r.payload = n > 6 ? raw_recv(fd, n - 6, timeout_ms) : bytes();
    return r;
}

// ---- the program -------------------------------------------------------------------------

// A temporary directory with a user table of alice ("secret") and bob ("hunter2").
class Server : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/velmsrv_test_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        users = dir + "/users";
        std::string why;
        ASSERT_TRUE(vs::user_add(users, "alice", "secret", &why)) << why;
        ASSERT_TRUE(vs::user_add(users, "bob", "hunter2", &why)) << why;
    }
    void TearDown() override
    {
        for (pid_t p : pids)
            stop(p);
        for (int fd : fds)
            ::close(fd);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }

    // Starts the program with the options after the usual ones; the port it listens on, or
    // -1 when no "listening" line came (*out then holds what it printed).
    int start(const std::vector<std::string> &more, pid_t *pid_out = nullptr,
              std::string *out = nullptr)
    {
        std::vector<std::string> args{VELMSRV_PATH, "--data", dir + "/data", "--users", users};
        args.insert(args.end(), more.begin(), more.end());
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0)
            return -1;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(pipe_fds[1], 1);
            ::dup2(pipe_fds[1], 2);
            ::close(pipe_fds[0]);
            ::close(pipe_fds[1]);
            std::vector<char *> argv;
            for (std::string &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(pipe_fds[1]);
        pids.push_back(pid);
        outputs[pid] = pipe_fds[0];
        if (pid_out != nullptr)
            *pid_out = pid;
        return read_port(pipe_fds[0], out, false);
    }

    // Reads the "listening tcp 127.0.0.1:PORT" line from fd (closed afterwards unless keep).
    static int read_port(int fd, std::string *out, bool close_it = true)
    {
        std::string text;
        char c;
        int port = -1;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) != 1 || ::read(fd, &c, 1) != 1)
                break;
            text += c;
            const std::string mark = "listening tcp 127.0.0.1:";
            if (c == '\n' && text.find(mark) != std::string::npos) {
                port = std::atoi(text.c_str() + text.find(mark) + mark.size());
                break;
            }
        }
        if (out != nullptr)
            *out = text;
        if (close_it)
            ::close(fd);
        return port;
    }

    // SIGTERM and the exit status (-1 when it did not exit normally).
    int stop(pid_t pid)
    {
        auto it = std::find(pids.begin(), pids.end(), pid);
        if (it == pids.end())
            return -1;
        pids.erase(it);
        ::kill(pid, SIGTERM);
        int status = 0;
        const bool waited = ::waitpid(pid, &status, 0) == pid;
        // What the program printed after its listening line; shown when it did not exit.
        std::string rest;
        if (auto o = outputs.find(pid); o != outputs.end()) {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(o->second, buf, sizeof buf)) > 0)
                rest.append(buf, static_cast<size_t>(n));
            ::close(o->second);
            outputs.erase(o);
        }
        if (!waited || !WIFEXITED(status)) {
            ADD_FAILURE() << "the server did not exit (status " << status << "): " << rest;
            return -1;
        }
        return WEXITSTATUS(status);
    }

    // Starts the program with opts and logs alice in to database "stores" (the binary
    // request of the fixtures); the connection, or -1.
    int open_stores(const std::vector<std::string> &opts)
    {
        const int port = start(opts);
        if (port <= 0)
            return -1;
        const int fd = connect_to(port);
        const bytes r = load_fixture("binary_request").data;
        if (fd < 0 || !raw_send(fd, session_header(r.size(), false) + r))
            return -1;
        return raw_reply(fd).type == 2 ? fd : -1;
    }

    int connect_to(int port)
    {
        int fd = raw_connect(port);
        if (fd >= 0)
            fds.push_back(fd);
        return fd;
    }

    std::string file_text(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string write_file(const std::string &name, const std::string &text)
    {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::string dir, users;
    std::vector<pid_t> pids;
    std::map<pid_t, int> outputs;   // the read end of each server's output
    std::vector<int> fds;
};

} // namespace srv_test

#endif
