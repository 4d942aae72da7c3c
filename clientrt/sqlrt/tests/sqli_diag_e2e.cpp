// A refused CONNECT against the stand-in server, through the shared runtime as a program
// loads it: the server's error stands in the sqlca, and GET DIAGNOSTICS reads it back with
// the server and connection names of the refused connection.
#include "cfgreg.h"
#include "platform/module.h"
#include "sqlca.h"
#include "sqlcursor.h"
#include "sqltypes.h"

#include <gtest/gtest.h>

#include "env_guard.h"
#include "standin_start.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr char user[] = "alice";
constexpr char password[] = "s3cret-standin";

class StandinDiag : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *v : {"VELMKIT_REGISTRY_DIR", "VELMORTASERVER", "STANDIN_PID", "STANDIN_PORT"})
            env.keep(v);   // set by the stand-in's start
        // The process id keeps two runs at the same time out of each other's files. An earlier
        // process may have had the same id, so whatever it left is removed before the directory is
        // made.
        dir = fs::temp_directory_path() / ("sqli_diag_e2e_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        pid = standin_test::start_standin(
            standin_test::standin_command(VELMSRV_PATH, STANDIN_ENV, dir.string(), user, password));
        ASSERT_GT(pid, 0);
        // The message files and SQLSTATE maps of the build's installation tree.
        const char *build = std::getenv("KIT_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        env.set("VELMORTADIR", build);
        env.set("VELMORTACONTIME", "5");
        if (mod == nullptr)
            mod = plat_load_library("clientrt");
        ASSERT_NE(mod, nullptr);
    }

    void TearDown() override
    {
        // The library stays loaded until the process ends: what its connection set up in the
        // libraries below it (registry handles, one-time locks) is theirs until then.
        standin_test::stop_standin(pid);
        env.restore();
        std::error_code ec;
        // The overload with an error code does not throw, so a directory that cannot be removed
        // does not fail the test. The server is stopped before its directory goes.
        fs::remove_all(dir, ec);
    }

    // F is the function pointer type the caller spells out. The cast checks nothing, so that type
    // has to match the exported function exactly. EXPECT lets every missing name be reported; the
    // ASSERT_TRUE after the lookups then ends the test before a null pointer can be called.
    template <typename F> F fn(const char *name)
    {
        auto f = reinterpret_cast<F>(plat_get_proc_address(mod, name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }

    fs::path dir;
    int pid = -1;
    kit_test::env_guard env;
    static inline plat_module *mod = nullptr;   // loaded once, for the life of the process
};

// Drops the trailing blanks that pad a character item to its buffer. For "ab  " the last non-blank
// is at 1, so the erase starts at 2 and leaves "ab". For an empty or all-blank string the search
// gives npos, npos + 1 wraps to 0, and the result is empty.
std::string trimmed(const char *s)
{
    std::string out = s;
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

TEST_F(StandinDiag, ARefusedConnectIsReadBackWithItsNames)
{
    auto alloc_user = fn<void *(*)(const char *, const char *)>("vlm_alloc_conn_user");
    auto free_user = fn<void (*)(void **)>("vlm_free_conn_user");
    auto connect = fn<int32_t (*)(int32_t, int32_t, const char *, const char *, void *, int32_t)>(
        "sqli_connect_open");
    auto ca = fn<sqlca_s *(*)()>("fnsqlca");
    auto state = fn<char *(*)()>("fnsqlstate");
    auto diag = fn<int32_t (*)(int32_t, sqli_diag_item *, int32_t)>("sqli_diag_get");
    ASSERT_TRUE(alloc_user && free_user && connect && ca && state && diag);

    const char *server = std::getenv("VELMORTASERVER");
    ASSERT_NE(server, nullptr);
    const std::string target = std::string("one@") + server;
    // The user name is the one the server was started with and only the password differs, so the
    // refusal is about the login and names alice as its parameter.
    void *u = alloc_user(user, "wrong");
    // Kind 0: a named connection.
    EXPECT_EQ(connect(1, 0, target.c_str(), "orders_conn", u, 0), -951);
    free_user(&u);
    EXPECT_EQ(ca()->sqlcode, -951);
    EXPECT_STREQ(ca()->sqlerrm, user);
    EXPECT_STREQ(state(), "28000");

    int number = 0;
    // The list of items ends with a zeroed element, so an array needs one more element than it has
    // items. NUMBER belongs to the statement as a whole and is asked for with -1; the fields of
    // the first condition are read further down with 1.
    sqli_diag_item statement[2] = {{&number, SQLI_DIAG_NUMBER, CINTTYPE, 4, {}}, {}};
    EXPECT_EQ(diag(1, statement, -1), -951);
    EXPECT_GE(number, 1);

    // Five characters and the terminator: a SQLSTATE fills this buffer exactly, which is why it is
    // compared untrimmed while the two names are trimmed first.
    char sqlstate[6] = {};
    char srv[256] = {};
    char conn[256] = {};
    long code = 0;
    sqli_diag_item items[5] = {{sqlstate, SQLI_DIAG_RETURNED_SQLSTATE, CCHARTYPE, sizeof sqlstate, {}},
                               {srv, SQLI_DIAG_SERVER_NAME, CCHARTYPE, sizeof srv, {}},
                               {conn, SQLI_DIAG_CONNECTION_NAME, CCHARTYPE, sizeof conn, {}},
                               {&code, SQLI_DIAG_VELMORTA_SQLCODE, CLONGTYPE, sizeof code, {}},
                               {}};
    // GET DIAGNOSTICS returns the code of the failed CONNECT, not 0. The same -951 on this second
    // call shows that the first read did not clear what it reported.
    EXPECT_EQ(diag(1, items, 1), -951);
    EXPECT_STREQ(sqlstate, "28000");
    EXPECT_EQ(trimmed(srv), server);
    EXPECT_EQ(trimmed(conn), "orders_conn");
    EXPECT_EQ(code, -951L);
}

// Every CONNECT failure carries its parameter: in the sqlca, in the thread's message
// parameter, and filled into the MESSAGE_TEXT of GET DIAGNOSTICS.
TEST_F(StandinDiag, ConnectFailuresFillTheirMessageParameters)
{
    auto alloc_user = fn<void *(*)(const char *, const char *)>("vlm_alloc_conn_user");
    auto free_user = fn<void (*)(void **)>("vlm_free_conn_user");
    auto connect = fn<int32_t (*)(int32_t, int32_t, const char *, const char *, void *, int32_t)>(
        "sqli_connect_open");
    auto ca = fn<sqlca_s *(*)()>("fnsqlca");
    auto diag = fn<int32_t (*)(int32_t, sqli_diag_item *, int32_t)>("sqli_diag_get");
    auto msg_param = fn<char *(*)()>("vlm_get_msg_param");
    auto stmt = fn<decltype(&sqli_stmt)>("sqli_stmt");
    auto disconnect = fn<int32_t (*)(int32_t, const char *, int32_t, int32_t)>("sqli_connect_close");
    ASSERT_TRUE(alloc_user && free_user && connect && ca && diag && msg_param && stmt && disconnect);
    // A copy, not the pointer from getenv: the loop below sets and unsets this variable, which may
    // invalidate the environment's own string, while the rows keep pointing into this one.
    const std::string server = std::getenv("VELMORTASERVER");

    // A server entry whose port nobody listens on: a port bound and let go again.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Zeroed, so the port is 0 and bind lets the system choose a free one; getsockname then reads
    // back which it was. The socket never listens, so nothing accepts connections there.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&at), &len), 0);
    ::close(fd);
    reg_server_entry gone{};
    gone.size = sizeof gone;
    std::snprintf(gone.name, sizeof gone.name, "gone");
    std::snprintf(gone.host, sizeof gone.host, "127.0.0.1");
    // The port comes back from getsockname in network byte order and the entry wants it as decimal
    // text, hence ntohs before printing.
    std::snprintf(gone.service, sizeof gone.service, "%d", ntohs(at.sin_port));
    std::snprintf(gone.protocol, sizeof gone.protocol, "vksoctcp");
    // With this entry the name "gone" is found in the server directory, so its CONNECT gets as far
    // as the network and fails with -908. Without it the row would fail like "nosuch", with
    // -25555.
    ASSERT_EQ(VelmRegSqlHostsEx2(nullptr, CFGREG_OP_WRITE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &gone), 0);
    env.set("VELMORTACONTIME", "1");

    struct row {
        const char *why;
        std::string target;   // empty: the default connection
        const char *password;
        const char *default_server;   // VELMORTASERVER, null: unset
        int32_t code;
        std::string param;
        std::string text;
        const char *sqlstate;
    } rows[] = {
        {"a wrong password", "one@" + server, "wrong", server.c_str(), -951, user,
         "The user alice is not known to the server, or the password is not valid.", "28000"},
        {"no password", "one@" + server, "", server.c_str(), -952, user,
         "The user alice gave no password, and the server asks for one.", "28000"},
        {"a server the directory lacks", "one@nosuch", password, server.c_str(), -25555, "nosuch",
         "The server nosuch is not in the server directory, or its group is empty.", "08001"},
        {"a database name the server refuses", "bad/name@" + server, password, server.c_str(), -329,
         "bad/name", "The database bad/name cannot be found, or no server can be tried for it.", "3D000"},
        {"a host and port where the database belongs", "127.0.0.1:39357", password, server.c_str(),
         -329, "127.0.0.1:39357",
         "The database 127.0.0.1:39357 cannot be found, or no server can be tried for it.", "3D000"},
        {"a named server that cannot be reached", "one@gone", password, server.c_str(), -908, "gone",
         "The server gone cannot be reached: the connection was refused or timed out.", "08001"},
        {"no server named and none by default", "one", password, nullptr, -25560, "",
         "No server is named and VELMORTASERVER is not set: a CONNECT without a server name "
         "takes the default server from VELMORTASERVER, read again at every CONNECT.", "08001"},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.why);
        // Set or unset for every row, so that no row depends on the one before it. Only the last
        // row runs without a default server.
        if (w.default_server != nullptr)
            env.set("VELMORTASERVER", w.default_server);
        else
            env.unset("VELMORTASERVER");
        void *u = alloc_user(user, w.password);
        EXPECT_EQ(connect(1, 0, w.target.c_str(), "failing", u, 0), w.code);
        free_user(&u);
        EXPECT_EQ(ca()->sqlcode, w.code);
        EXPECT_EQ(std::string(ca()->sqlerrm), w.param);
        // A std::string must not be built from a null pointer, so this has to be an ASSERT. The
        // row without a parameter expects an empty string here, not null.
        ASSERT_NE(msg_param(), nullptr);
        EXPECT_EQ(std::string(msg_param()), w.param);
        // The buffers are cleared for each row: an item that GET DIAGNOSTICS failed to fill shows
        // as empty or 0 and not as the value of the row before.
        char text[512] = {};
        char sqlstate[6] = {};
        long code = 0;
        sqli_diag_item items[4] = {{text, SQLI_DIAG_MESSAGE_TEXT, CCHARTYPE, sizeof text, {}},
                                   {&code, SQLI_DIAG_VELMORTA_SQLCODE, CLONGTYPE, sizeof code, {}},
                                   {sqlstate, SQLI_DIAG_RETURNED_SQLSTATE, CCHARTYPE, sizeof sqlstate, {}},
                                   {}};
        EXPECT_EQ(diag(1, items, 1), w.code);
        EXPECT_EQ(code, static_cast<long>(w.code));
        EXPECT_EQ(trimmed(text), w.text);
        EXPECT_STREQ(sqlstate, w.sqlstate);
    }
    // The last row left the variable unset.
    env.set("VELMORTASERVER", server.c_str());
    EXPECT_FALSE(fs::exists(dir / "data" / "127.0.0.1:39357.db")) << "no file for a refused name";

    // The parameter of a statement's error reaches the same places.
    void *u = alloc_user(user, password);
    // Seven refused attempts came before this one on the same thread, so its success also shows
    // that they left nothing behind that blocks a new connection.
    ASSERT_EQ(connect(1, 0, ("one@" + server).c_str(), "working", u, 0), 0) << ca()->sqlcode;
    free_user(&u);
    struct _vlm_statement rec = {0, -1};
    // The statement text is passed as an array of strings ended by a null pointer.
    const char *text[2] = {"insert into no_such_table values (1)", nullptr};
    EXPECT_EQ(stmt(1, &rec, text, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
              -206);
    EXPECT_STREQ(ca()->sqlerrm, "no_such_table");
    EXPECT_STREQ(msg_param(), "no_such_table");
    char message[512] = {};
    sqli_diag_item item[2] = {{message, SQLI_DIAG_MESSAGE_TEXT, CCHARTYPE, sizeof message, {}}, {}};
    EXPECT_EQ(diag(1, item, 1), -206);
    EXPECT_EQ(trimmed(message), "The table no_such_table is not in the database.");
    // The library stays loaded for the next test, so a connection left open here would outlast the
    // server it belongs to.
    EXPECT_EQ(disconnect(3, nullptr, 0, 0), 0);
}

} // namespace
