// Connection strings in the wide build: the scanner and the keyword parser, the complete and
// browse output strings with their cutting rule, and the masks of needed settings.
#include "connstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each byte becomes one UTF-16 unit, with no UTF-8 decoding. Going through unsigned char keeps a
// byte above 0x7F from sign-extending, so 0xE9 becomes 0x00E9 and not 0xFFE9.
std::u16string wide(const std::string &s)
{
    std::u16string w;
    for (unsigned char c : s)
        w.push_back(c);
    return w;
}

// The pointer borrows the string's storage, so callers hold the wide string in a named local for
// as long as the pointer is in use. The cast relies on cli_char being as wide as char16_t.
const cli_char *wp(const std::u16string &s) { return reinterpret_cast<const cli_char *>(s.c_str()); }

// Reads up to the first zero unit and keeps the low byte of each, so only text of one-byte
// characters comes back unchanged.
std::string narrow(const cli_char *w)
{
    std::string s;
    for (; *w != 0; ++w)
        s.push_back(static_cast<char>(*w));
    return s;
}

// A connection of an ODBC 3 environment, and the native numbers posted on it.
struct dbc_fixture {
    SQLHANDLE env = nullptr;
    SQLHANDLE dbc = nullptr;
    dbc_fixture()
    {
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
        // ODBC wants the version set on the environment before a connection can be allocated from
        // it.
        EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_SUCCESS);
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    }
    ~dbc_fixture()
    {
        // The connection goes first, because an environment cannot be freed while it still has
        // connections.
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    cli_handle *h() const { return static_cast<cli_handle *>(dbc); }
    // Walks the diagnostic records from number 1 until a call returns something other than
    // SQL_SUCCESS. Reading leaves the records in place, so a test can call this repeatedly and see
    // the same list. A message too long for the 512 units would return SQL_SUCCESS_WITH_INFO and
    // end the list early.
    std::vector<std::pair<int32_t, std::string>> posted() const
    {
        std::vector<std::pair<int32_t, std::string>> out;
        for (SQLSMALLINT n = 1;; ++n) {
            SQLWCHAR state[6] = {0};
            SQLINTEGER native = 0;
            SQLWCHAR text[512];
            SQLSMALLINT len = 0;
            if (SQLGetDiagRecW(SQL_HANDLE_DBC, dbc, n, state, &native, text, 512, &len) != SQL_SUCCESS)
                break;
            out.emplace_back(native, narrow(state));
        }
        return out;
    }
};

// Parses into a zeroed struct, so a setting the text does not name stays zero unless the parser
// itself writes it. With no connection the parser has nowhere to post diagnostics; a test that
// cares about the outcome passes rc, otherwise the result is dropped.
cli_connattrs parsed(const std::string &text, cli_handle *conn = nullptr, SQLRETURN *rc = nullptr)
{
    cli_connattrs s{};
    const std::u16string w = wide(text);
    const SQLRETURN r = cli_connstr_parse(conn, &s, wp(w), SQL_NTS, nullptr);
    if (rc != nullptr)
        *rc = r;
    return s;
}

std::vector<std::pair<std::string, std::string>> pairs_of(const std::string &text)
{
    std::vector<std::pair<std::string, std::string>> out;
    const std::u16string w = wide(text);
    cli_char kw[CLI_CONNSTR_MAX + 1];
    cli_char val[CLI_CONNSTR_MAX + 1];
    cli_connstr_scan scan{};
    // The scan position lives in scan between calls. A nonzero first starts at the head of the
    // text and zero continues after the previous pair; an empty keyword marks the end.
    for (int first = 1;; first = 0) {
        cli_connstr_next_pair(nullptr, &scan, wp(w), SQL_NTS, kw, val, first);
        if (kw[0] == 0)
            return out;
        out.emplace_back(narrow(kw), narrow(val));
    }
}

