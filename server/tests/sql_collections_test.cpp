// Collection and row values on the server's side: the golden images of
// fixtures/coll_*.hex (written field by field from the image's layout, and shared with the
// client's tests) written from catalogued types and literals and read back; every count and
// length of them cut or inflated and refused; type texts and literals as tables; and
// sessions over bytes in memory that create, describe, insert and fetch each kind at both
// identifier widths.
#include "server_fixture.h"
#include "coll_batch.h"

#include <sqlite3.h>

#include "core/tcb.h"
#include "sql_colltype.h"
#include "sql_engine.h"

namespace {

using srv_test::be16;
using srv_test::be32;
using srv_test::counted;
using srv_test::hex;
using srv_test::to_hex;
using srv_coll::bind_image;
using srv_coll::with;
using bytes = std::string;

// A database of its own in memory, its catalog and "SELECT ?1" for literals.
struct catalog_db {
    sqlite3 *db = nullptr;
    sqlite3_stmt *one = nullptr;
    vs::type_catalog cat;
    catalog_db()
    {
        sqlite3_open(":memory:", &db);
        sqlite3_prepare_v2(db, "SELECT ?1", -1, &one, nullptr);
        cat.attach(db);
    }
    ~catalog_db()
    {
        sqlite3_finalize(one);
        sqlite3_close(db);
    }
    const vs::coll_type &type(const char *text)
    {
        std::string why;
        const int32_t id = cat.define(text, &why);
        EXPECT_NE(id, 0) << text << ": " << why;
        static const vs::coll_type none;
        const vs::coll_type *t = cat.find(id);
        return t != nullptr ? *t : none;
    }
    bytes data(const vs::coll_type &t, const char *literal)
    {
        std::string d, why;
        EXPECT_EQ(vs::literal_data(one, t.rows, 0, literal, &d, &why), 0) << literal << ": " << why;
        return d;
    }
};

class Collections : public ::testing::Test {
protected:
    void SetUp() override { clientrt_dll_main(RT_PROCESS_ATTACH); }
};

struct golden {
    const char *fixture;
    const char *type;   // catalogued first in a database of its own (null: the NULL image)
    const char *literal;
    bool wide;
};
const golden goldens[] = {
    {"coll_set3_narrow", "SET(INTEGER NOT NULL)", "SET{1, 2, 3}", false},
    {"coll_set3_wide", "SET(INTEGER NOT NULL)", "SET{1, 2, 3}", true},
    {"coll_null_narrow", nullptr, nullptr, false},
    {"coll_null_wide", nullptr, nullptr, true},
    {"coll_row_narrow", "ROW(a INTEGER, b VARCHAR(10))", "ROW(7, 'hi')", false},
    {"coll_row_wide", "ROW(a INTEGER, b VARCHAR(10))", "ROW(7, 'hi')", true},
    {"coll_list_set_narrow", "LIST(SET(INTEGER))", "LIST{SET{1, 2}, SET{3}}", false},
    {"coll_list_set_wide", "LIST(SET(INTEGER))", "LIST{SET{1, 2}, SET{3}}", true},
};

TEST_F(Collections, GoldenImagesWrittenAndReadBack)
{
    for (const golden &g : goldens) {
        SCOPED_TRACE(g.fixture);
        const bytes want = srv_test::load_fixture(g.fixture).data;
        catalog_db c;
        bytes got;
        if (g.type == nullptr) {
            vs::put_image(&got, vs::coll_type(), g.wide, 0, "", true);
        } else {
            const vs::coll_type &t = c.type(g.type);
            vs::put_image(&got, t, g.wide, 0, c.data(t, g.literal), false);
        }
        EXPECT_EQ(to_hex(got), to_hex(want));
        // Read back: the same rows, the same data, and the data's literal again.
        vs::image_read r;
        std::string why;
        ASSERT_TRUE(vs::read_image(reinterpret_cast<const unsigned char *>(want.data()) + 4, want.size() - 4, g.wide,
                                   &r, &why))
            << why;
        EXPECT_EQ(r.null, g.type == nullptr);
        if (g.type == nullptr)
            continue;
        const vs::coll_type &t = c.type(g.type);
        EXPECT_TRUE(vs::same_type(r.rows, t.rows));
        EXPECT_EQ(r.type_id, t.id);
        EXPECT_TRUE(vs::check_data(r.rows, 0, r.data, &why)) << why;
        std::string text;
        ASSERT_TRUE(vs::data_literal(r.rows, 0, r.data, &text));
        std::string again;
        EXPECT_EQ(vs::literal_data(c.one, t.rows, 0, text, &again, &why), 0) << text << ": " << why;
        EXPECT_EQ(to_hex(again), to_hex(r.data)) << text;
    }
}

// A copy of the fixture with a big-endian field changed, read in a buffer of exactly its
// length (so that AddressSanitizer sees a read past it).
bool reads(const bytes &image, bool wide, std::string *why)
{
    std::vector<unsigned char> b(image.begin() + 4, image.end());
    vs::image_read r;
    return vs::read_image(b.data(), b.size(), wide, &r, why) && (r.null || vs::check_data(r.rows, 0, r.data, why));
}

TEST_F(Collections, CountsAndLengthsCutOrInflatedAreRefused)
{
    const bytes set3 = srv_test::load_fixture("coll_set3_narrow").data;
    const bytes list = srv_test::load_fixture("coll_list_set_narrow").data;
    const bytes wide = srv_test::load_fixture("coll_set3_wide").data;
    std::string why;
    ASSERT_TRUE(reads(set3, false, &why)) << why;
    ASSERT_TRUE(reads(list, false, &why)) << why;
    // Narrow: header 4 + 26, rows of 84 from 30; in a row the field name's length at 6, the
    // extended name's at 38, the owner's at 58; after the rows handle, data length, flags.
    const size_t row1 = 30 + 84, tail = 30 + 2 * 84, ltail = 30 + 3 * 84;
    struct change {
        const char *why;
        bytes image;
        bool wide;
    } changes[] = {
        {"the name's length past its field", with(set3, 8, 2, 19), false},
        {"a negative name length", with(set3, 8, 2, -1), false},
        {"one row more than the image holds", with(set3, 28, 2, 3), false},
        {"one row fewer", with(set3, 28, 2, 1), false},
        {"a row count past the limit", with(set3, 28, 2, 0x7FFF), false},
        {"a negative row count", with(set3, 28, 2, -1), false},
        {"a field name's length past its field", with(set3, row1 + 6, 2, 19), false},
        {"an extended name's length past its field", with(set3, row1 + 38, 2, 0x7FFF), false},
        {"an owner's length past its field", with(set3, row1 + 58, 2, 19), false},
        {"a data length one past the image", with(set3, tail + 4, 4, 13), false},
        {"a data length one short of it", with(set3, tail + 4, 4, 11), false},
        {"a data length past any image", with(set3, tail + 4, 4, 0x7FFFFFFF), false},
        {"data not a whole number of elements", with(with(set3, tail + 4, 4, 11), 0, 4, 217).substr(0, 221), false},
        {"a row at no level", with(set3, row1 + 2, 2, 5), false},
        {"an element row of no type", with(set3, row1 + 28, 2, 99), false},
        {"a first row that is no collection", with(set3, 30 + 28, 2, 2), false},
        {"a wide image read narrow", wide, false},
        {"a narrow image read wide", set3, true},
        {"an envelope one longer than its element", with(list, ltail + 12, 2, 23), false},
        {"an envelope one shorter", with(list, ltail + 12, 2, 21), false},
        {"an envelope of payload kind 5", with(list, ltail + 12 + 8, 4, 5), false},
        {"an offset past the elements", with(list, ltail + 12 + 48, 4, 100), false},
        {"an offset table without its -1 word", with(list, ltail + 12 + 44, 4, 0), false},
        {"a first offset other than 0", with(list, ltail + 12 + 52, 4, 4), false},
    };
    for (const change &c : changes) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(reads(c.image, c.wide, &why));
    }
    // Every cut of each image, its length word telling the truth or not.
    for (const bytes *image : {&set3, &list}) {
        for (size_t n = 4; n < image->size(); ++n) {
            SCOPED_TRACE(n);
            EXPECT_FALSE(reads(image->substr(0, n), false, &why));
        }
    }
}

