// Threads that connect at the same moment: a connect names its server to the runtime's
// settings for the server-list step and the connect request, so connects by data source and
// connects by settings of several threads must not meet there (ThreadSanitizer watches the
// settings table).  Every connection reaches its server and runs a statement.
#include "connect_fixture.h"

#include <barrier>
#include <thread>

using namespace conn_test;

namespace {

// How one thread connects.
enum class by { data_source, settings };

struct mix {
    const char *why;
    std::vector<by> threads;
};

class ConnectThreads : public Connect {};

TEST_F(ConnectThreads, ConnectAtOnce)
{
    const std::vector<mix> mixes = {
        {"four by the data source", {by::data_source, by::data_source, by::data_source, by::data_source}},
        {"by the data source and by settings",
         {by::data_source, by::settings, by::data_source, by::settings}},
    };
    // The stand-in runs before the threads start.
    const std::string text = conn_string("logged");
    for (const mix &m : mixes) {
        SCOPED_TRACE(m.why);
        const size_t n = m.threads.size();
        std::vector<std::string> failures(n);
        for (int round = 0; round < 3; ++round) {
            std::barrier start(static_cast<std::ptrdiff_t>(n));
            std::vector<std::thread> threads;
            for (size_t t = 0; t < n; ++t) {
                threads.emplace_back([&, t] {
                    conn c;
                    start.arrive_and_wait();
                    const SQLRETURN rc =
                        m.threads[t] == by::data_source ? c.connect("logged", user, password) : c.driver_connect(text);
                    if (rc != SQL_SUCCESS) {
                        failures[t] += "connect: " + c.first(rc).text + "; ";
                        return;
                    }
                    SQLHANDLE stmt = nullptr;
                    SQLAllocHandle(SQL_HANDLE_STMT, c.handle, &stmt);
                    SQLCHAR sql[] = "SELECT 1";
                    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, sql, SQL_NTS)) || SQLFetch(stmt) != SQL_SUCCESS)
                        failures[t] += "statement; ";
                    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
                });
            }
            for (std::thread &th : threads)
                th.join();
        }
        for (size_t t = 0; t < n; ++t)
            EXPECT_EQ(failures[t], "") << "thread " << t;
    }
}

} // namespace