TEST(ConnStrScan, PairsAndTrimming)
{
    using P = std::vector<std::pair<std::string, std::string>>;
    // Blanks around keywords and values are trimmed, but a value of blanks alone shrinks to one
    // blank and so differs from an empty one. Only the first '=' splits a pair, and a keyword
    // without '=' gets an empty value. Braces do not quote: "{x;y}" splits at the semicolon. The
    // one-letter keyword in "UID=a;X=1;PWD=b" ends the scan, so PWD is not reached.
    struct row {
        const char *text;
        P pairs;
    } rows[] = {
        {"DSN=a;UID=b", {{"DSN", "a"}, {"UID", "b"}}},
        {" ;; DSN = a b ;UID=", {{"DSN", "a b"}, {"UID", ""}}},
        {"DATABASE=;UID=x", {{"DATABASE", ""}, {"UID", "x"}}},
        {"DESC=   ;UID=x", {{"DESC", " "}, {"UID", "x"}}},
        {"UID=a;X=1;PWD=b", {{"UID", "a"}}},
        {"OPT=a=b;HOST", {{"OPT", "a=b"}, {"HOST", ""}}},
        {"DRIVER={x;y}", {{"DRIVER", "{x"}, {"y}", ""}}},
        {"", {}},
        {";;;  ", {}},
    };
    for (const row &r : rows)
        EXPECT_EQ(pairs_of(r.text), r.pairs) << r.text;
}

TEST(ConnStrParse, KeywordTable)
{
    // Short and long spellings fill the same field, in either case, and a later duplicate replaces
    // an earlier one. A keyword must match whole: DB_LOCALE is not taken for DB. Numbers out of
    // range are adjusted rather than refused, so FBS=100 gives 4096 and 99999999999 gives 32767.
    // The present mask records what was named even when its value is empty, and DSN sets its bit
    // without storing the name.
    struct row {
        const char *text;
        std::function<void(const cli_connattrs &)> check;
    } rows[] = {
        {"UID=a;UID=b", [](const cli_connattrs &s) { EXPECT_EQ(narrow(s.uid), "b"); EXPECT_EQ(s.present, CLI_KW_UID); }},
        {"DATABASE=;HOST=h", [](const cli_connattrs &s) {
             EXPECT_EQ(s.present, CLI_KW_DATABASE | CLI_KW_HOST);
             EXPECT_EQ(narrow(s.database), "");
             EXPECT_EQ(narrow(s.host), "h");
         }},
        {"UID=a;X=1;PWD=b", [](const cli_connattrs &s) { EXPECT_EQ(s.present, CLI_KW_UID); }},
        {"PROVIDER=onsoctcp", [](const cli_connattrs &s) {
             EXPECT_EQ(s.present, CLI_KW_PROTOCOL);
             EXPECT_EQ(narrow(s.protocol), "onsoctcp");
         }},
        {"SRVR=one", [](const cli_connattrs &s) { EXPECT_EQ(narrow(s.server), "one"); EXPECT_EQ(s.present, CLI_KW_SERVER); }},
        {"servername=two", [](const cli_connattrs &s) { EXPECT_EQ(narrow(s.server), "two"); }},
        {"OPTOFC=1;OAC=0;DDFP=1", [](const cli_connattrs &s) {
             EXPECT_EQ(s.optofc, 1);
             EXPECT_EQ(s.optimize_autocommit, 0);
             EXPECT_EQ(s.decimal_as_float, 1);
             EXPECT_EQ(s.present, CLI_KW_OPTOFC | CLI_KW_AUTOCOMMIT_OPT | CLI_KW_DECIMALFLOAT);
         }},
        {"OPTIMIZEAUTOCOMMIT=7", [](const cli_connattrs &s) { EXPECT_EQ(s.optimize_autocommit, 1); }},
        {"CURB=1", [](const cli_connattrs &s) { EXPECT_EQ(s.cursor_behavior, 2); }},
        {"CURSORBEHAVIOR=7", [](const cli_connattrs &s) { EXPECT_EQ(s.cursor_behavior, 1); }},
        {"DB=d;DB_LOCALE=en_US.8859-1", [](const cli_connattrs &s) {
             EXPECT_EQ(narrow(s.database), "d");
             EXPECT_EQ(narrow(s.db_locale), "en_US.8859-1");
         }},
        {"DESCRIBEDECIMALFLOATPOINT=1;DESCRIPTION=x", [](const cli_connattrs &s) {
             EXPECT_EQ(s.decimal_as_float, 1);
             EXPECT_EQ(narrow(s.description), "x");
         }},
        {"OPTIONS=-g;CONDB=no;XCL=Yes", [](const cli_connattrs &s) {
             EXPECT_EQ(narrow(s.options), "-g");
             EXPECT_EQ(s.no_database, 1);
             EXPECT_EQ(s.exclusive, 1);
         }},
        {"PWD=plain;LOGONID=u", [](const cli_connattrs &s) { EXPECT_EQ(narrow(s.pwd), "plain"); EXPECT_EQ(narrow(s.uid), "u"); }},
        {"FBS=10000;ODTYP=-1;SCUR=2", [](const cli_connattrs &s) {
             EXPECT_EQ(s.fetch_buffer_size, 10000);
             EXPECT_EQ(s.odbc_types_only, 1);
             EXPECT_EQ(s.scrollable_cursors, 0);
         }},
        {"FBS=100", [](const cli_connattrs &s) { EXPECT_EQ(s.fetch_buffer_size, 4096); }},
        {"FETCHBUFFERSIZE=99999999999", [](const cli_connattrs &s) { EXPECT_EQ(s.fetch_buffer_size, 32767); }},
        {"DSN=abc;FILEDSN=f;SAVEFILE=g", [](const cli_connattrs &s) { EXPECT_EQ(s.present, CLI_KW_DSN); EXPECT_EQ(narrow(s.dsn), ""); }},
        {"  ;  UID = blank value ", [](const cli_connattrs &s) { EXPECT_EQ(narrow(s.uid), "blank value"); }},
        {"UID=   ", [](const cli_connattrs &s) { EXPECT_EQ(narrow(s.uid), " "); }},
        {"USESERVERDBLOCALE=1", [](const cli_connattrs &s) { EXPECT_EQ(s.present, 0u); EXPECT_EQ(s.server_db_locale, 0); }},
    };
    for (const row &r : rows) {
        SQLRETURN rc = -7;
        cli_connattrs s = parsed(r.text, nullptr, &rc);
        EXPECT_EQ(rc, CLI_OK) << r.text;
        r.check(s);
    }
}

