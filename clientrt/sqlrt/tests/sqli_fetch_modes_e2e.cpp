// FETCH in fetch-array mode and on scroll cursors against the stand-in server at its wide
// profile: ten thousand rows in host arrays and by scrolling through a table of
// directions, every row compared with SQLite's own answer over the server's database file;
// BOOLEAN columns into int and char hosts; and the fault rules that misplace a scroll
// window or cut a batch in the middle of a row.
#include <gtest/gtest.h>

#include "standin_dbfile.h"
#include "standin_fixture.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sqlcursor.h"
#include "sqlrt/wire/sqli_cursor.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqltypes.h"

namespace {

using namespace standin_test;

constexpr int total_rows = 10000;

enum { NEXT = 1, PREVIOUS, FIRST, LAST, CURRENT, ABSOLUTE, RELATIVE };

// A row as the test compares it: the number and the text (or "NULL").
struct row_text {
    long a;
    std::string b;
    bool operator==(const row_text &) const = default;
};

std::string trimmed(std::string t)
{
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    return t;
}

class FetchModesE2e : public fixture {
protected:
    void TearDown() override
    {
        FetArrSize = 0;
        env.unset("FET_BUF_SIZE");
        fixture::TearDown();
    }
    std::filesystem::path db_path() const { return dir / "data" / "e2e.db"; }

    // The server with a table of ten thousand rows of irregular text, some NULL.
    void start_with_table(const std::string &faults = {}, const std::vector<std::string> &options = {})
    {
        start(options, faults);
        std::filesystem::create_directories(dir / "data");
        db_file made(db_path(), true);
        ASSERT_TRUE(made.exec("create table big (a integer, b varchar(40));"
                              "with recursive n(i) as (select 1 union all select i + 1 from n where i < 10000) "
                              "insert into big select i, case when i % 97 = 0 then null "
                              "else 'row ' || i || substr('abcdefghijklmnopqrstuvwxyz', 1, i % 27) end from n;"));
        ASSERT_EQ(open_named("e2e", "c1"), 0) << sqlcode();
    }

