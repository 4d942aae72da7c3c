// TEXT and BYTE values against the stand-in server: values of sizes around the 1024-byte
// chunk sent from memory locators, named files and file-name host variables (by a
// statement and by an insert cursor), compared byte for byte with the server's SQLite
// file, and fetched back into memory, named-file and file-name targets; a NULL value into a
// named file; TEXT whose multibyte characters are cut between pieces, from a UTF-8 client
// to EUC-JP and ISO 8859-1 databases and back; array fetches of locators; and the faults
// of a chunk length past its message and a connection dropped in the middle of a value.
#include "standin_dbfile.h"
#include "standin_fixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "locator.h"
#include "oslib/crt_vector.h"
#include "sqlcursor.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqltypes.h"

namespace {

using namespace standin_test;
using vlm_sql::SQLBYTES;
using vlm_sql::SQLTEXT;

std::string pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return s;
}

std::string hex(const std::string &b)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : b) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string read_file(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

sqlvar_struct locator_item(loc_t *loc, int16_t *ind = nullptr)
{
    sqlvar_struct v{};
    v.sqltype = CLOCTYPE;
    v.sqllen = sizeof(loc_t);
    v.sqldata = reinterpret_cast<char *>(loc);
    v.sqlind = ind;
    return v;
}

sqlvar_struct int_item(int32_t *x)
{
    sqlvar_struct v{};
    v.sqltype = CINTTYPE;
    v.sqllen = sizeof *x;
    v.sqldata = reinterpret_cast<char *>(x);
    return v;
}

loc_t memory_source(int32_t type, std::string &data)
{
    loc_t l{};
    l.loc_loctype = VLM_LOC_MEMORY;
    l.loc_type = type;
    l.lc_union.lc_mem.lc_buffer = data.data();
    l.lc_union.lc_mem.lc_bufsize = static_cast<int32_t>(data.size());
    l.loc_size = static_cast<int32_t>(data.size());
    return l;
}

loc_t runtime_buffer(int32_t type)
{
    loc_t l{};
    l.loc_loctype = VLM_LOC_MEMORY;
    l.loc_type = type;
    l.lc_union.lc_mem.lc_bufsize = -1;
    return l;
}

std::string held(const loc_t &l)
{
    const char *p = l.lc_union.lc_mem.lc_buffer;
    return p != nullptr && l.loc_size > 0 ? std::string(p, static_cast<size_t>(l.loc_size)) : std::string();
}

void free_runtime_buffer(loc_t &l)
{
    if ((l.lc_union.lc_mem.lc_mflags & 0x1) != 0)
        crtv_free(l.lc_union.lc_mem.lc_buffer);
    l.lc_union.lc_mem.lc_buffer = nullptr;
    l.lc_union.lc_mem.lc_bufsize = -1;
    l.lc_union.lc_mem.lc_mflags = 0;
}

class BlobE2e : public fixture {
protected:
    void TearDown() override
    {
        FetArrSize = 0;
        fixture::TearDown();
    }
    fs::path db_path() const { return dir / "data" / "blobs.db"; }
    void begin(const std::string &faults = {})
    {
        start({}, faults);
        ASSERT_EQ(open_named("blobs", "c1"), 0) << sqlcode();
    }
    // The table's one BYTE and one TEXT value of row id, as SQLite holds them.
    std::string stored(int id, const char *column) const
    {
        db_file f(db_path());
        return f.one(std::string("select hex(") + column + ") from b where id = " + std::to_string(id));
    }
    // Fetches the row of id through the cursor into the given items (id first): the sqlcode.
    static int32_t fetch_one(int id, std::vector<sqlvar_struct> items)
    {
        int32_t got_id = 0;
        items.insert(items.begin(), int_item(&got_id));
        const std::string text = "select id, v, t from b where id = " + std::to_string(id);
        vlm_cursor_t *c = declare("fb", text.c_str());
        if (c == nullptr)
            return sqlcode();
        sqlda out{};
        out.sqld = static_cast<int16_t>(items.size());
        out.sqlvar = items.data();
        int32_t rc = sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0);
        if (rc == 0)
            rc = sqli_curs_fetch(1, c, nullptr, &out, nullptr, nullptr);
        if (sqli_cur_conn(rt_check_sqli()) == nullptr)
            return rc;   // the connection was lost, and its cursors with it
        sqli_curs_close(1, c);
        sqli_curs_free(1, c);
        return rc;
    }
};

