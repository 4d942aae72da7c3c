// The probe library loaded by name as the connectivity test tool loads it, against a tiny
// driver of the tests registered with the driver manager through a private ODBCSYSINI: the
// progress lines and codes of a connection and of each step that fails, the information
// texts, and the conformance answers 0 to 3.
#include "platform/module.h"

#include "env_guard.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The entries stay null when the library or a name is not found, so the tests check them before a
// call. They may be used only until plat_free_library.
struct probe_calls {
    plat_module *lib = nullptr;
    int32_t (*connect)(const char *) = nullptr;
    void *(*handle)() = nullptr;
    const char *(*info)(void *, uint16_t) = nullptr;
    int32_t (*cleanup)() = nullptr;
};

// What a call wrote on standard output.
std::string captured(const std::function<void()> &call)
{
    // Text buffered earlier must leave before descriptor 1 is redirected, or it would land in the
    // file and count as the call's output.
    std::fflush(stdout);
    // A writable array, because mkstemp puts the real name in place of the X characters.
    char name[] = "/tmp/probecli_out_XXXXXX";
    const int fd = ::mkstemp(name);
    const int kept = ::dup(1);
    ::dup2(fd, 1);
    call();
    // Flushed while descriptor 1 is still the file; later, the buffered rest would go to the
    // restored output and be missing from the result.
    std::fflush(stdout);
    ::dup2(kept, 1);
    ::close(kept);
    // Opening by name gives a new read position at the start, whereas fd stands where the writing
    // ended. The name is therefore unlinked only afterwards.
    std::ifstream in(name);
    std::ostringstream out;
    out << in.rdbuf();
    ::close(fd);
    ::unlink(name);
    return out.str();
}

class Probecli : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string dir = dir_.str();
        // The stream is a temporary, so the file is written and closed at the end of the
        // statement. The section name must equal the Driver value in odbc.ini: DSN=probe leads to
        // [probe], from there to this section and so to the test driver.
        std::ofstream(dir + "/odbcinst.ini") << "[Probe Test Driver]\nDriver = " << PROBE_TEST_DRIVER << "\n";
        std::ofstream(dir + "/odbc.ini") << "[probe]\nDriver = Probe Test Driver\n";
        env_.set("ODBCSYSINI", dir);
        env_.set("ODBCINI", dir + "/odbc.ini");
    }
    // The library loaded by name with its four entries, as the tool loads it for a test.
    static probe_calls load()
    {
        probe_calls c;
        c.lib = plat_load_library("probecli");
        if (c.lib == nullptr)
            return c;
        // The casts must repeat the signatures in probecli.h by hand; the compiler cannot check
        // them against the library.
        c.connect = reinterpret_cast<int32_t (*)(const char *)>(plat_get_proc_address(c.lib, "DvrConnect"));
        c.handle = reinterpret_cast<void *(*)()>(plat_get_proc_address(c.lib, "GetHandle"));
        c.info = reinterpret_cast<const char *(*)(void *, uint16_t)>(plat_get_proc_address(c.lib, "SQLGetInfoString"));
        c.cleanup = reinterpret_cast<int32_t (*)()>(plat_get_proc_address(c.lib, "cleanup"));
        return c;
    }
    // Declared before env_ and so destroyed after it: the directory outlives the guard whose
    // variables name it.
    kit_test::scratch_dir dir_{"probecli"};
    kit_test::env_guard env_;
};

// One line each for the environment, the connection handle and the driver connect.
const std::string opened = "Successful\nSuccessful\nSuccessful\n";
// One line each for the disconnect, the freed connection and the freed environment, then the
// closing message.
const std::string closed = "Successful\nSuccessful\nSuccessful\n\n\nODBC connection closed.\n";

TEST_F(Probecli, ConnectionsAndTheirFailingSteps)
{
    struct row {
        const char *what;
        const char *text;
        int32_t connect_rc;
        std::string connect_lines;
        int32_t cleanup_rc;           // not called when the connect failed
        std::string cleanup_lines;
    };
    const row rows[] = {
        {"a connection opened and closed", "DSN=probe;", 0, opened, 0, closed},
        {"the driver refuses the connection", "DSN=probe;FAIL=connect;", -1, "", 0, ""},
        {"no such data source", "DSN=nothing;", -1, "", 0, ""},
        {"the disconnect fails", "DSN=probe;FAIL=disconnect;", 0, opened, -1,
         "There was error within SQLDisconnect!\nAnd the error is: -1\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        probe_calls c = load();
        ASSERT_NE(c.lib, nullptr) << "libprobecli.so is built beside the tests";
        ASSERT_TRUE(c.connect != nullptr && c.handle != nullptr && c.info != nullptr && c.cleanup != nullptr);
        // No row expects 99, so a code that was never assigned cannot pass.
        int32_t rc = 99;
        const std::string lines = captured([&] { rc = c.connect(r.text); });
        EXPECT_EQ(rc, r.connect_rc);
        if (r.connect_rc != 0) {
            // Both refusals print the same lines, since the two allocations succeed before
            // SQLDriverConnect returns -1; the rows therefore leave their connect_lines empty.
            EXPECT_EQ(lines, "Successful\nSuccessful\nThere was an error within SQLDriverConnect!\nAnd the error is: -1\n");
        } else {
            EXPECT_EQ(lines, r.connect_lines);
            EXPECT_NE(c.handle(), nullptr);
            EXPECT_STREQ(c.info(c.handle(), 17), "Probe DBMS");
            // The driver takes this answer from the DSN key of the text it was given, so it also
            // shows that the connection text reached the driver.
            EXPECT_STREQ(c.info(c.handle(), 2), "probe");
            EXPECT_STREQ(c.info(c.handle(), 6), "libprobecli_test_driver.so");
            int32_t crc = 99;
            // The call runs inside captured, so crc holds its code only once this statement is
            // done.
            EXPECT_EQ(captured([&] { crc = c.cleanup(); }), r.cleanup_lines);
            EXPECT_EQ(crc, r.cleanup_rc);
        }
        plat_free_library(c.lib);
    }
}

TEST_F(Probecli, ConformanceAnswers)
{
    struct row {
        int answer;
        const char *api, *sql;
    };
    // The library tests bits, the lowest first: 3 has both bits set and so reads like 1, while 2
    // reaches the second test.
    const row rows[] = {{0, "Not Available", "Not Available"},
                        {1, "Level 1 Supported", "Core grammar supported"},
                        {2, "Level 2 Supported", "Extended grammar supported"},
                        {3, "Level 1 Supported", "Core grammar supported"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.answer);
        probe_calls c = load();
        ASSERT_NE(c.lib, nullptr);
        ASSERT_TRUE(c.connect != nullptr && c.handle != nullptr && c.info != nullptr && c.cleanup != nullptr);
        // Answer 2 makes "DSN=probe;API=2;SQL=2;", which the driver hands back through SQLGetInfo.
        const std::string text = "DSN=probe;API=" + std::to_string(r.answer) + ";SQL=" + std::to_string(r.answer) + ";";
        int32_t rc = 99;
        captured([&] { rc = c.connect(text.c_str()); });
        // Stops the test here, because the information calls below need an open connection.
        ASSERT_EQ(rc, 0);
        EXPECT_STREQ(c.info(c.handle(), 9), r.api);
        EXPECT_STREQ(c.info(c.handle(), 15), r.sql);
        // The returned text is dropped; capturing just keeps the progress lines out of the test's
        // own output.
        captured([&] { c.cleanup(); });
        plat_free_library(c.lib);
    }
}

} // namespace