TEST_F(Collections, TypeTextsReadAndWritten)
{
    struct row {
        const char *text;
        const char *want;   // null: refused
        size_t rows;
    } rows[] = {
        {"SET(INTEGER NOT NULL)", "set(integer not null)", 2},
        {"set ( integer )", "set(integer)", 2},
        {"ROW(a INTEGER, b VARCHAR(10))", "row(a integer, b varchar(10))", 3},
        {"SET(ROW(a INTEGER, b VARCHAR(10)) NOT NULL)", "set(row(a integer, b varchar(10)) not null)", 4},
        {"LIST(SET(INTEGER))", "list(set(integer))", 3},
        {"MULTISET(DECIMAL)", "multiset(decimal(16))", 2},
        {"MULTISET(DECIMAL(16))", "multiset(decimal(16))", 2},
        {"MULTISET(DECIMAL(16,0))", "multiset(decimal(16,0))", 2},
        {"LIST(DECIMAL(8,2))", "list(decimal(8,2))", 2},
        {"LIST(DATETIME YEAR TO DAY)", "list(datetime year to day)", 2},
        {"LIST(LVARCHAR(200))", "list(lvarchar(200))", 2},
        {"ROW(n INT8, f FLOAT, d DATE, c CHAR(3), m MONEY(8,2), ok BOOL)",
         "row(n int8, f float, d date, c char(3), m money(8,2), ok boolean)", 7},
        {"ROW(r ROW(x SMALLINT, y VARCHAR(20,4)), l LIST(NCHAR(2)))",
         "row(r row(x smallint, y varchar(20,4)), l list(nchar(2)))", 6},
        {"SET()", nullptr, 0},
        {"SET(INTEGER", nullptr, 0},
        {"SET(INTEGER, INTEGER)", nullptr, 0},
        {"SET(FOO)", nullptr, 0},
        {"SET(TEXT)", nullptr, 0},
        {"ROW()", nullptr, 0},
        {"ROW(a INTEGER, A INTEGER)", nullptr, 0},
        {"ROW(1 INTEGER)", nullptr, 0},
        {"SET(INTEGER) NOT NULL", nullptr, 0},
        {"INTEGER", nullptr, 0},
        {"LIST(LIST(LIST(LIST(LIST(LIST(LIST(LIST(LIST(INTEGER)))))))))", nullptr, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        vs::type_rows t;
        std::string why;
        const bool ok = vs::parse_type_text(r.text, &t, &why);
        EXPECT_EQ(ok, r.want != nullptr) << why;
        if (!ok || r.want == nullptr)
            continue;
        EXPECT_EQ(t.size(), r.rows);
        EXPECT_EQ(vs::type_text(t), r.want);
        // The text reads back as the same type.
        vs::type_rows again;
        EXPECT_TRUE(vs::parse_type_text(vs::type_text(t), &again, &why)) << why;
        EXPECT_TRUE(vs::same_type(t, again));
    }
}

TEST_F(Collections, CatalogGivesIdsFrom2000ToEachTypeOnce)
{
    catalog_db c;
    std::string why;
    EXPECT_EQ(c.cat.define("LIST(SET(INTEGER))", &why), 2001) << why;   // its SET is 2000
    EXPECT_EQ(c.cat.define("set(integer)", &why), 2000);
    EXPECT_EQ(c.cat.define("ROW(a INT)", &why), 2002);
    EXPECT_EQ(c.cat.define("LIST ( SET ( INTEGER ) )", &why), 2001);
    const vs::coll_type *t = c.cat.find(2001);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, "list(set(integer))");
    EXPECT_EQ(t->rows[1].xid, 2000);
    EXPECT_EQ(c.cat.find(1999), nullptr);
    EXPECT_EQ(c.cat.define("SET(WHATEVER)", &why), 0);
    // A definition rolled back leaves its id to the next type, which the cache then names.
    ASSERT_NE(c.cat.find(2002), nullptr);
    sqlite3_exec(c.db, "BEGIN", nullptr, nullptr, nullptr);
    EXPECT_EQ(c.cat.define("SET(CHAR(2))", &why), 2003);
    EXPECT_NE(c.cat.find(2003), nullptr);
    sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
    EXPECT_EQ(c.cat.define("LIST(DATE)", &why), 2003);
    ASSERT_NE(c.cat.find(2003), nullptr);
    EXPECT_EQ(c.cat.find(2003)->name, "list(date)");
}