// Sizes around the chunk: each value goes in from memory and comes back into every kind of
// target, the server's file holding exactly the bytes sent.
TEST_F(BlobE2e, ValuesByteForByteThroughEveryTarget)
{
    begin();
    ASSERT_EQ(run("create table b (id integer, v byte, t text)"), 0) << sqlcode();
    const size_t sizes[] = {0, 1, 1023, 1024, 1025, 2500, 70001};
    int id = 0;
    for (size_t n : sizes) {
        SCOPED_TRACE(std::to_string(n) + " bytes");
        ++id;
        std::string bytes_in = pattern(n, static_cast<unsigned>(id));
        std::string text_in(n, 'x');
        for (size_t i = 0; i < n; ++i)
            text_in[i] = static_cast<char>('a' + (i % 26));
        loc_t v = memory_source(SQLBYTES, bytes_in);
        loc_t t = memory_source(SQLTEXT, text_in);
        int32_t key = id;
        ASSERT_EQ(run("insert into b values (?, ?, ?)", {int_item(&key), locator_item(&v), locator_item(&t)}), 0)
            << sqlcode();
        EXPECT_EQ(stored(id, "v"), hex(bytes_in));
        EXPECT_EQ(stored(id, "t"), hex(text_in));

        // Into runtime buffers.
        loc_t mv = runtime_buffer(SQLBYTES);
        loc_t mt = runtime_buffer(SQLTEXT);
        int16_t iv = 5;
        int16_t it = 5;
        ASSERT_EQ(fetch_one(id, {locator_item(&mv, &iv), locator_item(&mt, &it)}), 0) << sqlcode();
        EXPECT_EQ(iv, 0);
        EXPECT_EQ(held(mv), bytes_in);
        EXPECT_EQ(held(mt), text_in);
        EXPECT_EQ(mv.loc_size, static_cast<int32_t>(n));
        free_runtime_buffer(mv);
        free_runtime_buffer(mt);

        // Into a named-file locator and a file-name host variable.
        std::string fv = (dir / ("v" + std::to_string(id))).string();
        std::string ft = (dir / ("t" + std::to_string(id))).string();
        loc_t lf{};
        lf.loc_loctype = VLM_LOC_FILE_NAME;
        lf.loc_type = SQLBYTES;
        lf.lc_union.lc_file.lc_fname = fv.data();
        lf.lc_union.lc_file.lc_fd = -1;
        std::vector<char> name(ft.begin(), ft.end());
        name.push_back('\0');
        sqlvar_struct file_item{};
        file_item.sqltype = CFILETYPE;
        file_item.sqllen = static_cast<int32_t>(ft.size());
        file_item.sqldata = name.data();
        ASSERT_EQ(fetch_one(id, {locator_item(&lf), file_item}), 0) << sqlcode();
        EXPECT_EQ(read_file(fv), bytes_in);
        EXPECT_EQ(read_file(ft), text_in);
        struct stat st{};
        ASSERT_EQ(stat(fv.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_F(BlobE2e, NullsFilesAndInsertCursors)
{
    begin();
    ASSERT_EQ(run("create table b (id integer, v byte, t text)"), 0) << sqlcode();
    // A NULL BYTE (indicator) and a NULL TEXT (locator indicator): nothing streams.
    loc_t nv{};
    loc_t nt{};
    nv.loc_loctype = nt.loc_loctype = VLM_LOC_MEMORY;
    nt.loc_indicator = -1;
    int16_t minus = -1;
    int32_t key = 1;
    ASSERT_EQ(run("insert into b values (?, ?, ?)", {int_item(&key), locator_item(&nv, &minus), locator_item(&nt)}), 0)
        << sqlcode();
    EXPECT_EQ(db_file(db_path()).row("select v is null, t is null from b where id = 1"),
              (std::vector<std::string>{"1", "1"}));
    // A NULL value into a named file leaves it empty.
    const fs::path target = dir / "was_full";
    { std::ofstream(target, std::ios::binary) << "old content"; }
    std::string tname = target.string();
    loc_t lf{};
    lf.loc_loctype = VLM_LOC_FILE_NAME;
    lf.lc_union.lc_file.lc_fname = tname.data();
    lf.lc_union.lc_file.lc_fd = -1;
    loc_t mt = runtime_buffer(SQLTEXT);
    int16_t iv = 0;
    int16_t it = 0;
    ASSERT_EQ(fetch_one(1, {locator_item(&lf, &iv), locator_item(&mt, &it)}), 0) << sqlcode();
    EXPECT_EQ(iv, -1);
    EXPECT_EQ(it, -1);
    EXPECT_EQ(read_file(target), "");

    // From a named file and a file-name host variable, through an insert cursor.
    const std::string data = pattern(3000, 9);
    const fs::path source = dir / "source";
    { std::ofstream(source, std::ios::binary) << data; }
    std::string sname = source.string() + "   ";   // blank-padded
    loc_t from_file{};
    from_file.loc_loctype = VLM_LOC_FILE_NAME;
    from_file.loc_type = SQLBYTES;
    from_file.lc_union.lc_file.lc_fname = sname.data();
    from_file.lc_union.lc_file.lc_fd = -1;
    from_file.loc_size = -1;
    const std::string source_name = source.string();
    std::vector<char> plain(source_name.begin(), source_name.end());
    sqlvar_struct file_item{};
    file_item.sqltype = CFILETYPE;
    file_item.sqllen = static_cast<int32_t>(plain.size());
    file_item.sqldata = plain.data();
    std::vector<sqlvar_struct> inputs = {int_item(&key), locator_item(&from_file), file_item};
    sqlda in{};
    in.sqld = 3;
    in.sqlvar = inputs.data();
    vlm_cursor_t *c = declare("ins", "insert into b values (?, ?, ?)", &in);
    ASSERT_NE(c, nullptr) << sqlcode();
    ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
    for (int k = 2; k <= 3; ++k) {
        key = k;
        ASSERT_EQ(sqli_curs_put(1, c, nullptr, nullptr), 0) << sqlcode();
    }
    ASSERT_EQ(sqli_curs_close(1, c), 0) << sqlcode();
    sqli_curs_free(1, c);
    for (int k = 2; k <= 3; ++k) {
        EXPECT_EQ(stored(k, "v"), hex(data)) << k;
        EXPECT_EQ(stored(k, "t"), hex(data)) << k;
    }
}

// The same character cut at the end of the client's piece and at the end of the server's
// chunk: the database holds its own code set, the client gets the whole character back.
TEST_F(BlobE2e, MultibyteTextCutBetweenPieces)
{
    struct row {
        const char *what;
        const char *db_locale;
        std::string client_char;   // UTF-8
        std::string db_char;       // in the database's code set
    } rows[] = {
        {"EUC-JP", "ja_jp.ujis", "\xE3\x81\x82", "\xA4\xA2"},
        {"ISO 8859-1", "en_us.8859-1", "\xC3\xA9", "\xE9"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        env.set("CLIENT_LOCALE", "en_us.utf8");
        env.set("DB_LOCALE", r.db_locale);
        begin();
        ASSERT_EQ(run("create table b (id integer, v byte, t text)"), 0) << sqlcode();
        // The client's first piece ends inside a character; so does the server's first chunk.
        std::string text_in = std::string(1023, 'a');
        std::string text_db = text_in;
        for (int i = 0; i < 700; ++i) {
            text_in += r.client_char;
            text_db += r.db_char;
        }
        std::string empty;
        loc_t v = memory_source(SQLBYTES, empty);
        loc_t t = memory_source(SQLTEXT, text_in);
        int32_t key = 1;
        ASSERT_EQ(run("insert into b values (?, ?, ?)", {int_item(&key), locator_item(&v), locator_item(&t)}), 0)
            << sqlcode();
        EXPECT_EQ(stored(1, "t"), hex(text_db));
        loc_t mv = runtime_buffer(SQLBYTES);
        loc_t mt = runtime_buffer(SQLTEXT);
        ASSERT_EQ(fetch_one(1, {locator_item(&mv), locator_item(&mt)}), 0) << sqlcode();
        EXPECT_EQ(held(mt), text_in);
        free_runtime_buffer(mv);
        free_runtime_buffer(mt);
        TearDown();
        pid = -1;
        attached = false;
    }
}

TEST_F(BlobE2e, ArrayFetchesOfLocators)
{
    begin();
    ASSERT_EQ(run("create table b (id integer, v byte, t text)"), 0) << sqlcode();
    constexpr int rows = 11;
    std::vector<std::string> values;
    for (int id = 1; id <= rows; ++id) {
        values.push_back(id % 4 == 0 ? std::string() : pattern(static_cast<size_t>(id) * 300, static_cast<unsigned>(id)));
        loc_t v = memory_source(SQLBYTES, values.back());
        std::string t_in = "t" + std::to_string(id);
        loc_t t = memory_source(SQLTEXT, t_in);
        int16_t vind = id % 4 == 0 ? -1 : 0;
        int32_t key = id;
        ASSERT_EQ(run("insert into b values (?, ?, ?)", {int_item(&key), locator_item(&v, &vind), locator_item(&t)}), 0)
            << sqlcode();
    }
    FetArrSize = 4;
    int32_t ids[4] = {};
    loc_t vlocs[4], tlocs[4];
    int16_t vinds[4] = {}, tinds[4] = {};
    for (int i = 0; i < 4; ++i) {
        vlocs[i] = runtime_buffer(SQLBYTES);
        tlocs[i] = runtime_buffer(SQLTEXT);
    }
    sqlvar_struct items[3] = {int_item(ids), locator_item(vlocs, vinds), locator_item(tlocs, tinds)};
    sqlda out{};
    out.sqld = 3;
    out.sqlvar = items;
    vlm_cursor_t *c = declare("arr", "select id, v, t from b order by id");
    ASSERT_NE(c, nullptr) << sqlcode();
    ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
    int seen = 0, rc = 0;
    while ((rc = sqli_curs_fetch(1, c, nullptr, &out, nullptr, nullptr)) == 0) {
        const int n = fnsqlca()->sqlerrd[2];
        ASSERT_GT(n, 0);
        ASSERT_LE(n, 4);
        for (int r = 0; r < n; ++r) {
            const int id = ids[r];
            ASSERT_EQ(id, seen + 1);
            ++seen;
            SCOPED_TRACE("row " + std::to_string(id));
            if (id % 4 == 0) {
                EXPECT_EQ(vinds[r], -1);
            } else {
                EXPECT_EQ(vinds[r], 0);
                EXPECT_EQ(held(vlocs[r]), values[static_cast<size_t>(id - 1)]);
            }
            EXPECT_EQ(tinds[r], 0);
            EXPECT_EQ(held(tlocs[r]), "t" + std::to_string(id));
        }
    }
    EXPECT_EQ(rc, 100) << fnsqlca()->sqlerrm;
    EXPECT_EQ(seen, rows);
    sqli_curs_close(1, c);
    sqli_curs_free(1, c);
    for (int i = 0; i < 4; ++i) {
        free_runtime_buffer(vlocs[i]);
        free_runtime_buffer(tlocs[i]);
    }
    // A file-name host variable cannot take an array.
    ASSERT_EQ(sqli_curs_open(1, c = declare("arr2", "select id, v from b order by id"), nullptr, nullptr, nullptr, 0, 0),
              0);
    char name[32] = "unused";
    sqlvar_struct file_items[2] = {int_item(ids), {}};
    file_items[1].sqltype = CFILETYPE;
    file_items[1].sqllen = sizeof name;
    file_items[1].sqldata = name;
    sqlda fout{};
    fout.sqld = 2;
    fout.sqlvar = file_items;
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &fout, nullptr, nullptr), -999);
    sqli_curs_close(1, c);
    sqli_curs_free(1, c);
}

// A chunk that announces more than it carries, and a connection dropped in the middle of a
// value: a negative sqlcode, nothing past the locator's buffer.
TEST_F(BlobE2e, FaultsInsideAValue)
{
    const std::string value(200000, '\0');
    for (const char *faults : {"badlen blob\n", "close at 60000\n"}) {
        SCOPED_TRACE(faults);
        start({}, faults);
        fs::create_directories(dir / "data");
        {
            db_file made(db_path(), true);
            ASSERT_TRUE(made.exec("create table b (id integer, v byte, t text);"
                                  "insert into b values (1, zeroblob(200000), null);"));
        }
        ASSERT_EQ(open_named("blobs", "c1"), 0) << sqlcode();
        std::vector<char> buf(value.size() + 16, 'U');
        loc_t mv{};
        mv.loc_loctype = VLM_LOC_MEMORY;
        mv.lc_union.lc_mem.lc_buffer = buf.data();
        mv.lc_union.lc_mem.lc_bufsize = static_cast<int32_t>(value.size());
        loc_t mt = runtime_buffer(SQLTEXT);
        EXPECT_LT(fetch_one(1, {locator_item(&mv), locator_item(&mt)}), 0);
        EXPECT_LT(sqlcode(), 0);
        EXPECT_LE(mv.loc_xfercount, static_cast<int32_t>(value.size()));
        for (size_t i = value.size(); i < buf.size(); ++i)
            ASSERT_EQ(buf[i], 'U') << "written past the buffer at " << i;
        free_runtime_buffer(mt);
        TearDown();
        pid = -1;
        attached = false;
    }
}

} // namespace
