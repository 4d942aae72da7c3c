// Interrupts of a running statement.  A client asks for one with an urgent (out-of-band)
// byte on its connection's socket.  The connection's own thread looks for it while SQLite
// runs: the progress handler every millisecond or so, velm_sleep() every few milliseconds.
// The socket keeps urgent data out of line, so the byte never joins the session's bytes: it
// is read out of band here, or, when it came while nothing ran, dropped by the system as
// the session's next read passes its place in the stream.
//
// Stopping goes through the progress handler's return (or velm_sleep's result), not
// sqlite3_interrupt(): that one stays in force until every statement of the database has
// ended, and an open cursor would carry it into the connection's next statements.
#include <sqlite3.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "sql_engine.h"

namespace vs {

namespace {

// The longest velm_sleep(), and the step it looks for an interrupt in.
constexpr int64_t sleep_max_ms = 60000;
constexpr int sleep_step_ms = 5;
// How often the progress handler looks at the socket.
constexpr auto look_every = std::chrono::milliseconds(1);

void velm_sleep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    if (sqlite3_value_numeric_type(argv[0]) != SQLITE_INTEGER) {
        sqlite3_result_error(ctx, "velm_sleep takes a whole number of milliseconds", -1);
        return;
    }
    const sqlite3_int64 ms = sqlite3_value_int64(argv[0]);
    if (ms < 0 || ms > sleep_max_ms) {
        sqlite3_result_error(ctx, "velm_sleep takes 0 to 60000 milliseconds", -1);
        return;
    }
    auto *c = static_cast<sql_conn *>(sqlite3_user_data(ctx));
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        if (c->must_stop(static_cast<int>(std::min<int64_t>(left, sleep_step_ms)))) {
            sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
            return;
        }
    }
    sqlite3_result_int64(ctx, ms);
}

} // namespace

bool urgent_take(int fd, int wait_ms)
{
    pollfd p{fd, POLLPRI, 0};
    const int r = ::poll(&p, 1, wait_ms);
    if (r > 0 && (p.revents & POLLPRI) == 0) {
        // A closed or failed socket: no urgent byte comes, and the wait is slept out.
        if (wait_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
        return false;
    }
    if (r <= 0)
        return false;
    char b;
    ssize_t n;
    while ((n = ::recv(fd, &b, 1, MSG_OOB | MSG_DONTWAIT)) < 0 && errno == EINTR) {
    }
    return n == 1;
}

void add_functions(sqlite3 *db, sql_conn *user)
{
    sqlite3_create_function_v2(db, "velm_sleep", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, user, velm_sleep,
                               nullptr, nullptr, nullptr);
}

bool sql_conn::must_stop(int wait_ms)
{
    if (interrupted_)
        return true;
    const auto now = std::chrono::steady_clock::now();
    if (now > deadline_)
        return true;
    if (urgent_fd_ < 0) {
        if (wait_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
        return false;
    }
    if (wait_ms == 0 && now < next_look_)
        return false;
    next_look_ = now + look_every;
    interrupted_ = urgent_take(urgent_fd_, wait_ms);
    return interrupted_;
}

} // namespace vs