    // SQLite's own answer, read from the server's file.
    std::vector<row_text> expected(const char *select) const
    {
        std::vector<row_text> out;
        sqlite3 *db = nullptr;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_open_v2(db_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, select, -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                const unsigned char *t = sqlite3_column_text(st, 1);
                out.push_back({static_cast<long>(sqlite3_column_int64(st, 0)),
                               t != nullptr ? reinterpret_cast<const char *>(t) : "NULL"});
            }
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
};

const char big_select[] = "select a, b from big order by a";

// The server at internal version 311 and an older one (internal version 0, "7.31").
struct profile {
    const char *what;
    std::vector<std::string> options;
    bool varchar_actual;   // VARCHAR columns come at their actual length
};
const profile profiles[] = {{"N 311", {}, true},
                            {"N 0, 7.31", {"--version-number", "0", "--version-text", "7.31"}, false}};

// One row's host variables: a long and a 41-byte text with their indicators.
struct row_hosts {
    long a = 0;
    char b[41] = {};
    int16_t ai = 0;
    int16_t bi = 0;
    sqlvar_struct items[2] = {};
    sqlda out{};
    row_hosts()
    {
        items[0].sqltype = CLONGTYPE;
        items[0].sqllen = sizeof a;
        items[0].sqldata = reinterpret_cast<char *>(&a);
        items[0].sqlind = &ai;
        items[1].sqltype = CCHARTYPE;
        items[1].sqllen = sizeof b;
        items[1].sqldata = b;
        items[1].sqlind = &bi;
        out.sqld = 2;
        out.sqlvar = items;
    }
    row_text got() const { return {a, bi == -1 ? "NULL" : trimmed(b)}; }
};

TEST_F(FetchModesE2e, TenThousandRowsInFetchArrays)
{
    for (const profile &pr : profiles) {
        SCOPED_TRACE(pr.what);
        start_with_table({}, pr.options);
        const std::vector<row_text> want = expected(big_select);
        ASSERT_EQ(want.size(), static_cast<size_t>(total_rows));
        for (const int16_t array : {100, 7, 1000}) {
            SCOPED_TRACE("fetch arrays of " + std::to_string(array));
            FetArrSize = array;
            vlm_cursor_t *c = declare("big", big_select);
            ASSERT_NE(c, nullptr) << sqlcode();
            const size_t n = static_cast<size_t>(array);
            std::vector<long> a(n);
            std::vector<char> b(n * 41);
            std::vector<int16_t> ai(n), bi(n);
            sqlvar_struct items[2] = {};
            items[0].sqltype = CLONGTYPE;
            items[0].sqllen = sizeof(long);
            items[0].sqldata = reinterpret_cast<char *>(a.data());
            items[0].sqlind = ai.data();
            items[1].sqltype = CCHARTYPE;
            items[1].sqllen = 41;
            items[1].sqldata = b.data();
            items[1].sqlind = bi.data();
            sqlda out{};
            out.sqld = 2;
            out.sqlvar = items;
            ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
            // An array whose rows pass the 16-bit buffer size is cut to what the buffer holds:
            // rows of an INTEGER and a VARCHAR(40) at its full length.
            const int row = 4 + 41;
            const int lowered = array * row > 32767 ? 32767 / row : array;
            std::vector<row_text> got;
            int batches = 0;
            int32_t rc = 0;
            while ((rc = sqli_curs_fetch(1, c, nullptr, &out, nullptr, nullptr)) == 0) {
                const int rows = fnsqlca()->sqlerrd[2];
                ASSERT_GE(rows, 1);
                ASSERT_LE(rows, FetArrSize);
                for (int i = 0; i < rows; ++i)
                    got.push_back({a[static_cast<size_t>(i)],
                                   bi[static_cast<size_t>(i)] == -1 ? "NULL" : trimmed(&b[static_cast<size_t>(i) * 41])});
                ++batches;
            }
            EXPECT_EQ(rc, 100) << fnsqlca()->sqlerrm;
            // A VARCHAR column to a server of actual VARCHAR lengths: the output types went with
            // the first fetch, and the rows came as asked; an older server is asked nothing.
            EXPECT_EQ(c->_SQCflags & SQC_RETTYPE_SENT, pr.varchar_actual ? SQC_RETTYPE_SENT : 0u);
            EXPECT_EQ(c->_SQCrettype != nullptr, pr.varchar_actual);
            EXPECT_EQ(FetArrSize, lowered);
            EXPECT_EQ(got.size(), want.size());
            EXPECT_TRUE(got == want) << "rows differ from SQLite's";
            EXPECT_EQ(batches, (total_rows + FetArrSize - 1) / FetArrSize);
            EXPECT_EQ(sqli_curs_free(1, c), 0) << sqlcode();
        }
        TearDown();
        pid = -1;
        attached = false;
    }
}

TEST_F(FetchModesE2e, ScrollingThroughATableOfDirections)
{
    for (const profile &pr : profiles) {
        SCOPED_TRACE(pr.what);
        start_with_table({}, pr.options);
        const std::vector<row_text> want = expected(big_select);
        ASSERT_EQ(want.size(), static_cast<size_t>(total_rows));
        vlm_cursor_t *c = declare("sc", big_select, nullptr, VLM_SQC_SCROLL);
        ASSERT_NE(c, nullptr) << sqlcode();
        ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
        row_hosts h;
        struct step {
            int dir;
            int32_t n;
        } steps[] = {
            {NEXT, 0},      {NEXT, 0},         {CURRENT, 0},    {PREVIOUS, 0},    {ABSOLUTE, 50},
            {RELATIVE, -3}, {RELATIVE, 200},   {LAST, 0},       {NEXT, 0},        {PREVIOUS, 0},
            {PREVIOUS, 0},  {FIRST, 0},        {PREVIOUS, 0},   {ABSOLUTE, 5000}, {ABSOLUTE, 4999},
            {RELATIVE, 0},  {ABSOLUTE, 10001}, {ABSOLUTE, 0},   {RELATIVE, 1},    {ABSOLUTE, 9999},
            {NEXT, 0},      {NEXT, 0},         {ABSOLUTE, 777}, {RELATIVE, 1},    {PREVIOUS, 0},
        };
        int64_t cur = 0;   // the row last delivered, as the test follows it
        for (const step &s : steps) {
            SCOPED_TRACE("direction " + std::to_string(s.dir) + " " + std::to_string(s.n) + " after row " +
                         std::to_string(cur));
            int64_t target = 0;
            switch (s.dir) {
            case NEXT: target = cur + 1; break;
            case PREVIOUS: target = cur - 1; break;
            case FIRST: target = 1; break;
            case LAST: target = total_rows; break;
            case CURRENT: target = cur; break;
            case ABSOLUTE: target = s.n; break;
            default: target = cur + s.n; break;
            }
            _FetchSpec spec{s.n, s.dir, 0};
            const int32_t rc = sqli_curs_fetch(1, c, nullptr, &h.out, nullptr, &spec);
            if (target < 1 || target > total_rows) {
                EXPECT_EQ(rc, 100);
                continue;
            }
            ASSERT_EQ(rc, 0) << fnsqlca()->sqlerrm;
            cur = target;
            EXPECT_TRUE(h.got() == want[static_cast<size_t>(cur - 1)]) << h.got().a << " " << h.got().b;
        }
        // The whole result forwards, then backwards.
        _FetchSpec first{0, FIRST, 0}, next{0, NEXT, 0}, prior{0, PREVIOUS, 0};
        ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &h.out, nullptr, &first), 0);
        bool same = h.got() == want[0];
        int n = 1;
        while (sqli_curs_fetch(1, c, nullptr, &h.out, nullptr, &next) == 0)
            same = same && h.got() == want[static_cast<size_t>(n++)];
        EXPECT_EQ(n, total_rows);
        EXPECT_TRUE(same);
        same = true;
        int back = 0;
        while (sqli_curs_fetch(1, c, nullptr, &h.out, nullptr, &prior) == 0)
            same = same && h.got() == want[static_cast<size_t>(total_rows - 2 - back++)];
        EXPECT_EQ(back, total_rows - 1);
        EXPECT_TRUE(same);
        EXPECT_EQ(sqli_curs_free(1, c), 0) << sqlcode();
        TearDown();
        pid = -1;
        attached = false;
    }
}