// The lookup stops at the first match and gives "a", whereas the full parse of a repeated UID
// keeps the last. An absent keyword is no error: the result is still CLI_OK with an empty value.
// The keyword length may be a count or SQL_NTS.
TEST(ConnStrParse, FindTakesTheFirstPair)
{
    const std::u16string w = wide("UID=a;UIDX=c;UID=b");
    cli_char v[CLI_CONNSTR_MAX + 1];
    EXPECT_EQ(cli_connstr_find(nullptr, wp(w), SQL_NTS, "UID", 3, v), CLI_OK);
    EXPECT_EQ(narrow(v), "a");
    EXPECT_EQ(cli_connstr_find(nullptr, wp(w), SQL_NTS, "PWD", SQL_NTS, v), CLI_OK);
    EXPECT_EQ(narrow(v), "");
}

TEST(ConnStrParse, DiagnosticsAndBadValues)
{
    // A bad yes/no value stops the parse with CLI_ERROR after its own present bit is set, so
    // CONDB=maybe leaves the UID and CONDB bits but not PWD. An unknown keyword or an adjusted
    // number posts a record yet returns CLI_OK, and the parse goes on to the next pair.
    struct row {
        const char *text;
        SQLRETURN rc;
        std::vector<std::pair<int32_t, std::string>> posted;
        uint32_t present;
    } rows[] = {
        {"UID=a;CONDB=maybe;PWD=b", CLI_ERROR, {{-11060, "HY000"}}, CLI_KW_UID | CLI_KW_CONNECTDATABASE},
        {"XCL=1", CLI_ERROR, {{-11060, "HY000"}}, CLI_KW_EXCLUSIVE},
        {"VMB=2;UID=a", CLI_ERROR, {{-11060, "HY000"}}, CLI_KW_VMBCHARLENEXACT},
        {"NOSUCH=1;UID=a", CLI_OK, {{-11005, "01S00"}}, CLI_KW_UID},
        {"SDLOC=1", CLI_OK, {{-11005, "01S00"}}, 0},
        {"FBS=1", CLI_OK, {{-11007, "01S02"}}, CLI_KW_FETCHBUFFERSIZE},
    };
    for (const row &r : rows) {
        // A new connection for each row keeps records of one row out of the count of the next.
        dbc_fixture f;
        SQLRETURN rc = -7;
        cli_connattrs s = parsed(r.text, f.h(), &rc);
        EXPECT_EQ(rc, r.rc) << r.text;
        auto got = f.posted();
        // This must stop the test on a mismatch, since the loop below indexes both lists by the
        // same count.
        ASSERT_EQ(got.size(), r.posted.size()) << r.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, r.posted[i].first) << r.text;
        }
        EXPECT_EQ(s.present, r.present) << r.text;
        // Without a connection nothing is posted and the result is the same.
        rc = -7;
        parsed(r.text, nullptr, &rc);
        EXPECT_EQ(rc, r.rc) << r.text;
    }
}