TEST_F(Collections, LiteralsAsElementData)
{
    struct row {
        const char *type, *literal;
        int32_t error;      // 0: taken
        const char *back;   // its literal text again (taken ones)
    } rows[] = {
        {"SET(INTEGER)", "SET{3, -1, 2}", 0, "SET{3, -1, 2}"},
        {"SET(INTEGER)", "SET{1, 1, 2}", 0, "SET{1, 2}"},   // a SET holds each element once
        {"MULTISET(INTEGER)", "MULTISET{1, 1}", 0, "MULTISET{1, 1}"},
        {"SET(INTEGER)", "SET{}", 0, "SET{}"},
        {"LIST(VARCHAR(10))", "LIST{'a', 'it''s', NULL}", 0, "LIST{'a', 'it''s', NULL}"},
        {"LIST(DECIMAL(8,2))", "LIST{1.25, -3}", 0, "LIST{1.25, -3.0}"},
        {"LIST(DATE)", "LIST{'2024-02-29'}", 0, "LIST{'2024-02-29'}"},
        {"LIST(BOOL)", "LIST{'t', 'f'}", 0, "LIST{'t', 'f'}"},
        {"LIST(LVARCHAR)", "LIST{'long text'}", 0, "LIST{'long text'}"},
        {"ROW(a INTEGER, b ROW(c CHAR(2), d LIST(INT8)))", "ROW(1, ROW('x', LIST{9000000000}))", 0,
         "ROW(1, ROW('x', LIST{9000000000}))"},
        {"LIST(SET(INTEGER))", "LIST{SET{1}, NULL}", 0, "LIST{SET{1}, NULL}"},
        {"SET(INTEGER)", "SET{1, 2", vs::e_syntax, nullptr},
        {"SET(INTEGER)", "SET{1 2}", vs::e_syntax, nullptr},
        {"SET(INTEGER)", "SET{'abc}", vs::e_syntax, nullptr},
        {"SET(INTEGER)", "SET{1} 2", vs::e_syntax, nullptr},
        {"SET(INTEGER)", "SET{x}", vs::e_syntax, nullptr},
        {"SET(INTEGER)", "SET{'abc'}", vs::e_conversion, nullptr},
        {"SET(INTEGER)", "SET{1.5}", vs::e_conversion, nullptr},
        {"SET(SMALLINT)", "SET{40000}", vs::e_conversion, nullptr},
        {"SET(INTEGER NOT NULL)", "SET{NULL}", vs::e_conversion, nullptr},
        {"SET(INTEGER)", "LIST{1}", vs::e_conversion, nullptr},
        {"SET(INTEGER)", "SET{SET{1}}", vs::e_conversion, nullptr},
        {"ROW(a INTEGER, b INTEGER)", "ROW(1)", vs::e_conversion, nullptr},
        {"LIST(BOOL)", "LIST{'maybe'}", vs::e_conversion, nullptr},
        {"LIST(SET(INTEGER))", "LIST{1}", vs::e_conversion, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.type) + " " + r.literal);
        catalog_db c;
        const vs::coll_type &t = c.type(r.type);
        std::string data, why;
        EXPECT_EQ(vs::literal_data(c.one, t.rows, 0, r.literal, &data, &why), r.error) << why;
        if (r.error != 0)
            continue;
        EXPECT_TRUE(vs::check_data(t.rows, 0, data, &why)) << why;
        std::string text;
        EXPECT_TRUE(vs::data_literal(t.rows, 0, data, &text));
        EXPECT_EQ(text, r.back);
    }
}

