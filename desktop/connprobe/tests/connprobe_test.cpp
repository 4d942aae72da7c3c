// The connectivity test tool through the scripted face: its TCP/IP test of "localhost", an
// echo that times out and a host that does not resolve; the embedded-SQL test failing; the
// ODBC test over the probe library and a tiny driver registered through ODBCSYSINI, with the
// typed data-source names that may and may not stand in a connection text; and the page shown
// without a driver manager.
#include "connprobe.h"

#include "platform/crt.h"
#include "platform/icmp.h"
#include "platform/resolver.h"

#include "env_guard.h"
#include "scratch_dir.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// Plays scripts of typed text, clicks and expected field contents against the whole sheet and
// compares results and transcripts. The fixture replaces parts of the tool's outside, such as how
// a page closes and whether a driver manager is present, and sets up ODBC configuration in a
// scratch directory, so run() can open the sheet as often as a test needs. Closing a page ends its
// sheet with 0, which is the result the tests expect from run(). The last test calls the helper
// functions directly, without a sheet.
void end_sheet(plat_hwnd page) { plat_ui_end_dialog(plat_ui_sheet_of(page), 0); }

class Connprobe : public ui_test::Script {
protected:
    void SetUp() override
    {
        // Copied before anything is changed, because the_outside() is shared by the whole process
        // and TearDown() puts this copy back.
        kept_ = connprobe::the_outside();
        connprobe::the_outside().close = end_sheet;
        connprobe::the_outside().driver_manager = [] { return true; };
        const std::string dir = dir_.str();
        // The two files work as a chain: odbc.ini maps the data source "probe" to a driver name,
        // and odbcinst.ini maps that name to the driver file.
        std::ofstream(dir + "/odbcinst.ini") << "[Probe Test Driver]\nDriver = " << PROBE_TEST_DRIVER << "\n";
        std::ofstream(dir + "/odbc.ini") << "[probe]\nDriver = Probe Test Driver\n";
        env_.set("ODBCSYSINI", dir);
        env_.set("ODBCINI", dir + "/odbc.ini");
        const std::string driver = PROBE_TEST_DRIVER;
        // The driver reports a bare file name, which find_driver_file() looks for in this
        // directory: for "/b/lib/x.so" the variable becomes "/b/lib".
        env_.set("LD_LIBRARY_PATH", driver.substr(0, driver.rfind('/')));
    }
    void TearDown() override
    {
        connprobe::the_outside() = kept_;
        // The seam points at a local variable of a test body, so it must not stay set once the
        // test is over, even when the body ended early.
        plat_icmp_set_seam(nullptr);
        plat_resolver_reset();
        ui_test::Script::TearDown();
    }
    // The sheet played by the script; its result.
    intptr_t run(const std::string &script)
    {
        play(script);
        const connprobe::application app;
        return connprobe::run_sheet(app);
    }
    static std::string line(uint32_t text) { return connprobe::text_of(text); }

    connprobe::outside kept_{};
    kit_test::scratch_dir dir_{"connprobe"};
    kit_test::env_guard env_;
};

TEST_F(Connprobe, TheNetworkTest)
{
    const connprobe::application app;
    const plat_hostent *back = nullptr;
    const char loop[4] = {127, 0, 0, 1};
    back = plat_gethostbyaddr(loop, 4, PLAT_AF_INET);
    ASSERT_NE(back, nullptr) << "127.0.0.1 has a name here";
    const std::string name = back->h_name;
    EXPECT_EQ(run("expect 1023 " + app.computer_name + "\ntype 1003 localhost\nclick 1007\nexpect 1011 " +
                  line(116) + "\nexpect 1006 127.0.0.1\nexpect 1008 " + name + "\nclick 1013\nclick ok\nclick 1012\n"),
              0);
    EXPECT_EQ(failure(), "") << transcript();
    EXPECT_NE(transcript().find("dialog 100 \"About ConnProbe\""), std::string::npos) << "About shows its box";

    // An echo that is not answered in time: the target's fields stay empty.
    plat_icmp_seam seam{0, 1, -1, -1};
    plat_icmp_set_seam(&seam);
    // Keeps the wait for the missing answer short.
    connprobe::the_outside().echo_timeout_ms = 300;
    EXPECT_EQ(run("type 1003 localhost\nclick 1007\nexpect 1011 " + line(117) + "\nexpect 1006 \nexpect 1008 \n"
                  "click 1012\n"),
              0);
    EXPECT_EQ(failure(), "") << transcript();
    // Shows that the options reached the echo call, which the page itself does not display.
    EXPECT_EQ(seam.ttl_used, 6) << "the echo's time to live";
    plat_icmp_set_seam(nullptr);

    // A host that does not resolve.
    const int32_t unknown[] = {PLAT_WSAHOST_NOT_FOUND};
    plat_resolver_script(PLAT_RESOLVE_BYNAME, unknown, 1);
    EXPECT_EQ(run("type 1003 nowhere\nclick 1007\nexpect 1011 " + line(117) + "\nclick 1012\n"), 0);
    EXPECT_EQ(failure(), "") << transcript();
}