// A BOOLEAN column into an int host and into a char host: the first fetch of each opening
// asks for the host's type, and the server sends the column in it, on a plain cursor and
// on a scroll cursor (whose rows the server holds from the OPEN).
TEST_F(FetchModesE2e, BooleanColumnsIntoIntAndCharHosts)
{
    start();
    std::filesystem::create_directories(dir / "data");
    {
        db_file made(db_path(), true);
        ASSERT_TRUE(made.exec("create table flags (a integer, f bool);"
                              "insert into flags values (1, 1), (2, 0), (3, null);"));
    }
    ASSERT_EQ(open_named("e2e", "c1"), 0) << sqlcode();
    struct round {
        const char *what;
        int32_t options;
    } rounds[] = {{"a plain cursor", 0}, {"a scroll cursor", VLM_SQC_SCROLL}};
    for (const round &r : rounds) {
        SCOPED_TRACE(r.what);
        vlm_cursor_t *c = declare("flags", "select a, f from flags order by a", nullptr, r.options);
        ASSERT_NE(c, nullptr) << sqlcode();
        long a = 0;
        int f = 7;
        char t[4] = {};
        int16_t ai = 0, fi = 0;
        sqlvar_struct items[2] = {};
        items[0].sqltype = CLONGTYPE;
        items[0].sqllen = sizeof a;
        items[0].sqldata = reinterpret_cast<char *>(&a);
        items[0].sqlind = &ai;
        items[1].sqltype = CINTTYPE;
        items[1].sqllen = sizeof f;
        items[1].sqldata = reinterpret_cast<char *>(&f);
        items[1].sqlind = &fi;
        sqlda out{};
        out.sqld = 2;
        out.sqlvar = items;
        _FetchSpec next{0, NEXT, 0};
        const int16_t want_ind[] = {0, 0, -1};
        ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("int host, row " + std::to_string(i + 1));
            ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &out, nullptr, &next), 0) << fnsqlca()->sqlerrm;
            EXPECT_EQ(a, i + 1);
            EXPECT_EQ(fi, want_ind[i]);
            if (i < 2) {
                EXPECT_EQ(f, i == 0 ? 1 : 0);
            }
        }
        EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &out, nullptr, &next), 100);
        EXPECT_NE(c->_SQCflags & SQC_RETTYPE_SENT, 0u);
        ASSERT_NE(c->_SQCrettype, nullptr);
        EXPECT_EQ(c->_SQCrettype[1].sqlitype, 1) << "the BOOLEAN pairing asks for the check";
        EXPECT_EQ(sqli_curs_close(1, c), 0) << sqlcode();

        // Opened again into a char host: the types are asked for anew.
        items[1].sqltype = CCHARTYPE;
        items[1].sqllen = sizeof t;
        items[1].sqldata = t;
        const char *const want_text[] = {"t  ", "f  ", ""};
        ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("char host, row " + std::to_string(i + 1));
            ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &out, nullptr, &next), 0) << fnsqlca()->sqlerrm;
            EXPECT_EQ(a, i + 1);
            EXPECT_EQ(fi, want_ind[i]);
            EXPECT_STREQ(t, want_text[i]);
        }
        EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &out, nullptr, &next), 100);
        EXPECT_EQ(sqli_curs_free(1, c), 0) << sqlcode();
    }
}