// Element data read from the database is checked again before it goes out: elements of one
// fixed size, and the same inside a nested value's envelope.
TEST_F(Collections, ImagesOverACachedHeadAreTheWholeImages)
{
    // A fetch writes each value over its type's image head, made once per type and width:
    // the bytes must be those of the whole image, also after the catalog changes under it.
    struct kind {
        const char *type, *literal;
        int32_t handle;
    } kinds[] = {
        {"SET(INTEGER NOT NULL)", "SET{1, 2, 3}", 7},
        {"SET(INTEGER NOT NULL)", "SET{}", 0},
        {"ROW(a INTEGER, b VARCHAR(10))", "ROW(4, 'abc')", 1},
        {"LIST(SET(INTEGER NOT NULL))", "LIST{SET{1, 2}, SET{3}}", 2},
        {"MULTISET(VARCHAR(20))", "MULTISET{'x', NULL}", -1},
    };
    for (const bool wide : {false, true}) {
        catalog_db c;
        for (const kind &k : kinds) {
            SCOPED_TRACE(std::string(k.type) + (wide ? " wide" : " narrow"));
            const vs::coll_type &t = c.type(k.type);
            const bytes data = c.data(t, k.literal);
            std::string whole, over;
            vs::put_image(&whole, t, wide, k.handle, data, false);
            // Twice: the head made, then the head kept.
            for (int twice = 0; twice < 2; ++twice) {
                const std::string *head = c.cat.image_head(t.id, wide);
                ASSERT_NE(head, nullptr);
                over = "x";
                vs::put_image_over(&over, *head, k.handle, data);
                EXPECT_EQ(over, "x" + whole);
            }
        }
    }
    // The catalog put on another database, where the same id names another type: the head
    // is that type's.
    catalog_db first, second;
    const int32_t id = first.type("SET(INTEGER NOT NULL)").id;
    ASSERT_NE(first.cat.image_head(id, true), nullptr);
    ASSERT_EQ(second.type("LIST(VARCHAR(10))").id, id);
    first.cat.attach(second.db);
    const vs::coll_type *now = first.cat.find(id);
    ASSERT_NE(now, nullptr);
    std::string whole, over;
    vs::put_image(&whole, *now, true, 3, "", false);
    vs::put_image_over(&over, *first.cat.image_head(id, true), 3, "");
    EXPECT_EQ(over, whole);
    EXPECT_EQ(first.cat.image_head(4242, true), nullptr);
}