// Builds the string into a buffer of size units and returns what was written. The builder must
// return CLI_OK even when it has to cut, so a cut shows only in the length and the posted record.
// The buffer is filled with a nonzero pattern, so the text ends only where the builder put a
// terminator.
std::string built(const cli_connattrs &s, int browse, int32_t size = 2048, cli_handle *conn = nullptr,
                  int32_t *len = nullptr)
{
    std::vector<cli_char> buf(static_cast<size_t>(size > 0 ? size : 1) + 4, 0x7777);
    int32_t out = -1;
    EXPECT_EQ(cli_connstr_build(conn, &s, buf.data(), size, &out, browse, nullptr), CLI_OK);
    if (len != nullptr)
        *len = out;
    return size > 0 ? narrow(buf.data()) : std::string();
}

TEST(ConnStrBuild, CompleteFormReadsBack)
{
    // The text uses the spellings and the order in which the builder writes, which is what lets
    // the output be compared with it directly.
    const char *text = "DRIVER=drv;DSN=d;UID=u;PWD=p;DATABASE=db;HOST=h;SRVR=s;SERV=9088;PRO=onsoctcp;CLOC=c;"
                       "DLOC=l;TDLL=t;TOPT=1;VMB=1;CONDB=NO;XCL=YES;CURB=1;OPT=o;DESC=x;SCUR=1;ICUR=1;OAC=0;"
                       "OPTOFC=1;RKC=1;ODTYP=1;FBS=8192;DDFP=1;DNL=1;";
    // The name of the data source is the reader's, not the parser's.
    cli_connattrs s = parsed(text);
    EXPECT_EQ(narrow(s.dsn), "");
    cli_text_set_ascii(s.dsn, 128, "d");
    EXPECT_EQ(built(s, 0), text);
    // SDLOC goes one way only: the builder writes it when its bit is set, but the parser treats it
    // as unknown, posts -11005 and leaves the field alone. The bit and value are therefore taken
    // back out of s before the structs are compared.
    s.present |= CLI_KW_SERVERDBLOCALE;
    s.server_db_locale = 1;
    const std::string out = built(s, 0);
    EXPECT_EQ(out, std::string(text) + "SDLOC=1;");
    dbc_fixture f;
    cli_connattrs again = parsed(out, f.h());
    EXPECT_EQ(f.posted().size(), 1u);
    EXPECT_EQ(f.posted()[0].first, -11005);
    s.present &= ~CLI_KW_SERVERDBLOCALE;
    s.server_db_locale = 0;
    cli_text_set_ascii(again.dsn, 128, "d");
    // Compares whole structs, including bytes after each text's terminator. That works because
    // both began zeroed in parsed and had the same name set by hand.
    EXPECT_EQ(std::memcmp(&s, &again, sizeof s), 0);
    // The present bit decides whether a keyword is written, not its value, so an empty database
    // and a zero both survive.
    EXPECT_EQ(built(parsed("DATABASE=;CURB=0"), 0), "DATABASE=;CURB=0;");
}