TEST_F(FetchModesE2e, AMisplacedWindowKeepsThePreviousOne)
{
    // The second SQ_TUPID names row 0.
    start_with_table("on e2e tupid 2 row 0\n");
    const std::vector<row_text> want = expected(big_select);
    vlm_cursor_t *c = declare("sc", big_select, nullptr, VLM_SQC_SCROLL);
    ASSERT_NE(c, nullptr) << sqlcode();
    ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
    row_hosts h;
    _FetchSpec first{0, FIRST, 0}, far{5000, ABSOLUTE, 0}, third{3, ABSOLUTE, 0};
    ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &h.out, nullptr, &first), 0) << sqlcode();
    EXPECT_LT(sqli_curs_fetch(1, c, nullptr, &h.out, nullptr, &far), 0);
    EXPECT_NE(c->_SQCflags & SQC_SCROLL_FAILED, 0u);
    EXPECT_EQ(c->_SQCfirst, 1);
    ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &h.out, nullptr, &third), 0) << sqlcode();
    EXPECT_TRUE(h.got() == want[2]);
    ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &h.out, nullptr, &far), 0) << sqlcode();
    EXPECT_TRUE(h.got() == want[4999]) << "the next window is placed right";
    EXPECT_EQ(sqli_curs_free(1, c), 0) << sqlcode();
}

TEST_F(FetchModesE2e, ABatchCutInTheMiddleOfARow)
{
    struct round {
        const char *what;
        int16_t array;
        int32_t options;
    } rounds[] = {{"scroll cursor", 0, VLM_SQC_SCROLL}, {"fetch arrays", 50, 0}};
    for (const round &r : rounds) {
        SCOPED_TRACE(r.what);
        start_with_table("on e2e drop row 5\n");
        FetArrSize = r.array;
        vlm_cursor_t *c = declare("cut", big_select, nullptr, r.options);
        ASSERT_NE(c, nullptr) << sqlcode();
        ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
        row_hosts h;
        // A window of two rows, then one that the server cuts at its fifth row.
        _FetchSpec near_end{total_rows - 1, ABSOLUTE, 0}, from_start{1, ABSOLUTE, 0};
        if (r.options != 0) {
            EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &h.out, nullptr, &near_end), 0) << sqlcode();
        }
        EXPECT_LT(sqli_curs_fetch(1, c, nullptr, &h.out, nullptr, r.options != 0 ? &from_start : nullptr), 0);
        // A fresh connection works.
        EXPECT_EQ(open_named("other", "c2"), 0) << sqlcode();
        EXPECT_EQ(run("create table u (a integer)"), 0) << sqlcode();
        close_all();
        clientrt_dll_main(RT_PROCESS_DETACH);
        attached = false;
        sqli_conn_list = nullptr;
        sqli_default_conn = nullptr;
        stop_standin(pid);
        pid = -1;
        FetArrSize = 0;
    }
}

} // namespace