TEST_F(Connprobe, TheEmbeddedSqlTestFailsWithoutAServer)
{
    // No server of this name is expected to exist, so the test must end with the failure line.
    EXPECT_EQ(run("page 2\ntype 1002 ann\ntype 1008 typed-secret\ntype 1000 nosuchserver\ntype 1010 demo\n"
                  "click 1012\nexpect 1016 " + line(114) + "\nclick 1013\n"),
              0);
    EXPECT_EQ(failure(), "") << transcript();
    EXPECT_EQ(transcript().find("typed-secret"), std::string::npos) << transcript();
}

TEST_F(Connprobe, TheOdbcTestAndTheNamesItTakes)
{
    struct row {
        const char *what;
        std::string name;
        bool connects;
    };
    // The second and third names are stopped by acceptable_dsn(). The last is well formed and gets
    // as far as the connection attempt, which fails.
    const row rows[] = {
        {"a data source of the driver", "probe", true},
        {"a name that would add a keyword", "probe;DRIVER={Probe Test Driver}", false},
        {"a name with a forbidden character", "pr(obe)", false},
        {"no such data source", "nothing", false},
    };
    const std::string driver = PROBE_TEST_DRIVER;
    struct stat st {};
    // The size and time expected on the page are taken from the file itself, so a rebuilt driver
    // needs no change here.
    ASSERT_EQ(::stat(driver.c_str(), &st), 0);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::string script = "page 3\ntype 1015 " + r.name + "\nclick 1016\n";
        // On success, time_text() is cut to 24 characters to drop its newline, and a backslash and
        // an n are put in its place, as a real newline would end the script line. On failure the
        // DBMS field must be blank.
        if (r.connects)
            script += "expect 1020 " + line(112) + "\nexpect 1031 Probe DBMS\nexpect 1018 Not Available\n"
                      "expect 1028 Not Available\nexpect 1023 libprobecli_test_driver.so\nexpect 1013 probe_user\n"
                      "expect 1032 " + driver + "\nexpect 1033 " + std::to_string(st.st_size) + " bytes\n"
                      "expect 1034 " + connprobe::time_text(st.st_mtime).substr(0, 24) + "\\n\n";
        else
            script += "expect 1020 " + line(113) + "\nexpect 1031 \n";
        EXPECT_EQ(run(script + "click 1014\n"), 0);
        EXPECT_EQ(failure(), "") << transcript();
    }
}

TEST_F(Connprobe, WithoutTheProbeLibraryTheOdbcTestFails)
{
    // The data source name is a good one, so the failure can only come from the library that does
    // not load.
    connprobe::the_outside().probe_library = "no-such-probecli";
    EXPECT_EQ(run("page 3\ntype 1015 probe\nclick 1016\nexpect 1020 " + line(113) + "\nclick 1014\n"), 0);
    EXPECT_EQ(failure(), "") << transcript();
}

TEST_F(Connprobe, WithoutADriverManagerTheOdbcPageIsDisabled)
{
    connprobe::the_outside().driver_manager = [] { return false; };
    EXPECT_EQ(run("page 3\nexpect 1020 The ODBC functions need the driver manager libodbc.so.2 (ODBC32.DLL) on the "
                  "library path.\npage 1\nclick 1012\n"),
              0);
    EXPECT_EQ(failure(), "") << transcript();
    EXPECT_NE(transcript().find("page 3 \"ODBC\""), std::string::npos);
}

TEST(ConnprobeParts, DataSourceNamesAndTimes)
{
    // Between them these names hold all 14 forbidden characters, at the start, in the middle, at
    // the end or alone.
    for (const char *bad : {"a[b", "a]", "{x}", "(", ")", "a,b", "a;b", "a?", "*", "a=b", "!", "a@b", "a\\b"})
        EXPECT_FALSE(connprobe::acceptable_dsn(bad)) << bad;
    // The empty name is accepted: the check looks for forbidden characters, not for a missing
    // name.
    for (const char *good : {"probe", "my data source", "velm-wide_2", ""})
        EXPECT_TRUE(connprobe::acceptable_dsn(good)) << good;
    kit_test::env_guard env;
    env.set("TZ", "UTC");
    // localtime_r() need not read TZ again by itself, so the changed zone is made known first.
    plat_crt_tzset();
    EXPECT_EQ(connprobe::time_text(0), "Thu Jan  1 00:00:00 1970\n");
    EXPECT_EQ(connprobe::time_text(1700000000), "Tue Nov 14 22:13:20 2023\n");
    EXPECT_EQ(connprobe::find_driver_file("no-such-driver.so"), "");
}

} // namespace