TEST_F(Collections, FixedSizeElementDataChecked)
{
    auto be = [](std::initializer_list<uint32_t> words) {
        std::string out;
        for (const uint32_t w : words)
            for (int shift = 24; shift >= 0; shift -= 8)
                out.push_back(static_cast<char>(w >> shift));
        return out;
    };
    struct row {
        const char *what, *type;
        std::string data;
        bool ok;
    } rows[] = {
        {"three INTEGERs", "SET(INTEGER NOT NULL)", be({1, 2, 3}), true},
        {"no elements", "SET(INTEGER NOT NULL)", "", true},
        {"a cut element", "SET(INTEGER NOT NULL)", be({1, 2}).substr(0, 6), false},
        {"a NULL of a NOT NULL type", "SET(INTEGER NOT NULL)", be({1, 0x80000000u}), false},
        {"a NULL of a nullable type", "LIST(INTEGER)", be({0x80000000u, 4}), true},
        {"SMALLINTs", "MULTISET(SMALLINT NOT NULL)", std::string("\0\1\0\2", 4), true},
        {"a SMALLINT NULL of a NOT NULL type", "MULTISET(SMALLINT NOT NULL)", std::string("\x80\0", 2), false},
        {"a SMALLINT NULL of a nullable type", "LIST(SMALLINT)", std::string("\0\1\x80\0", 4), true},
        {"a cut SMALLINT", "MULTISET(SMALLINT NOT NULL)", std::string("\0\1\0", 3), false},
        {"DATEs", "SET(DATE NOT NULL)", be({1, 45000}), true},
        {"a DATE NULL of a NOT NULL type", "SET(DATE NOT NULL)", be({1, 0x80000000u}), false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        catalog_db c;
        const vs::coll_type &t = c.type(r.type);
        std::string why;
        EXPECT_EQ(vs::check_data(t.rows, 0, r.data, &why), r.ok) << why;
        if (!r.ok) {
            EXPECT_FALSE(why.empty());
        }
    }
    // Inside a nested value the same checks hold: the second INTEGER of the first SET made
    // NULL is refused.
    catalog_db c;
    const vs::coll_type &t = c.type("LIST(SET(INTEGER NOT NULL))");
    std::string data, why;
    ASSERT_EQ(vs::literal_data(c.one, t.rows, 0, "LIST{SET{1, 2}, SET{3}}", &data, &why), 0) << why;
    EXPECT_TRUE(vs::check_data(t.rows, 0, data, &why)) << why;
    const size_t at = data.find(be({2}));
    ASSERT_NE(at, std::string::npos);
    data.replace(at, 4, be({0x80000000u}));
    EXPECT_FALSE(vs::check_data(t.rows, 0, data, &why));
    EXPECT_EQ(why, "a NULL element of a NOT NULL type");
}

// ---- sessions over bytes in memory ----------------------------------------------------------

class CollectionSession : public Collections {
protected:
    void SetUp() override
    {
        Collections::SetUp();
        char tmpl[] = "/tmp/velmsrv_coll_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    bytes run(const bytes &in, bool wide) { return srv_coll::run_session(dir, in, wide); }
    std::string dir;
};

using srv_coll::describe_of;
using srv_coll::select1;
using srv_coll::stmt;

TEST_F(CollectionSession, DescribesEachKindAtBothWidths)
{
    const char *create = "CREATE TABLE k (s SET(INTEGER NOT NULL), m MULTISET(VARCHAR(10)) NOT NULL, "
                         "l LIST(SET(INTEGER)), r ROW(a INTEGER, b VARCHAR(10)), v LVARCHAR(100))";
    // Each column: name index, start, type word, extended id, owner, type name, by ref,
    // alignment, source, length.
    auto col = [](int name, int start, int word, int xid, const bytes &type, int len) {
        return be16(name) + be32(start) + be16(word) + be32(xid) + counted("") + counted(type) +
               hex("0000 0000 00000000") + be32(len);
    };
    const bytes names = bytes("s\0m\0l\0r\0v\0", 10);
    const bytes want = hex("0008 0002 0002 00000000") + be16(105) + be16(5) + be16(10) +
                       col(0, 0, 19, 2000, "set(integer not null)", 0) +
                       col(2, 0, 20 | 0x100, 2001, "multiset(varchar(10))", 0) +
                       col(4, 0, 21, 2003, "list(set(integer))", 0) +
                       col(6, 0, 22, 2004, "row(a integer, b varchar(10))", 0) + col(8, 0, 43, 0, "", 100) + names;
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        const bytes out = run(stmt(create) + describe_of("SELECT * FROM k"), wide);
        const size_t at = out.find(hex("0008 0002"));
        ASSERT_NE(at, std::string::npos) << to_hex(out);
        EXPECT_EQ(to_hex(out.substr(at, want.size())), to_hex(want));
        std::string cmd = "rm -f '" + dir + "/stores.db'*";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
}

TEST_F(CollectionSession, LiteralInsertsReadBackAsImages)
{
    struct row {
        const char *type, *value, *fixture;
    } rows[] = {
        {"SET(INTEGER NOT NULL)", "SET{1, 2, 3}", "coll_set3"},
        {"SET(INTEGER NOT NULL)", "'SET{1,2,3}'", "coll_set3"},   // a string holding the literal
        {"SET(INTEGER NOT NULL)", "NULL", "coll_null"},
        {"ROW(a INTEGER, b VARCHAR(10))", "ROW(7, 'hi')", "coll_row"},
        {"LIST(SET(INTEGER))", "LIST{SET{1, 2}, SET{3}}", "coll_list_set"},
    };
    for (const row &r : rows) {
        for (bool wide : {true, false}) {
            SCOPED_TRACE(std::string(r.fixture) + (wide ? " wide " : " narrow ") + r.value);
            const bytes image = srv_coll::image(r.fixture, wide);
            const bytes out = run(stmt(std::string("CREATE TABLE c (v ") + r.type + ")") +
                                      stmt(std::string("INSERT INTO c VALUES (") + r.value + ")") +
                                      select1("SELECT v FROM c"),
                                  wide);
            // The tuple: code, a long row length, the row (the image alone).
            const bytes tuple = hex("000E 0000") + be32(static_cast<int64_t>(image.size())) + image +
                                (image.size() % 2 ? bytes(1, '\0') : "");
            EXPECT_NE(out.find(tuple), std::string::npos) << to_hex(out);
            std::string cmd = "rm -f '" + dir + "/stores.db'*";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
        }
    }
}

TEST_F(CollectionSession, BoundImagesCheckedAgainstTheirColumns)
{
    const bytes set3 = srv_test::load_fixture("coll_set3_narrow").data;
    const bytes row = srv_test::load_fixture("coll_row_narrow").data;
    const bytes null = srv_test::load_fixture("coll_null_narrow").data;
    const bytes setup = stmt("CREATE TABLE c (v SET(INTEGER NOT NULL), w INTEGER)");
    auto insert = [&](const bytes &value) {
        return stmt("INSERT INTO c VALUES (?, 1)", hex("0005 0001") + value);
    };
    // The set's elements read back; the ROW image in its column refused, the connection
    // usable after it; a NULL image, and a NULL by its indicator, read back as NULL.
    const bytes out = run(setup + insert(bind_image(19, "set(integer not null)", set3)) +
                              insert(bind_image(22, "row(a integer, b varchar(10))", row)) +
                              insert(bind_image(19, "", null)) + insert(hex("0013") + counted("") + counted("") + hex("FFFF 0000")) +
                              select1("SELECT count(*), sum(v IS NULL), hex(max(v)) FROM c"),
                          false);
    EXPECT_NE(out.find(hex("000D FEF2")), std::string::npos) << to_hex(out);   // -270 for the ROW
    EXPECT_NE(out.find(hex("00000003 00000002")), std::string::npos) << to_hex(out);
    EXPECT_NE(out.find("000000010000000200000003"), std::string::npos) << to_hex(out);
    // An image whose counts do not fit it cannot be read: -408, and the session ends.
    const bytes cut = with(set3, 28, 2, 3);
    const bytes bad = run(setup + insert(bind_image(19, "", cut)) + select1("SELECT 1"), false);
    EXPECT_NE(bad.find(hex("000D FE68")), std::string::npos) << to_hex(bad);
    EXPECT_EQ(to_hex(bad.substr(bad.size() - 2)), "0038");
    // One whose elements are no values of its rows is refused, the session going on.
    const bytes dec = srv_test::load_fixture("coll_list_set_narrow").data;
    const bytes envelope = with(dec, 30 + 3 * 84 + 12, 2, 23);
    const bytes refused = run(stmt("CREATE TABLE l (v LIST(SET(INTEGER)))") +
                                  stmt("INSERT INTO l VALUES (?)", hex("0005 0001") + bind_image(21, "", envelope)) +
                                  select1("SELECT 1"),
                              false);
    EXPECT_NE(refused.find(hex("000D FEE6")), std::string::npos) << to_hex(refused);   // -282
    EXPECT_EQ(to_hex(refused.substr(refused.size() - 2)), "000C");
}

// A client sends its collection and row host variables as SENDRECV (44) under their type
// names: read as images and checked against their columns alike.
TEST_F(CollectionSession, SendReceiveValuesUnderATypeNameAreImages)
{
    const bytes set3 = srv_test::load_fixture("coll_set3_narrow").data;
    const bytes row = srv_test::load_fixture("coll_row_narrow").data;
    const bytes setup = stmt("CREATE TABLE c (v SET(INTEGER NOT NULL), w INTEGER)");
    auto insert = [&](const bytes &value) {
        return stmt("INSERT INTO c VALUES (?, 1)", hex("0005 0001") + value);
    };
    const bytes out = run(setup + insert(bind_image(44, "set(integer not null)", set3)) +
                              insert(bind_image(44, "ROW(a integer, b varchar(10))", row)) +
                              select1("SELECT count(*), hex(max(v)) FROM c"),
                          false);
    EXPECT_NE(out.find(hex("000D FEF2")), std::string::npos) << to_hex(out);   // -270 for the ROW
    EXPECT_NE(out.find("000000010000000200000003"), std::string::npos) << to_hex(out);
}

} // namespace
