// The diagnostics log: switching it on from LVX.INI or LVXLOG, where it is written and how,
// and the pop-up stand-in.
#include <sys/stat.h>
#include <unistd.h>

#include "lc_support.h"
#include "lc_test_util.h"

namespace {

namespace fs = std::filesystem;

// Writes messages through the diagnostics calls and judges them by their effects: whether the log
// exists, its lines and mode, and what reaches standard error. The settings come from LVX.INI and
// from environment variables, and tests change both between messages, so zq_diag_settings has to
// run again before a change counts. The fixture's environment object supplies the directory and
// the variables that the tests alter.
class DiagLog : public ::testing::Test {
protected:
    void ini(const std::string &body) { env.dir.write("config/LVX.INI", body); }
    // Reads the settings again and writes one message.
    void log_once(const char *text)
    {
        zq_diag_settings();
        zq_diag_log(text);
    }
    // Compares whole lines, so a message that is only part of a longer line does not count.
    bool logged(const std::string &text)
    {
        for (const std::string &l : lc_test::lines_of(lc_test::read_file(env.log_file())))
            if (l == text)
                return true;
        return false;
    }

    lc_test::isolated_env env;
};

TEST_F(DiagLog, ProfileValueSwitchesLoggingOn)
{
    // Logging goes on when the value begins with "on" in either case. Text after it and quotes
    // around it do not matter, while "o" is too short and "1" is not accepted.
    struct row {
        const char *value;
        bool on;
    } rows[] = {{"ON", true}, {"On", true}, {"on", true}, {"oN yes", true},
                {"off", false}, {"o", false}, {"1", false}, {"\"on\"", true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.value);
        // Without the old file, its existence depends on this row alone, and the three header
        // lines are written anew, which makes four with the message.
        fs::remove(env.log_file());
        ini(std::string("[LVX]\nLogging=") + r.value + "\n");
        log_once("message");
        EXPECT_EQ(fs::exists(env.log_file()), r.on);
        if (r.on) {
            std::vector<std::string> lines = lc_test::lines_of(lc_test::read_file(env.log_file()));
            ASSERT_EQ(lines.size(), 4u);
            EXPECT_EQ(lines[0], "----");
            EXPECT_EQ(lines[1].rfind("LVX log started ", 0), 0u);
            EXPECT_EQ(lines[2], "----");
            EXPECT_EQ(lines[3], "message");
        }
    }
}

TEST_F(DiagLog, ProfileTakesPrecedenceOverTheVariable)
{
    // A Logging key in the LVX section decides even when it says off. The variable counts only
    // when that key is absent, and a key in another section is not used.
    struct row {
        const char *ini;      // null: no LVX.INI at all
        const char *variable; // null: LVXLOG unset
        bool on;
    } rows[] = {
        {"[LVX]\nLogging=off\n", "on", false},
        {"[LVX]\nLogging=on\n", "off", true},
        {"[LVX]\nPopups=off\n", "ON", true},   // no Logging key: the variable decides
        {"[other]\nLogging=on\n", "off", false},
        {nullptr, "On", true},
        {nullptr, "o", false},
        {nullptr, nullptr, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.ini ? r.ini : "(no ini)") + " / " +
                     (r.variable ? r.variable : "-"));
        fs::remove(env.log_file());
        // Removes the previous row's profile, so that a null row really has none.
        fs::remove(env.dir.path() / "config" / "LVX.INI");
        if (r.ini != nullptr)
            ini(r.ini);
        if (r.variable != nullptr)
            env.env.set("LVXLOG", r.variable);
        else
            env.env.unset("LVXLOG");
        log_once("message");
        EXPECT_EQ(fs::exists(env.log_file()) && logged("message"), r.on);
    }
}

TEST_F(DiagLog, FileIsPrivateAndLinksAreNotFollowed)
{
    env.env.set("LVXLOG", "on");
    log_once("first");
    struct stat st {};
    ASSERT_EQ(stat(env.log_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A link planted where the log goes is not written through.
    fs::path target = env.dir.path() / "elsewhere";
    env.dir.write("elsewhere", "untouched\n");
    // The log left by the first message has to go, because a link cannot be created over an
    // existing name.
    fs::remove(env.log_file());
    fs::create_symlink(target, env.log_file());
    log_once("second");
    EXPECT_EQ(lc_test::read_file(target), "untouched\n");
}

TEST_F(DiagLog, DefaultPlaceIsTheUsersStateDirectory)
{
    // With LVXLOGDIR unset, XDG_STATE_HOME gives the directory, and without that .local/state
    // under HOME. The test itself creates neither directory.
    env.env.unset("LVXLOGDIR");
    env.env.set("XDG_STATE_HOME", env.dir.str() + "/xdg/state");
    env.env.set("LVXLOG", "on");
    log_once("here");
    fs::path expected = env.dir.path() / "xdg" / "state" / "lvx.log";
    ASSERT_TRUE(fs::exists(expected));
    EXPECT_NE(lc_test::read_file(expected).find("here\n"), std::string::npos);

    env.env.unset("XDG_STATE_HOME");
    env.env.set("HOME", env.dir.str() + "/home");
    log_once("at home");
    EXPECT_TRUE(fs::exists(env.dir.path() / "home" / ".local" / "state" / "lvx.log"));
}

TEST_F(DiagLog, LongFormattedMessagesAreMarkedAsCut)
{
    env.env.set("LVXLOG", "on");
    zq_diag_settings();
    std::string name(3000, 'n');
    zq_diag_logf("Could not open: %s", name.c_str());
    std::vector<std::string> lines = lc_test::lines_of(lc_test::read_file(env.log_file()));
    ASSERT_FALSE(lines.empty());
    // Shorter than the name alone, although the prefix comes before it, so the text must have been
    // cut.
    EXPECT_LT(lines.back().size(), name.size());
    EXPECT_EQ(lines.back().substr(lines.back().size() - 3), "...");
}

TEST_F(DiagLog, PopupsGoToStandardErrorWithoutWaiting)
{
    // Pop-ups have their own switch, and no row turns logging on. A Popups key takes precedence
    // over LVXDEBUG, as the last row shows.
    struct row {
        const char *ini;
        const char *variable;
        bool shown;
    } rows[] = {
        {nullptr, "on", true},
        {nullptr, "off", false},
        {"[LVX]\nPopups=ON\n", nullptr, true},
        {"[LVX]\nPopups=no\n", "on", false},
    };
    for (const row &r : rows) {
        fs::remove(env.dir.path() / "config" / "LVX.INI");
        if (r.ini != nullptr)
            ini(r.ini);
        if (r.variable != nullptr)
            env.env.set("LVXDEBUG", r.variable);
        else
            env.env.unset("LVXDEBUG");
        testing::internal::CaptureStderr();
        log_once("shown text");
        std::string err = testing::internal::GetCapturedStderr();
        // All captured output is compared, so one extra line, or any output in a row that is off,
        // fails the test.
        EXPECT_EQ(err, r.shown ? "LVX: shown text\n" : "") << (r.ini ? r.ini : "-");
    }
}

} // namespace
