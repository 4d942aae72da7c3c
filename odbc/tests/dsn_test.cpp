// Data sources of the wide build through the installer library: values written and read
// back in every kind of character, the stored password, existence under each configuration
// mode, a server without an entry, and switches a connection already carries.
#include "dsn.h"

#include "cfgreg.h"
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <odbcinst.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Views the string's own storage without copying, so the pointer lasts no longer than the string.
// A temporary passed inside a call lives until that call has returned.
const cli_char *wp(const std::u16string &s) { return reinterpret_cast<const cli_char *>(s.c_str()); }
// Copies up to the first NUL, so the field must be terminated; anything after that NUL is not
// compared.
std::u16string text_of(const cli_char *w) { return std::u16string(reinterpret_cast<const char16_t *>(w)); }

// A private user and system ODBC.INI, registry and password key for one test.
struct dsn_scratch {
    fs::path dir;
    // Clears what an earlier run with the same process id may have left, creates the files, and
    // only then points the environment at them. The variables belong to the whole process, so one
    // scratch should exist at a time.
    dsn_scratch()
    {
        dir = fs::temp_directory_path() / ("odbc_dsn_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "sys");
        fs::create_directories(dir / "reg");
        // The section name has to match the driver name that config() passes; the library path
        // does not exist.
        std::ofstream(dir / "sys" / "odbcinst.ini") << "[Velm Test]\nDriver = /nowhere/libodbcdrvw.so\n";
        std::ofstream(dir / "sys" / "odbc.ini") << "";
        std::ofstream(dir / "odbc.ini") << "";
        setenv("ODBCSYSINI", (dir / "sys").c_str(), 1);
        setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
        setenv(PLAT_REGISTRY_DIR_ENV, (dir / "reg").c_str(), 1);
        setenv("VELMKIT_PASSWORD_KEYFILE", (dir / "password.key").c_str(), 1);
        // The installer's mode is process-wide, so it is reset here and again in the destructor,
        // whatever a test chose in between.
        SQLSetConfigMode(ODBC_BOTH_DSN);
    }
    // The variables are removed, not put back to earlier values: code that runs after a scratch
    // finds them unset.
    ~dsn_scratch()
    {
        SQLSetConfigMode(ODBC_BOTH_DSN);
        unsetenv("ODBCSYSINI");
        unsetenv("ODBCINI");
        unsetenv(PLAT_REGISTRY_DIR_ENV);
        unsetenv("VELMKIT_PASSWORD_KEYFILE");
        fs::remove_all(dir);
    }
    // Opening the stream truncates, so each call replaces the whole file. The temporary stream
    // closes at the end of the statement, which puts the text on disk before the next read.
    void user_ini(const std::string &text) const { std::ofstream(dir / "odbc.ini") << text; }
    void system_ini(const std::string &text) const { std::ofstream(dir / "sys" / "odbc.ini") << text; }
    // Returns the file's raw text, letting a test check the stored form without going through the
    // reader under test.
    std::string user_file() const
    {
        std::stringstream ss;
        ss << std::ifstream(dir / "odbc.ini").rdbuf();
        return ss.str();
    }
};

void set(cli_char *field, size_t cap, const std::u16string &v) { cli_text_set(field, cap, wp(v), SQL_NTS); }
// The capacity is counted in characters, not bytes, and comes from sizeof, so the field must be a
// real array; a pointer would give a wrong size.
#define SETW(field, v) set((field), sizeof(field) / sizeof(cli_char), (v))

// The four values cover ASCII, accented Latin letters, characters beyond Latin-1 and one that
// needs a surrogate pair. All passes write the same data source, so each also overwrites the entry
// of the one before.
TEST(DataSource, RoundTripsEveryKindOfCharacter)
{
    dsn_scratch scratch;
    const std::u16string values[] = {u"plain ascii", u"caf\u00e9 \u00fc", u"\u20ac \u4e2d\u6587", u"emoji \U0001F600 x"};
    for (const std::u16string &value : values) {
        cli_connattrs out{};
        SETW(out.database, value);
        SETW(out.server, u"srv_one");
        SETW(out.host, u"db.example");
        SETW(out.service, u"9088");
        SETW(out.protocol, u"onsoctcp");
        SETW(out.options, u"-k");
        SETW(out.uid, u"alice");
        // The password contains the value as well, so its stored form has to carry every kind of
        // character too.
        SETW(out.pwd, u"s3cret!" + value);
        SETW(out.description, value);
        SETW(out.client_locale, u"en_US.utf8");
        out.cursor_behavior = 2;
        out.optofc = 1;
        // 0 here and 8192 below differ from the defaults of 1 and 4096, so a setting that was not
        // read back would show.
        out.optimize_autocommit = 0;
        out.fetch_buffer_size = 8192;
        const std::u16string name = u"rt_dsn";
        cli_dsn_write(&out, wp(name));
        const std::string file = scratch.user_file();
        EXPECT_NE(file.find("PWD"), std::string::npos);
        EXPECT_NE(file.find("PWD=EP "), std::string::npos) << file;
        EXPECT_EQ(file.find("s3cret"), std::string::npos) << file;

        // The structure must start zeroed: a bit already in its present mask makes the reader skip
        // that keyword.
        cli_connattrs in{};
        ASSERT_EQ(cli_dsn_read(nullptr, &in, wp(name), SQL_NTS), CLI_OK);
        EXPECT_EQ(text_of(in.dsn), name);
        EXPECT_EQ(text_of(in.database), value);
        EXPECT_EQ(text_of(in.description), value);
        EXPECT_EQ(text_of(in.pwd), u"s3cret!" + value);
        EXPECT_EQ(text_of(in.uid), u"alice");
        EXPECT_EQ(text_of(in.host), u"db.example");
        EXPECT_EQ(text_of(in.service), u"9088");
        EXPECT_EQ(text_of(in.protocol), u"onsoctcp");
        EXPECT_EQ(text_of(in.options), u"-k");
        EXPECT_EQ(text_of(in.client_locale), u"en_US.utf8");
        EXPECT_EQ(text_of(in.db_locale), u"");  // written empty, so not the default
        EXPECT_EQ(in.cursor_behavior, 2);
        EXPECT_EQ(in.optofc, 1);
        EXPECT_EQ(in.optimize_autocommit, 0);
        EXPECT_EQ(in.fetch_buffer_size, 8192);
        const uint32_t want = CLI_KW_DSN | CLI_KW_DATABASE | CLI_KW_SERVER | CLI_KW_HOST | CLI_KW_SERVICE |
                              CLI_KW_PROTOCOL | CLI_KW_OPTIONS | CLI_KW_UID | CLI_KW_PWD | CLI_KW_DESCRIPTION;
        // Only the wanted bits are compared; others, such as those of the locales, may be set as
        // well.
        EXPECT_EQ(in.present & want, want);

        // The stored form in a connection string is taken in as the password it keeps, and
        // only for the user it was made for.
        const size_t at = file.find("PWD=EP ");
        ASSERT_NE(at, std::string::npos);
        // Skips the four characters of "PWD=" and stops before the line end. With the match at 10
        // and the newline at 40, it takes 26 characters starting at 14, "EP " included.
        const std::string stored = file.substr(at + 4, file.find('\n', at) - at - 4);
        for (const char *user : {"alice", "mallory"}) {
            const std::string text = std::string("UID=") + user + ";PWD=" + stored;
            const std::u16string w(text.begin(), text.end());
            cli_connattrs c{};
            EXPECT_EQ(cli_connstr_parse(nullptr, &c, wp(w), SQL_NTS, nullptr), CLI_OK);
            // For the other user the parse still succeeds but the password comes out empty; a
            // mismatch shows in the field, not in the return code.
            EXPECT_EQ(text_of(c.pwd), std::string(user) == "alice" ? u"s3cret!" + value : u"") << user;
        }
    }
}

// Reads one data source twice, before and after its server is registered. The first read succeeds
// but leaves out the user, the password and the connection switches.
TEST(DataSource, ServerWithoutEntryStopsAfterServer)
{
    dsn_scratch scratch;
    scratch.user_ini("[noentry]\nDATABASE = db\nSERVER = nosuch\nUID = u\nPWD = plainpw\nCURSORBEHAVIOR = 1\n"
                     "OPTOFC = 1\nVMBCHARLENEXACT = 1\nTRANSLATIONDLL = t.so\n");
    cli_connattrs s{};
    ASSERT_EQ(cli_dsn_read(nullptr, &s, wp(u"noentry"), SQL_NTS), CLI_OK);
    // Compared for equality, so keywords that were not read must be missing too. Neither locale is
    // in the file, yet both bits are set because defaults were filled in.
    EXPECT_EQ(s.present, CLI_KW_DSN | CLI_KW_DATABASE | CLI_KW_SERVER | CLI_KW_CLIENT_LOCALE | CLI_KW_DB_LOCALE |
                             CLI_KW_VMBCHARLENEXACT | CLI_KW_TRANSLATIONDLL);
    EXPECT_EQ(text_of(s.client_locale), u"en_US.CP1252");
    EXPECT_EQ(s.exact_char_len, 1);
    EXPECT_EQ(text_of(s.uid), u"");
    EXPECT_EQ(s.optofc, 0);

    // With an entry for the server the rest is read; a password without "EP " is taken as
    // it stands.
    reg_server_entry e{};
    // The size and name are filled in before the call. The entry goes into the scratch registry
    // and disappears with it.
    e.size = sizeof e;
    std::snprintf(e.name, sizeof e.name, "nosuch");
    std::snprintf(e.host, sizeof e.host, "h");
    std::snprintf(e.service, sizeof e.service, "1");
    std::snprintf(e.protocol, sizeof e.protocol, "onsoctcp");
    ASSERT_EQ(VelmRegSqlHostsEx2(nullptr, CFGREG_OP_WRITE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e), 0);
    // A new structure is used because the first one already has bits set that would keep its
    // keywords from being read again.
    cli_connattrs t{};
    t.present = CLI_KW_OPTOFC;  // already on the connection: not read
    ASSERT_EQ(cli_dsn_read(nullptr, &t, wp(u"noentry"), SQL_NTS), CLI_OK);
    EXPECT_EQ(text_of(t.uid), u"u");
    EXPECT_EQ(text_of(t.pwd), u"plainpw");
    // The file's CURSORBEHAVIOR of 1 arrives as 2 in the field.
    EXPECT_EQ(t.cursor_behavior, 2);
    // The file says 1, but the bit set beforehand kept the keyword from being read, so the zero
    // stays.
    EXPECT_EQ(t.optofc, 0);
    // Neither this switch nor the buffer size is in the file, so both show their defaults.
    EXPECT_EQ(t.optimize_autocommit, 1);
    EXPECT_EQ(t.fetch_buffer_size, 4096);
}

// Each name is in one file only, so the mode alone decides which of the two is found.
TEST(DataSource, ExistenceUnderConfigModes)
{
    dsn_scratch scratch;
    scratch.user_ini("[user_only]\nDATABASE = a\n");
    scratch.system_ini("[system_only]\nDATABASE = b\n");
    struct row {
        UWORD mode;
        bool user, system;
    } rows[] = {{ODBC_BOTH_DSN, true, true}, {ODBC_USER_DSN, true, false}, {ODBC_SYSTEM_DSN, false, true}};
    for (const row &r : rows) {
        ASSERT_TRUE(SQLSetConfigMode(r.mode));
        EXPECT_EQ(cli_dsn_exists(nullptr, wp(u"user_only"), SQL_NTS), r.user ? CLI_OK : CLI_ERROR) << r.mode;
        // The file has this name in lower case: the lookup ignores case.
        EXPECT_EQ(cli_dsn_exists(nullptr, wp(u"SYSTEM_ONLY"), SQL_NTS), r.system ? CLI_OK : CLI_ERROR) << r.mode;
        // An explicit length of 9 cuts the text to "user_only", so the two extra characters must
        // not take part in the lookup.
        EXPECT_EQ(cli_dsn_exists(nullptr, wp(u"user_onlyXX"), 9), r.user ? CLI_OK : CLI_ERROR) << r.mode;
        EXPECT_EQ(cli_dsn_exists(nullptr, wp(u"absent"), SQL_NTS), CLI_ERROR) << r.mode;
    }
}

// Given a connection, a failed read also posts a diagnostic there; the other tests pass null and
// see just the return code.
TEST(DataSource, NotFoundOnAConnectionPosts11041)
{
    dsn_scratch scratch;
    SQLHANDLE env = nullptr, dbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    // The version must be set before a connection can be allocated from the environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    cli_connattrs s{};
    EXPECT_EQ(cli_dsn_read(static_cast<cli_dbc *>(dbc), &s, wp(u"absent"), SQL_NTS), CLI_ERROR);
    // Nothing may be marked as present after a failed read, or a later read into the same
    // structure would skip those keywords.
    EXPECT_EQ(s.present, 0u);
    // Five characters of state and the terminator.
    SQLWCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLWCHAR text[256];
    SQLSMALLINT len = 0;
    ASSERT_EQ(SQLGetDiagRecW(SQL_HANDLE_DBC, dbc, 1, state, &native, text, 256, &len), SQL_SUCCESS);
    EXPECT_EQ(native, -11041);
    EXPECT_EQ(text_of(reinterpret_cast<cli_char *>(state)), u"IM002");
    // The connection goes first, since an environment that still has connections cannot be freed.
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// An attribute list: the pairs each ended by NUL, the list by an empty pair.
std::u16string attrs(std::initializer_list<std::u16string> pairs)
{
    std::u16string out;
    for (const std::u16string &p : pairs) {
        out += p;
        // Appending a string does not copy its terminator, so it is added by hand. The pairs A=1
        // and B=2 give nine units: 3 + 1 + 3 + 1 and the closing NUL.
        out.push_back(0);
    }
    out.push_back(0);
    return out;
}

extern "C" BOOL ConfigDSNW(HWND, WORD, LPCWSTR, LPCWSTR);

// Passes the list as a bare pointer, so the callee finds its end by the empty pair; a list built
// without attrs() would need the same ending.
BOOL config(HWND owner, WORD request, const std::u16string &list)
{
    const std::u16string driver = u"Velm Test";
    return ConfigDSNW(owner, request, reinterpret_cast<LPCWSTR>(driver.c_str()), reinterpret_cast<LPCWSTR>(list.c_str()));
}

// Takes one data source through refused requests, an add, a partial change and its removal,
// checking the file and the registry along the way.
TEST(ConfigDsn, SilentAddConfigureRemove)
{
    dsn_scratch scratch;
    const std::u16string full[] = {u"DSN=cfg", u"DATABASE=stores", u"SERVER=cfgsrv", u"HOST=h1", u"SERVICE=9088",
                                   u"PROTOCOL=onsoctcp", u"UID=bob", u"PWD=hunter2", u"FETCHBUFFERSIZE=20000",
                                   u"OPTIMIZEAUTOCOMMIT=0"};
    // Anything short of the six network and naming values is refused; with a window the
    // setup sheet is shown, and with no display and no script it is cancelled at once.
    EXPECT_EQ(config(nullptr, ODBC_ADD_DSN, attrs({full[0], full[1], full[2], full[3], full[4]})), 0);
    unsetenv("DISPLAY");
    unsetenv("VELMKIT_UI_SCRIPT");
    // The window only has to be non-null, so the address of the scratch object serves. All six
    // required values are given, and the result is still 0 because the sheet is cancelled.
    EXPECT_EQ(config(reinterpret_cast<HWND>(&scratch), ODBC_ADD_DSN,
                     attrs({full[0], full[1], full[2], full[3], full[4], full[5]})), 0);
    EXPECT_EQ(cli_dsn_exists(nullptr, wp(u"cfg"), SQL_NTS), CLI_ERROR);
    // A request code other than add, configure or remove is refused even though the name is given.
    EXPECT_EQ(config(nullptr, 9, attrs({full[0]})), 0);

    EXPECT_EQ(config(nullptr, ODBC_ADD_DSN, attrs({full[0], full[1], full[2], full[3], full[4], full[5], full[6],
                                                   full[7], full[8], full[9]})), 1);
    const std::string file = scratch.user_file();
    EXPECT_EQ(file.find("hunter2"), std::string::npos) << file;
    EXPECT_NE(file.find("PWD=EP "), std::string::npos) << file;
    // The requested size of 20000 and the 0 for the switch are not what is stored: the file holds
    // 4096 and 1.
    EXPECT_NE(file.find("FETCHBUFFERSIZE=4096"), std::string::npos) << file;
    EXPECT_NE(file.find("OPTIMIZEAUTOCOMMIT=1"), std::string::npos) << file;
    // Adding the data source also registered its server: only size and name are supplied here, and
    // the read fills in the rest.
    reg_server_entry e{};
    e.size = sizeof e;
    std::snprintf(e.name, sizeof e.name, "cfgsrv");
    ASSERT_EQ(VelmRegSqlHostsEx2(nullptr, CFGREG_OP_READ, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e), 0);
    EXPECT_STREQ(e.host, "h1");
    EXPECT_STREQ(e.service, "9088");

    // Only the description is sent; the database and the password from the add must survive the
    // change.
    EXPECT_EQ(config(nullptr, ODBC_CONFIG_DSN, attrs({u"DSN=cfg", u"DESCRIPTION=changed"})), 1);
    cli_connattrs s{};
    ASSERT_EQ(cli_dsn_read(nullptr, &s, wp(u"cfg"), SQL_NTS), CLI_OK);
    EXPECT_EQ(text_of(s.description), u"changed");
    EXPECT_EQ(text_of(s.database), u"stores");
    EXPECT_EQ(text_of(s.pwd), u"hunter2");

    // Removal goes by the DSN keyword, so a list without it is refused and the entry stays for the
    // next call.
    EXPECT_EQ(config(nullptr, ODBC_REMOVE_DSN, attrs({u"DATABASE=x"})), 0);
    EXPECT_EQ(config(nullptr, ODBC_REMOVE_DSN, attrs({u"DSN=cfg"})), 1);
    EXPECT_EQ(cli_dsn_exists(nullptr, wp(u"cfg"), SQL_NTS), CLI_ERROR);
}

} // namespace