TEST(ConnStrBuild, CutAtTheBufferSize)
{
    const cli_connattrs s = parsed("UID=abc;DATABASE=d");
    const std::string whole = "UID=abc;DATABASE=d;";
    const auto n = static_cast<int32_t>(whole.size());
    // The size includes the terminator. The whole text has 19 characters: size 20 holds it, size
    // 19 leaves room for 18 and loses the last semicolon, and size 6 leaves "UID=a". The cut may
    // fall inside a pair.
    struct row {
        int32_t size;
        std::string text;
        bool cut;
    } rows[] = {
        {n + 1, whole, false},
        {n, whole.substr(0, whole.size() - 1), true},
        {6, "UID=a", true},
        {5, "UID=", true},
        {1, "", true},
    };
    for (const row &r : rows) {
        dbc_fixture f;
        int32_t len = 0;
        EXPECT_EQ(built(s, 0, r.size, f.h(), &len), r.text) << r.size;
        // The reported length is that of the uncut text, whatever the buffer size, so a caller can
        // tell how much room it needs.
        EXPECT_EQ(len, n) << r.size;
        EXPECT_EQ(f.posted().size(), r.cut ? 1u : 0u) << r.size;
        if (r.cut) {
            EXPECT_EQ(f.posted()[0].first, -11003);
        }
    }
}

// The browse form asks for what is still unset, as KEY=?, with a star before optional keywords. A
// data source name removes the DRIVER question as well, and settings already given drop out
// wherever they stand in the list.
TEST(ConnStrBuild, BrowseForm)
{
    const std::string optional = "*CLOC=?;*DLOC=?;*TDLL=?;*TOPT=?;*VMB=?;*CONDB=?;*XCL=?;*CURB=?;*OPT=?;*DESC=?;"
                                 "*SCUR=?;*ICUR=?;*OAC=?;*OPTOFC=?;*RKC=?;*ODTYP=?;*FBS=?;*DDFP=?;*DNL=?;";
    struct row {
        const char *given;
        std::string browse;
    } rows[] = {
        {"", "DRIVER=?;UID=?;PWD=?;DATABASE=?;HOST=?;SRVR=?;SERV=?;PRO=?;" + optional},
        {"DSN=x;UID=u;PWD=p", "DATABASE=?;HOST=?;SRVR=?;SERV=?;PRO=?;" + optional},
        {"DRIVER=x;DATABASE=d;HOST=h;SRVR=s;SERV=1;PRO=p;CLOC=c;FBS=5000;DNL=1", "UID=?;PWD=?;*DLOC=?;*TDLL=?;*TOPT=?;*VMB=?;"
         "*CONDB=?;*XCL=?;*CURB=?;*OPT=?;*DESC=?;*SCUR=?;*ICUR=?;*OAC=?;*OPTOFC=?;*RKC=?;*ODTYP=?;*DDFP=?;"},
    };
    for (const row &r : rows)
        EXPECT_EQ(built(parsed(r.given), 1), r.browse) << r.given;
}

TEST(ConnStrMasks, RequiredAndMissing)
{
    // The network mask 0xB8 has four bits, matching the HOST, SRVR, SERV and PRO settings used
    // below. The optional mask covers bits 9 to 29.
    EXPECT_EQ(cli_kwmask_network(), 0xB8u);
    EXPECT_EQ(cli_kwmask_login(), 0x3u);
    EXPECT_EQ(cli_kwmask_optional(), 0x3FFFFE00u);
    const cli_connattrs none = parsed(""), dsn = parsed("DSN=a;PWD=p;CONDB=NO"), driver = parsed("DRIVER=a");
    // With nothing given, the required mask is the network bits plus 0x4, making 0xBC. The second
    // text loses 0x4 and gains 0x40 and 0x1, making 0xF9; the driver text keeps 0xBC and adds
    // 0x100.
    EXPECT_EQ(cli_kwmask_required(&none), 0xBCu);
    EXPECT_EQ(cli_kwmask_required(&dsn), 0xB8u | 0x40u | 0x1u);
    EXPECT_EQ(cli_kwmask_required(&driver), 0xBCu | 0x100u);
    dbc_fixture f;
    auto *dbc = static_cast<cli_dbc *>(f.dbc);
    // Settings are put straight into the connection, so the check runs without a connect. The
    // result is 0 when the settings cover the mask and -1 here, where DATABASE was not given.
    dbc->settings = parsed("HOST=h;SRVR=s;SERV=1;PRO=p");
    EXPECT_EQ(cli_kw_missing(dbc, cli_kwmask_network()), 0);
    EXPECT_EQ(cli_kw_missing(dbc, cli_kwmask_database()), -1);
}

} // namespace
