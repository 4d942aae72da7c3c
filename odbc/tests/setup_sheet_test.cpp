// The driver's setup and connection sheets and its connection dialog (the build under test:
// wide or narrow), played by the scripted dialog model against the stand-in: the field checks
// and page rules, a name in use, renaming, the server list, the fetch-buffer rule, the test
// button and its server-entry rule, the database list, the code-set check, and
// FDriverConnectProc.
#include "connect_fixture.h"

#include "setup_sheet.h"

#include "cfgreg.h"
#include "platform/ui.h"

#include <odbcinst.h>

#include <gtest/gtest.h>

#include <filesystem>

extern "C" intptr_t FDriverConnectProc(plat_hwnd, uint32_t, uintptr_t, intptr_t);

namespace {

using namespace conn_test;

#if defined(CLI_WIDE)
extern "C" BOOL ConfigDSNW(HWND, WORD, LPCWSTR, LPCWSTR);
#else
extern "C" BOOL ConfigDSN(HWND, WORD, LPCSTR, LPCSTR);
#endif

constexpr const char *driver_name = "Velm Sheet";

std::vector<cli_char> text_of(const std::string &s)
{
    std::vector<cli_char> t(s.size() * 2 + 2, 0);
    cli_text_from_narrow(t.data(), t.size(), s.c_str());
    return t;
}

std::string narrow(const cli_char *t) { return cli_text_narrow(t); }

// The installer's setup call of the build with an attribute list ("A=1;B=2" as pairs).
BOOL config(HWND owner, WORD request, const std::string &pairs)
{
    std::string list;
    size_t at = 0;
    while (at < pairs.size()) {
        const size_t end = pairs.find(';', at);
        list += pairs.substr(at, end == std::string::npos ? std::string::npos : end - at);
        list.push_back('\0');
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    list.push_back('\0');
    std::vector<cli_char> wide(list.size() * 2 + 2, 0);
    size_t w = 0;
    for (size_t i = 0; i < list.size();) {
        const std::string piece(list.c_str() + i);
        std::vector<cli_char> t = text_of(piece);
        for (size_t k = 0; t[k] != 0; ++k)
            wide[w++] = t[k];
        wide[w++] = 0;
        i += piece.size() + 1;
        if (piece.empty())
            break;
    }
    const std::vector<cli_char> drv = text_of(driver_name);
#if defined(CLI_WIDE)
    return ConfigDSNW(owner, request, reinterpret_cast<LPCWSTR>(drv.data()), reinterpret_cast<LPCWSTR>(wide.data()));
#else
    return ConfigDSN(owner, request, reinterpret_cast<LPCSTR>(drv.data()), reinterpret_cast<LPCSTR>(wide.data()));
#endif
}

HWND window() { return reinterpret_cast<HWND>(1); }

std::string value_of(const std::string &dsn, const std::string &key)
{
    char buf[512] = {};
    SQLGetPrivateProfileString(dsn.c_str(), key.c_str(), "", buf, sizeof buf, "odbc.ini");
    return buf;
}

bool dsn_listed(const std::string &dsn)
{
    const std::vector<cli_char> t = text_of(dsn);
    return cli_dsn_exists(nullptr, t.data(), SQL_NTS) == CLI_OK;
}

// The registry library's entry of a server: host, service, protocol, options ("" when none).
std::string entry_of(const std::string &server)
{
    reg_server_entry e{};
    e.size = static_cast<int32_t>(sizeof e);
    std::snprintf(e.name, sizeof e.name, "%s", server.c_str());
    if (VelmRegSqlHostsEx2("", CFGREG_OP_READ, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e) != 0)
        return "";
    return std::string(e.host) + " " + e.service + " " + e.protocol + " " + e.options;
}

void set_entry(const std::string &server, const std::string &host, const std::string &service)
{
    reg_server_entry e{};
    e.size = static_cast<int32_t>(sizeof e);
    std::snprintf(e.name, sizeof e.name, "%s", server.c_str());
    std::snprintf(e.host, sizeof e.host, "%s", host.c_str());
    std::snprintf(e.service, sizeof e.service, "%s", service.c_str());
    std::snprintf(e.protocol, sizeof e.protocol, "vxsoctcp");
    VelmRegSqlHostsEx2("", CFGREG_OP_WRITE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e);
}

void drop_entry(const std::string &server)
{
    reg_server_entry e{};
    e.size = static_cast<int32_t>(sizeof e);
    std::snprintf(e.name, sizeof e.name, "%s", server.c_str());
    VelmRegSqlHostsEx2("", CFGREG_OP_DELETE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e);
}

class DriverSheets : public Connect {
protected:
    void SetUp() override
    {
        Connect::SetUp();
        vars.unset("DISPLAY");
        vars.unset("VELMKIT_UI_SCRIPT");
        vars.unset("VELMKIT_UI_FACE");
        const standin &s = Servers::get().of("logged");
        port = s.port;
        // The logged stand-in's entry as the registry holds it.
        kept_entry = entry_of("velmsrv");
    }
    void TearDown() override
    {
        plat_ui_driver_end();
        set_entry("velmsrv", "127.0.0.1", port);
        for (const char *name : {"newdsn", "renamed", "sheetdsn", "other"})
            SQLRemoveDSNFromIni(name);
    }
    // Plays the script; the transcript after the run, the failure, and no step left over.
    static void play(const std::string &script) { ASSERT_EQ(plat_ui_driver_begin(script.c_str()), 1) << script; }
    static std::string finish(bool all_steps = true)
    {
        const std::string t = plat_ui_driver_transcript();
        EXPECT_STREQ(plat_ui_driver_failure(), "") << t;
        if (all_steps) {
            EXPECT_EQ(plat_ui_driver_steps_left(), 0) << t;
        }
        plat_ui_driver_end();
        return t;
    }
    static std::string box(const std::string &icon, const std::string &text, const std::string &buttons,
                           const std::string &answer, const std::string &caption = "Velmorta ODBC Driver")
    {
        return "box " + icon + " \"" + caption + "\": \"" + text + "\" [" + buttons + "] -> " + answer + "\n";
    }
    std::string network() const { return "SERVER=velmsrv;HOST=127.0.0.1;SERVICE=" + port + ";PROTOCOL=vxsoctcp"; }

    std::string port;
    std::string kept_entry;
};

// A data source added through the setup sheet: the name typed, the server chosen from the
// registry's list filling host, service and protocol, the database typed; OK writes it.
TEST_F(DriverSheets, SetupWritesTheDataSource)
{
    ASSERT_NE(kept_entry, "");
    play("type 1201 newdsn\ntype 1202 made by the sheet\npage 2\nchoose 1301 velmsrv\nexpect 1302 127.0.0.1\n"
         "expect 1303 " + port + "\nexpect 1304 vxsoctcp\ntype 1306 conndb\ntype 1307 " + user + "\ntype 1308 " +
         password + "\npage 3\npage 4\ncheck 1501 1 Use scrollable cursors\npage 5\nexpect 1719  3." +
         (cli_wide_build ? "80" : "34") + ".0000 2.70.TC1  \nclick ok\n");
    EXPECT_EQ(config(window(), ODBC_ADD_DSN, "DSN="), 1);
    const std::string t = finish();
    EXPECT_NE(t.find("sheet \"Velmorta ODBC Driver Setup\" pages \"Data Source\" \"Connection\" \"Environment\" "
                     "\"Advanced\" \"About\""),
              std::string::npos)
        << t;
    EXPECT_EQ(t.find(password), std::string::npos) << t;
    EXPECT_TRUE(dsn_listed("newdsn"));
    EXPECT_EQ(value_of("newdsn", "SERVER"), "velmsrv");
    EXPECT_EQ(value_of("newdsn", "DATABASE"), "conndb");
    EXPECT_EQ(value_of("newdsn", "DESCRIPTION"), "made by the sheet");
    EXPECT_EQ(value_of("newdsn", "UID"), user);
    EXPECT_EQ(value_of("newdsn", "ENABLESCROLLABLECURSORS"), "1");
    EXPECT_EQ(value_of("newdsn", "FETCHBUFFERSIZE"), "4096");
    EXPECT_EQ(value_of("newdsn", "PWD").rfind("EP ", 0), 0u);
}

// The field checks and page rules: each row a sheet run whose boxes and kept pages show the
// rule; the run ends with Cancel unless the row says otherwise.
TEST_F(DriverSheets, FieldChecksAndPageRules)
{
    config(nullptr, ODBC_ADD_DSN, "DSN=other;DATABASE=conndb;" + network());
    const struct {
        const char *name;
        std::string script;
        std::vector<std::string> shown;   // lines the transcript holds
    } rows[] = {
        {"a name is required",
         "type 1201 \npage 2\nanswer ok\nclose\n",
         {box("stop", "Data source name field:", "ok", "ok"), "page 1 stays"}},
        {"a name longer than 127 characters",
         "type 1201 " + std::string(128, 'n') + "\npage 2\nanswer ok\nclose\n",
         {box("stop", "field: Data source name 127 characters at most.", "ok", "ok")}},
        {"a name holding a semicolon",
         "type 1201 a;b\npage 2\nanswer ok\nclose\n",
         {box("stop", "Data source name cannot hold a semicolon.", "ok", "ok")}},
        {"a name in use, No keeps the page",
         "type 1201 other\npage 2\nanswer no\nclose\n",
         {box("warning", "A data source of this name exists already.  Replace it?", "yes no", "no"),
          "page 1 stays"}},
        {"a name in use, Yes goes on",
         "type 1201 other\npage 2\nanswer yes\nclose\n",
         {box("warning", "A data source of this name exists already.  Replace it?", "yes no", "yes"),
          "page 2 \"Connection\""}},
        // The host field is read first of the test's required fields.
        {"the test button with an empty host",
         "type 1201 newdsn\npage 2\ntype 1302 \nclick 1309\nanswer ok\nclose\n",
         {box("stop", "Host name field:", "ok", "ok")}},
        // A ";" would add settings of its own to the test's connection string.
        {"a password holding a semicolon at the test button",
         "type 1201 newdsn\npage 2\ntype 1308 pw;HOST=elsewhere\nclick 1309\nanswer ok\nclose\n",
         {box("stop", "Password or options cannot hold a semicolon.", "ok", "ok")}},
        {"leaving the connection page without a database",
         "type 1201 newdsn\npage 2\ntype 1306 \npage 3\nanswer ok\nclose\n",
         {box("stop", "Description or database name field:", "ok", "ok"), "page 2 stays"}},
        // The stored size is 4096: an entry above the range is set to its top.
        {"a fetch buffer size of 40000",
         "type 1201 newdsn\npage 3\ntype 1408 40000\npage 4\nanswer ok\nexpect 1408 32767\nclose\n",
         {box("stop", "A numeric value is out of range for its type. (4096-32767)", "ok", "ok"), "page 3 stays"}},
        {"a fetch buffer size below the range",
         "type 1201 newdsn\npage 3\ntype 1408 100\npage 4\nanswer ok\nexpect 1408 4096\nclose\n",
         {"page 3 stays"}},
        // A new data source without a server: the database-locale fields stay off.
        {"the database locale of a new data source without a server",
         "type 1201 newdsn\npage 3\nenabled 1402 0\nenabled 1403 0\nclose\n", {}},
        {"the database locale once a server is chosen",
         "type 1201 newdsn\npage 2\nchoose 1301 velmsrv\ntype 1306 conndb\npage 3\nenabled 1402 1\n"
         "enabled 1403 1\nexpect 1402 en_US.CP1252\nclose\n",
         {}},
        // Clearing the server-locale box sets the default database locale.
        {"the server-locale box cleared",
         "type 1201 newdsn\npage 2\nchoose 1301 velmsrv\ntype 1306 conndb\npage 3\ntype 1402 de_DE.819\n"
         "check 1403 1\ncheck 1403 0\nexpect 1402 en_US.CP1252\nclose\n",
         {}},
        {"the up-down control steps within the range",
         "type 1201 newdsn\npage 3\nkey 1409 DOWN\nexpect 1408 4096\nkey 1409 UP\nexpect 1408 4097\nclose\n", {}},
        {"help contexts of a field and of its label",
         "type 1201 newdsn\nkey 1201 F1\nkey 1702 F1\npage 3\nkey 1721 F1\nclose\n",
         {"help contents \"odbcdrv.hlp\" 12010", "help contents \"odbcdrv.hlp\" 12020",
          "help contents \"odbcdrv.hlp\" 14080"}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        play(r.script);
        EXPECT_EQ(config(window(), ODBC_ADD_DSN, "DSN="), 0);
        const std::string t = finish();
        for (const std::string &line : r.shown)
            EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
        EXPECT_FALSE(dsn_listed("newdsn"));
    }
}

// A stored size other than 4096 is what a refused entry is set back to.
TEST_F(DriverSheets, RefusedFetchSizeKeepsAStoredSize)
{
    config(nullptr, ODBC_ADD_DSN, "DSN=sheetdsn;DATABASE=conndb;" + network());
    SQLWritePrivateProfileString("sheetdsn", "FETCHBUFFERSIZE", "8192", "odbc.ini");
    play("page 3\nexpect 1408 8192\ntype 1408 40000\npage 4\nanswer ok\nexpect 1408 8192\nclose\n");
    EXPECT_EQ(config(window(), ODBC_CONFIG_DSN, "DSN=sheetdsn"), 0);
    finish();
}

// Renaming a data source: the old name goes only when the new one is written; a cancelled
// sheet keeps it.
TEST_F(DriverSheets, RenamingADataSource)
{
    ASSERT_EQ(config(nullptr, ODBC_ADD_DSN, "DSN=sheetdsn;DATABASE=conndb;" + network()), 1);
    play("type 1201 renamed\npage 2\nclose\n");
    EXPECT_EQ(config(window(), ODBC_CONFIG_DSN, "DSN=sheetdsn"), 0);
    finish();
    EXPECT_TRUE(dsn_listed("sheetdsn"));
    EXPECT_FALSE(dsn_listed("renamed"));

    play("type 1201 renamed\npage 2\nclick ok\n");
    EXPECT_EQ(config(window(), ODBC_CONFIG_DSN, "DSN=sheetdsn"), 1);
    finish();
    EXPECT_FALSE(dsn_listed("sheetdsn"));
    EXPECT_TRUE(dsn_listed("renamed"));
    EXPECT_EQ(value_of("renamed", "DATABASE"), "conndb");
    EXPECT_EQ(value_of("renamed", "SERVER"), "velmsrv");
}

// The code-set check after Apply: the same language and territory with code sets that differ
// shows 11417, a code set that cannot be determined 11418 (and, as the numbers then differ,
// 11417); another territory shows nothing.
TEST_F(DriverSheets, CodeSetCheckAfterApply)
{
    ASSERT_EQ(config(nullptr, ODBC_ADD_DSN, "DSN=sheetdsn;DATABASE=conndb;" + network()), 1);
    const std::string differ =
        box("information", "The client and database locales have different code sets: text is converted between them.",
            "ok", "ok");
    const std::string unknown = box("information", "The code set of a locale could not be determined.", "ok", "ok");
    const struct {
        const char *client_locale;
        const char *db_locale;
        std::vector<std::string> boxes;
    } rows[] = {
        {"en_US.CP1252", "en_US.819", {differ}},
        {"en_US.CP1252", "de_DE.819", {}},
        {"en_US.CP1252", "en_US.CP1252", {}},
        {"en_US.nosuchset", "en_US.819", {unknown, differ}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.client_locale) + " " + r.db_locale);
        std::string answers;
        for (size_t i = 0; i < r.boxes.size(); ++i)
            answers += "answer ok\n";
        play(std::string("page 3\ntype 1401 ") + r.client_locale + "\ntype 1402 " + r.db_locale + "\nclick apply\n" +
             answers + "close\n");
        EXPECT_EQ(config(window(), ODBC_CONFIG_DSN, "DSN=sheetdsn"), 1);
        const std::string t = finish();
        std::string shown;
        for (const std::string &b : {unknown, differ})
            if (t.find(b) != std::string::npos)
                shown += b;
        std::string wanted;
        for (const std::string &b : r.boxes)
            wanted += b;
        EXPECT_EQ(shown, wanted) << t;
        EXPECT_EQ(value_of("sheetdsn", "DB_LOCALE"), r.db_locale);
    }
}

// The test button: a server without an entry keeps the entry the test wrote after success
// and none after a failure; a host that differs from the entry replaces it.
TEST_F(DriverSheets, TestConnectionAndTheServerEntry)
{
    const standin &ansi = Servers::get().of("ansi");
    drop_entry(ansi.name);
    const std::string ok_box = box("information", "The connection test succeeded.", "ok", "ok", "Test connection");
    const std::string ansi_string = "SERVER=" + ansi.name + ";HOST=127.0.0.1;SERVICE=" + ansi.port +
                                    ";PROTOCOL=vxsoctcp;DATABASE=conndb;UID=" + user + ";PWD=" + password + ";";
    {
        SCOPED_TRACE("a failed test leaves no entry");
        play("type 1308 wrong-password\nclick 1309\nanswer ok\nclose\n");
        conn c;
        EXPECT_EQ(c.driver_connect(ansi_string, reinterpret_cast<SQLHWND>(1), SQL_DRIVER_PROMPT), SQL_NO_DATA);
        const std::string t = finish();
        EXPECT_NE(t.find("box stop \"Velmorta ODBC Driver\""), std::string::npos) << t;
        EXPECT_EQ(entry_of(ansi.name), "");
    }
    {
        SCOPED_TRACE("a test that connected keeps its entry");
        play("click 1309\nanswer ok\nclose\n");
        conn c;
        EXPECT_EQ(c.driver_connect(ansi_string, reinterpret_cast<SQLHWND>(1), SQL_DRIVER_PROMPT), SQL_NO_DATA);
        const std::string t = finish();
        EXPECT_NE(t.find(ok_box), std::string::npos) << t;
        EXPECT_EQ(entry_of(ansi.name), "127.0.0.1 " + ansi.port + " vxsoctcp ");
    }
    drop_entry(ansi.name);
    {
        SCOPED_TRACE("a changed host replaces the entry's");
        play("page 2\ntype 1302 localhost\ntype 1307 " + std::string(user) + "\ntype 1308 " + password +
             "\nclick 1309\nanswer ok\nclose\n");
        EXPECT_EQ(config(window(), ODBC_ADD_DSN, "DSN=sheetdsn;DATABASE=conndb;" + network()), 0);
        const std::string t = finish();
        EXPECT_NE(t.find(ok_box), std::string::npos) << t;
        EXPECT_EQ(entry_of("velmsrv"), "localhost " + port + " vxsoctcp ");
        // The test in setup wrote the data source first.
        EXPECT_TRUE(dsn_listed("sheetdsn"));
    }
}

// The database list of a new data source makes the server's entry it needs, and takes it
// away again when the list cannot be had.
TEST_F(DriverSheets, DatabaseListAndTheServerEntry)
{
    const standin &ansi = Servers::get().of("ansi");
    const struct {
        const char *name;
        std::string password;
        std::string answer;   // the box after the list
        std::string entry;
    } rows[] = {
        {"a list that failed", "wrong-password", "answer ok\n", ""},
        {"a list that was read", password, "", "127.0.0.1 " + ansi.port + " vxsoctcp "},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        drop_entry(ansi.name);
        play("type 1201 newdsn\npage 2\ntype 1301 " + ansi.name + "\ntype 1302 127.0.0.1\ntype 1303 " + ansi.port +
             "\ntype 1307 " + user + "\ntype 1308 " + r.password + "\nkey 1306 DOWN\n" + r.answer + "close\n");
        EXPECT_EQ(config(window(), ODBC_ADD_DSN, "DSN="), 0);
        const std::string t = finish();
        EXPECT_EQ(t.find("box stop") != std::string::npos, !r.answer.empty()) << t;
        EXPECT_EQ(entry_of(ansi.name), r.entry);
    }
    drop_entry(ansi.name);
}

// A data source that the installer cannot create under its name: 11334 warns, and the sheet
// still ends as applied.
TEST_F(DriverSheets, DataSourceThatCannotBeCreated)
{
    // The installer refuses a name holding "[".
    play("type 1201 bad[name\npage 2\nchoose 1301 velmsrv\ntype 1306 conndb\nclick ok\nanswer ok\n");
    EXPECT_EQ(config(window(), ODBC_ADD_DSN, "DSN="), 1);
    const std::string t = finish();
    EXPECT_NE(t.find(box("warning", "The data source could not be created under its name; its values were written.",
                         "ok", "ok")),
              std::string::npos)
        << t;
    // The values are written all the same.
    EXPECT_EQ(value_of("bad[name", "DATABASE"), "conndb");
    SQLWritePrivateProfileString("bad[name", nullptr, nullptr, "odbc.ini");
}

// Connecting with prompting: a server that is not in the registry is added to the list with
// the string's host, service and protocol; the sheet's OK connects and writes the entry; a
// missing password is typed.
TEST_F(DriverSheets, ConnectionSheetWhenPrompting)
{
    const standin &ansi = Servers::get().of("ansi");
    drop_entry(ansi.name);
    play("choose 1301 " + ansi.name + "\nexpect 1302 127.0.0.1\nexpect 1303 " + ansi.port +
         "\nexpect 1304 vxsoctcp\ntype 1308 " + password + "\nclick ok\n");
    conn c;
    const std::string without_password = "SERVER=" + ansi.name + ";HOST=127.0.0.1;SERVICE=" + ansi.port +
                                         ";PROTOCOL=vxsoctcp;DATABASE=conndb;UID=" + user + ";";
    EXPECT_EQ(c.driver_connect(without_password, reinterpret_cast<SQLHWND>(1), SQL_DRIVER_COMPLETE), SQL_SUCCESS)
        << c.first(SQL_ERROR).text;
    const std::string t = finish();
    EXPECT_NE(t.find("sheet \"Velmorta ODBC Driver Setup\" pages \"Connection\" \"Environment\" \"Advanced\""),
              std::string::npos)
        << t;
    EXPECT_EQ(t.find(password), std::string::npos) << t;
    EXPECT_EQ(entry_of(ansi.name), "127.0.0.1 " + ansi.port + " vxsoctcp ");
    drop_entry(ansi.name);

    // A connect that fails shows its first diagnostic and the sheet again.
    play("type 1308 wrong-password\nclick ok\nanswer ok\nclose\n");
    conn e;
    EXPECT_EQ(e.driver_connect(without_password, reinterpret_cast<SQLHWND>(1), SQL_DRIVER_COMPLETE), SQL_NO_DATA);
    const std::string again = finish();
    EXPECT_NE(again.find("box plain \"Velmorta Software, Inc.\": \"ERROR: -951 : 28000 : "), std::string::npos) << again;
    EXPECT_EQ(again.find("wrong-password"), std::string::npos) << again;
    drop_entry(ansi.name);

    // Cancelled: no data, not connected.
    play("close\n");
    conn d;
    EXPECT_EQ(d.driver_connect(without_password, reinterpret_cast<SQLHWND>(1), SQL_DRIVER_COMPLETE), SQL_NO_DATA);
    finish();
    EXPECT_LT(d.dbc()->h.state, CLI_DBC_CONNECTED);
}

// The database list opened on the connection page, from servers of their own: one that
// answers in two SQ_DBLIST groups, and one that ends the session in place of the list.
TEST_F(DriverSheets, DatabaseList)
{
    const struct {
        const char *name;
        std::string faults;
        std::string script;
        std::string shown;
    } rows[] = {
        {"two groups", "dblist split\n", "key 1306 DOWN\nchoose 1306 alpha\nchoose 1306 beta\nclose\n",
         "  choose 1306 \"beta\""},
        {"an unexpected reply", "exit on 26\n", "key 1306 DOWN\nanswer ok\nexpect 1306 alpha\nclose\n",
         box("stop", "The server's reply to the request was not expected.", "ok", "ok")},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        kit_test::scratch_dir dir{"odbcdblist"};
        const char *registry = std::getenv("VELMKIT_REGISTRY_DIR");
        const std::string kept = registry != nullptr ? registry : "";
        const int pid = standin_test::start_standin(standin_test::standin_command(
            VELMSRV_PATH, STANDIN_ENV, dir.str(), user, password, r.faults, {"--server-name", "velm_list"}));
        ASSERT_GT(pid, 0);
        const std::string service = std::getenv("STANDIN_PORT");
        setenv("VELMKIT_REGISTRY_DIR", kept.c_str(), 1);
        unsetenv("VELMORTASERVER");
        const std::string base = "SERVER=velm_list;HOST=127.0.0.1;SERVICE=" + service + ";PROTOCOL=vxsoctcp;UID=" +
                                 user + ";PWD=" + password + ";CLIENT_LOCALE=en_US.utf8;DB_LOCALE=en_US.utf8;";
        for (const char *db : {"alpha", "beta"}) {
            conn make;
            EXPECT_TRUE(SQL_SUCCEEDED(make.driver_connect(base + "DATABASE=" + db)));
        }
        play(r.script);
        conn c;
        EXPECT_EQ(c.driver_connect(base + "DATABASE=alpha", reinterpret_cast<SQLHWND>(1), SQL_DRIVER_PROMPT),
                  SQL_NO_DATA);
        const std::string t = finish();
        EXPECT_NE(t.find(r.shown), std::string::npos) << t;
        standin_test::stop_standin(pid);
    }
}

// The exported connection dialog: OK takes the connection fields, and not the locale ones.
TEST_F(DriverSheets, DriverConnectProcIgnoresLocaleEdits)
{
    plat_ui_module *m = plat_ui_load_resources(cli_wide_build ? "odbcresw.dll" : "odbcres.dll");
    ASSERT_NE(m, nullptr);
    const plat_ui_template *t = plat_ui_find_template(m, CLI_DLG_CONNECT, nullptr);
    ASSERT_NE(t, nullptr);
    cli_connattrs s{};
    CLI_SET_NARROW(s.host, "h1");
    CLI_SET_NARROW(s.client_locale, "en_US.819");
    CLI_SET_NARROW(s.db_locale, "en_US.819");
    cli_sheetparam p{};
    p.settings = &s;
    const struct {
        const char *name;
        std::string script;
        intptr_t result;
        std::string host;
    } rows[] = {
        {"OK with every required field", "type 1306 db\ntype 1301 srv\ntype 1302 h2\ntype 1303 9088\ntype 1304 "
                                         "vxsoctcp\ntype 1401 de_DE.819\ntype 1402 de_DE.819\nclick ok\n",
         1, "h2"},
        {"a required field empty keeps the dialog", "type 1306 \nclick ok\nanswer ok\nclick cancel\n", 0, "h2"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        play(r.script);
        EXPECT_EQ(plat_ui_dialog_box(t, 0, FDriverConnectProc, reinterpret_cast<intptr_t>(&p)), r.result);
        finish();
        EXPECT_EQ(narrow(s.host), r.host);
        EXPECT_EQ(narrow(s.client_locale), "en_US.819");
        EXPECT_EQ(narrow(s.db_locale), "en_US.819");
    }
    EXPECT_EQ(narrow(s.database), "db");
    EXPECT_NE(s.present & CLI_KW_SERVER, 0u);
    plat_ui_free_resources(m);
}

TEST(DialogCentre, KeptOnTheDesktop)
{
    const cli_rect desktop{0, 0, 1000, 800};
    const cli_rect parent{100, 100, 500, 400};
    const cli_rect corner{850, 700, 1000, 800};
    const struct {
        const char *name;
        cli_rect dialog;
        const cli_rect *parent;
        cli_rect placed;
    } rows[] = {
        {"over the parent", {0, 0, 200, 100}, &parent, {200, 200, 400, 300}},
        {"on the desktop without a parent", {0, 0, 200, 100}, nullptr, {400, 350, 600, 450}},
        {"past the right and bottom edges", {0, 0, 200, 100}, &corner, {800, 700, 1000, 800}},
        {"wider than the desktop: left at 0", {0, 0, 1200, 100}, nullptr, {0, 350, 1200, 450}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const cli_rect got = cli_dlg_center_rect(r.dialog, r.parent, desktop);
        EXPECT_EQ(got.left, r.placed.left);
        EXPECT_EQ(got.top, r.placed.top);
        EXPECT_EQ(got.right, r.placed.right);
        EXPECT_EQ(got.bottom, r.placed.bottom);
    }
}

} // namespace
