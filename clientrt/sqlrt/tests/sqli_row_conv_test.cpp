// The row conversion on packed rows built here: every column type against the host types it
// meets (one table), text into short and fixed hosts, NULLs with and without indicators,
// hosts and columns that differ in number, host widths that must be kept exactly, rows that
// are shorter than their columns claim, fetch arrays, opaque columns that come in their
// hosts' types, and text of another code set.
#include "sqlrt/tests/sqli_script.h"

#include "core/bytes.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "core/tests/rt_fixture.h"
#include "datetime.h"
#include "decimal.h"
#include "genlib/packed_forms.h"
#include "int8.h"
#include "sqlca.h"
#include "sqlrt/sqli_bind.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/sqli_row_conv.h"
#include "sqltypes.h"
#include "typed_value.h"
#include "vlmbytes.h"
#include "vlmcoll.h"
#include "zq_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vlm_sql;
using sqli_script::session;
using bytes = std::vector<char>;

// The byte is the letter Z, neither a blank nor a NUL, so an untouched host byte cannot be
// mistaken for padding or for a terminator that the conversion wrote.
constexpr char fill = '\x5A';   // what the conversion must not have written over

// Takes the bytes by the string's length, not up to a NUL. An expected value with a terminator
// must therefore be built with an explicit count: std::string("abc\0", 4) gives four bytes, while
// the plain literal would stop after three and leave the terminator unchecked.
bytes text(const std::string &t) { return bytes(t.begin(), t.end()); }
// Packs a SMALLINT high byte first: 300 becomes 01 2C and -7 becomes FF F9. The value -32768 packs
// to the pattern that the tests below use as the NULL of the column.
bytes be16(int v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
// Packs an INTEGER, SERIAL or DATE through stlong into exactly four bytes. INT32_MIN is the NULL
// of these columns, so cases that want a NULL pass that value instead of using a helper of their
// own.
bytes be32(int64_t v)
{
    bytes b(4);
    stlong(static_cast<int32_t>(v), b.data());
    return b;
}
// Builds one length byte followed by the value, with none of the column's unused bytes, so a case
// for a padded column must append them itself. The length has to fit one byte. A value of a single
// NUL byte, length 1, is the NULL VARCHAR and differs from the empty text, length 0.
bytes varchar(const std::string &t)
{
    bytes b{static_cast<char>(t.size())};
    b.insert(b.end(), t.begin(), t.end());
    return b;
}
// The word carries the precision in its high byte and the scale in its low byte. The buffer is
// sized by sqli_colpacklen with that same word, the function describe() uses for offsets, so the
// packed width and the start of the next column agree. EXPECT is used because an ASSERT cannot
// return from a function that yields a value.
bytes packed_decimal(const char *digits, int32_t word)
{
    dec_t d{};
    EXPECT_EQ(deccvasc(digits, static_cast<int32_t>(std::strlen(digits)), &d), 0);
    bytes b(static_cast<size_t>(sqli_colpacklen(SQLDECIMAL, word)));
    stdecimal(&d, b.data(), static_cast<int32_t>(b.size()));
    return b;
}
bytes packed_int8(int32_t v, bool null = false)
{
    vlm_int8_t x{};
    vlm_int8cvlong(v, &x);
    // The NULL mark is set after vlm_int8cvlong because that call fills in the structure; marking
    // it earlier could be undone. The rest of the value stays as converted from v.
    if (null)
        x.sign = INT8_SIGN_NULL;
    bytes b(INT8_STORED_SIZE);
    stint8(&x, b.data());
    return b;
}
// Gives the value in the host's own byte order and exact width. Comparing with
// host_bytes<long>(-5) checks all the bytes of a long, so a store of four bytes into it would show
// up as a difference in the upper half.
template <typename T> bytes host_bytes(T v)
{
    bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}
bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The length is in the encoding of the column's type: bytes for CHAR, the declared maximum for
// VARCHAR, and the precision and scale word for DECIMAL and MONEY. It need not equal the packed
// size, which sqli_colpacklen works out.
struct column {
    int16_t type;
    int32_t length;
};

// Starts from a zeroed structure, so the fields of an indicator variable (sqlidata, sqlitype,
// sqlilen) stay empty unless a test sets them. With IND left out as well, the host has no place to
// report a NULL.
sqlvar_struct host(int16_t type, int32_t len, char *data, int16_t *ind = nullptr)
{
    sqlvar_struct v{};
    v.sqltype = type;
    v.sqllen = len;
    v.sqldata = data;
    v.sqlind = ind;
    return v;
}

// A statement block over one packed row, and the host variables it is converted into.
class RowConv : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        rt_test::Runtime::SetUp();
        // Numbers and dates as text need the locale files of the build.
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            env.set("VELMORTADIR", build);
        // Locale and format variables of the calling shell are removed before lvx_init runs, since
        // expected texts such as "12 " and the date forms must not depend on the machine the test
        // runs on.
        for (const char *v : {"CLIENT_LOCALE", "DB_LOCALE", "DBNLS", "DBDATE", "DBMONEY"})
            env.unset(v);
        unbind_locale();
        ASSERT_EQ(lvx_init(), 0);
        sess = std::make_unique<session>();
        ASSERT_NE(sess->thread, nullptr);
    }
    // Undoes SetUp in reverse: the session goes first, while the runtime that the base class set
    // up still stands.
    void TearDown() override
    {
        sess.reset();
        rt_test::Runtime::TearDown();
    }

    // The row buffer holds exactly the row, so that a read past it is caught.
    void describe(std::vector<column> cols, const bytes &row)
    {
        // The cursor set up below keeps raw pointers into fields and buf. A test that assigns a
        // new row to buf must therefore set _SQCtbuf and _SQCtuple again, and one that changes the
        // row's length must give the new size too.
        fields.assign(cols.size(), sqli_coldesc{});
        int32_t at = 0;
        for (size_t i = 0; i < cols.size(); ++i) {
            fields[i].cd_type = cols[i].type;
            fields[i].cd_length = cols[i].length;
            // Each column starts where the packed sizes of those before it end. An INTEGER
            // followed by a SMALLINT gets starts 0 and 4. A VARCHAR counts with its full declared
            // size here, also when the row carries it at its actual length.
            fields[i].cd_start = at;
            at += sqli_colpacklen(cols[i].type, cols[i].length);
        }
        buf = row;
        // The cursor is zeroed on every call, which drops the flags, the negotiated list and the
        // table of row sizes of the case before. Tests that need any of these must set them after
        // describe(), not before.
        c = _vlm_cursor{};
        c._SQCfields = fields.data();
        c._SQCnfields = static_cast<int16_t>(fields.size());
        c._SQCtbuf = buf.data();
        c._SQCtuple = buf.data();
        c._SQCtbsize = static_cast<int32_t>(buf.size());
        // This size has 16 bits. A row of 40000 bytes does not fit and would turn into -25536,
        // which is why the test with such a row gives its size through the table of row sizes
        // instead.
        c._SQCtsize = static_cast<int16_t>(buf.size());
        c._SQCtcount = 1;
    }
    int32_t convert(std::vector<sqlvar_struct> &items, int32_t flags = 0)
    {
        // The sqlca is cleared first, so that the sqlcode and warning flags a test reads
        // afterwards come from this conversion and not from an earlier one. Tests that call
        // sqli_row_to_host directly have to do this themselves.
        _sqclrca(sess->thread);
        return sqli_row_to_host(&c, static_cast<int32_t>(items.size()), items.data(), nullptr, flags,
                                sess->thread);
    }
    // One host variable over AREA (SIZE bytes, filled with `fill` first) with its indicator at
    // 99, which no conversion leaves; the sqlcode of the conversion.
    int32_t convert_into(int16_t type, int32_t len, char *area, size_t size, int16_t &ind, int32_t flags = 0)
    {
        std::memset(area, fill, size);
        ind = 99;
        std::vector<sqlvar_struct> items{host(type, len, area, &ind)};
        return convert(items, flags);
    }
    sqlca_s &ca() { return *sess->thread->sqlca; }
    // Compares full SQLSTATE texts over the records of the thread's diagnostics area. A missing
    // area or record list counts as no warning, so the expectation that nothing was raised also
    // holds before any diagnostics exist.
    bool has_warning(const char *state)
    {
        // The first warning of a statement stands in the first record before it is counted.
        const sqli_diag_area *d = sess->thread->diag;
        if (d == nullptr || d->recs == nullptr)
            return false;
        for (int32_t i = 0; i < std::max(d->count, 1); ++i)
            if (std::strcmp(d->recs[i].sqlstate, state) == 0)
                return true;
        return false;
    }

    std::unique_ptr<session> sess;
    // The cursor's _SQCfields points into this vector. It must not be resized between describe()
    // and the conversion; changing an element in place, as the test of kept pairings does, is
    // fine.
    std::vector<sqli_coldesc> fields;
    bytes buf;
    _vlm_cursor c{};
};

// Every row of the table describes a single column, converts it into a single host and compares
// the return code, sqlcode, indicator, cut warning and host bytes. To cover another pairing, add a
// row; the loop at the end needs no change unless the host is larger than its area.
TEST_F(RowConv, ConversionMatrix)
{
    // FLOAT bytes in the order the thread's peer uses.
    auto dbl = [this](double v) {
        // The byte order of a FLOAT depends on the mode held in the thread's control block. The
        // packed value is written with the mode the conversion will see, so the case does not
        // depend on the peer's format.
        bytes b(8);
        stdouble_peer(v, b.data(), get_fltmode_tcb(sess->thread->back));
        return b;
    };
    auto flt = [this](float v) {
        bytes b(4);
        stfloat_peer(v, b.data(), get_fltmode_tcb(sess->thread->back));
        return b;
    };
    // Precision 8 in the high byte and scale 2 in the low one: 8 * 256 + 2 is 2050. The cases for
    // DECIMAL and MONEY use the word both as column length and as host length.
    const int32_t dec82 = (8 << 8) | 2;
    // A check that the host's decimal holds the value.
    auto decimal_of = [](double want) {
        // The decimal is copied out of the raw host area and compared as a double, because the
        // structure's bytes are not written out in the table. For 12.36 stored with one place the
        // expected value is 12.4.
        return [want](const char *h) {
            dec_t d;
            std::memcpy(&d, h, sizeof d);
            double v = 0;
            dectodbl(&d, &v);
            EXPECT_DOUBLE_EQ(v, want);
        };
    };
    // A case is checked by bytes through want, by a function through check, or by neither when a
    // NULL or an error leaves nothing to compare. An empty want skips the byte comparison and the
    // guard byte after it.
    struct row {
        const char *what;
        column col;
        bytes packed;
        int16_t host;
        int32_t hostlen;
        bytes want;                                 // the host's bytes; the next one stays
        std::function<void(const char *)> check;    // or a check of the host's value
        // The indicator tells three things apart: -1 for a NULL, 0 for a value that arrived whole,
        // and a positive number for a cut text, giving its length before the cut. CHAR(10) into
        // char 4 gives 10 although it holds three letters, since the column's blanks count.
        int16_t ind;
        // The code is expected both as the return value and as sqlcode. Here -1213 stands for
        // letters that are no number and -1214 for 100000, which a short cannot hold.
        int32_t err;
    };
    // Text hosts count their terminator: CHAR(5) into char 8 gives seven characters padded with
    // blanks and a NUL, and "hello" into varchar 4 gives "hel" and a NUL with indicator 5. A
    // fixchar host has no terminator, so CHAR(10) into fixchar 12 fills all twelve bytes with text
    // and blanks.
    const std::vector<row> rows = {
        {"CHAR(10) of three letters into char 4: cut, indicator 10", {SQLCHAR, 10},
         text("abc       "), CCHARTYPE, 4, text(std::string("abc\0", 4)), nullptr, 10, 0},
        {"CHAR(10) of three letters into fixchar 12: blanks, no NUL", {SQLCHAR, 10},
         text("abc       "), CFIXCHARTYPE, 12, text("abc         "), nullptr, 0, 0},
        {"CHAR(5) into char 8: padded to the capacity", {SQLCHAR, 5}, text("ab   "), CCHARTYPE, 8,
         text(std::string("ab     \0", 8)), nullptr, 0, 0},
        {"CHAR into a char host of 1: empty, indicator the column length", {SQLCHAR, 6},
         text("abcdef"), CCHARTYPE, 1, text(std::string("\0", 1)), nullptr, 6, 0},
        {"CHAR into a char host of 0: the column's length", {SQLCHAR, 3}, text("xyz"), CCHARTYPE, 0,
         text(std::string("xyz\0", 4)), nullptr, 0, 0},
        {"CHAR NULL", {SQLCHAR, 4}, bytes(4, '\0'), CCHARTYPE, 8, text(std::string("\0", 1)),
         nullptr, -1, 0},
        {"NCHAR into SQL NCHAR", {SQLNCHAR, 3}, text("h\xC3\xA9"), SQLNCHAR, 4,
         text("h\xC3\xA9" + std::string("\0", 1)), nullptr, 0, 0},
        {"CHAR into a string host without blank strings: trimmed", {SQLCHAR, 6}, text("ab    "),
         CSTRINGTYPE, 10, text(std::string("ab\0      \0", 10)), nullptr, 0, 0},
        {"CHAR digits into an int", {SQLCHAR, 4}, text("  42"), CINTTYPE, 0, host_bytes<int>(42),
         nullptr, 0, 0},
        {"CHAR letters into an int", {SQLCHAR, 2}, text("ab"), CINTTYPE, 0, {}, nullptr, 0, -1213},
        {"SMALLINT into short", {SQLSMALLINT, 2}, be16(-7), CSHORTTYPE, 0, host_bytes<short>(-7),
         nullptr, 0, 0},
        {"SMALLINT into SQL SMALLINT", {SQLSMALLINT, 2}, be16(300), SQLSMALLINT, 0,
         host_bytes<short>(300), nullptr, 0, 0},
        {"SMALLINT into long", {SQLSMALLINT, 2}, be16(12), CLONGTYPE, 0, host_bytes<long>(12),
         nullptr, 0, 0},
        {"SMALLINT into char", {SQLSMALLINT, 2}, be16(12), CCHARTYPE, 4, {},
         [](const char *h) { EXPECT_EQ(std::string(h), "12 "); }, 0, 0},
        {"INTEGER into long: 8 bytes", {SQLINT, 4}, be32(-5), CLONGTYPE, 0, host_bytes<long>(-5),
         nullptr, 0, 0},
        {"INTEGER into SQL INTEGER: a long", {SQLINT, 4}, be32(70000), SQLINT, 0,
         host_bytes<long>(70000), nullptr, 0, 0},
        {"INTEGER into int: 4 bytes", {SQLINT, 4}, be32(-5), CINTTYPE, 0, host_bytes<int>(-5),
         nullptr, 0, 0},
        {"INTEGER NULL into long", {SQLINT, 4}, be32(INT32_MIN), CLONGTYPE, 0,
         host_bytes<long>(INT32_MIN), nullptr, -1, 0},
        {"INTEGER into double", {SQLINT, 4}, be32(9), CDOUBLETYPE, 0, host_bytes<double>(9.0),
         nullptr, 0, 0},
        {"INTEGER too large for a short", {SQLINT, 4}, be32(100000), CSHORTTYPE, 0, {}, nullptr, 0,
         -1214},
        {"SERIAL into SQL SERIAL", {SQLSERIAL, 4}, be32(11), SQLSERIAL, 0, host_bytes<long>(11),
         nullptr, 0, 0},
        {"DATE into date", {SQLDATE, 4}, be32(45000), CDATETYPE, 0, host_bytes<int32_t>(45000),
         nullptr, 0, 0},
        {"DATE into long", {SQLDATE, 4}, be32(45000), CLONGTYPE, 0, host_bytes<long>(45000),
         nullptr, 0, 0},
        {"FLOAT into double", {SQLFLOAT, 8}, dbl(2.5), CDOUBLETYPE, 0, host_bytes<double>(2.5),
         nullptr, 0, 0},
        {"FLOAT NULL", {SQLFLOAT, 8}, bytes(8, '\xFF'), CDOUBLETYPE, 0, {}, nullptr, -1, 0},
        {"FLOAT into float", {SQLFLOAT, 8}, dbl(0.5), CFLOATTYPE, 0, host_bytes<float>(0.5f),
         nullptr, 0, 0},
        {"SMALLFLOAT into float", {SQLSMALLFLOAT, 4}, flt(1.5f), CFLOATTYPE, 0,
         host_bytes<float>(1.5f), nullptr, 0, 0},
        {"SMALLFLOAT into double", {SQLSMALLFLOAT, 4}, flt(1.5f), CDOUBLETYPE, 0,
         host_bytes<double>(1.5), nullptr, 0, 0},
        {"DECIMAL into decimal of the column's precision", {SQLDECIMAL, dec82},
         packed_decimal("12.34", dec82), CDECIMALTYPE, dec82, {}, decimal_of(12.34), 0, 0},
        {"DECIMAL into decimal of fewer places: rounded by the value layer", {SQLDECIMAL, dec82},
         packed_decimal("12.36", dec82), CDECIMALTYPE, (8 << 8) | 1, {}, decimal_of(12.4), 0, 0},
        {"DECIMAL into int", {SQLDECIMAL, dec82}, packed_decimal("-3.00", dec82), CINTTYPE, 0,
         host_bytes<int>(-3), nullptr, 0, 0},
        {"MONEY into money", {SQLMONEY, dec82}, packed_decimal("5.25", dec82), CMONEYTYPE, dec82,
         {}, decimal_of(5.25), 0, 0},
        {"VARCHAR(10) into varchar 11", {SQLVARCHAR, 10}, cat({varchar("hello"), bytes(5, 'x')}),
         CVARCHARTYPE, 11, text(std::string("hello\0", 6)), nullptr, 0, 0},
        {"VARCHAR cut into varchar 4", {SQLVARCHAR, 10}, cat({varchar("hello"), bytes(5, 'x')}),
         CVARCHARTYPE, 4, text(std::string("hel\0", 4)), nullptr, 5, 0},
        {"VARCHAR NULL", {SQLVARCHAR, 4}, cat({varchar(std::string("\0", 1)), bytes(3, 'x')}),
         CVARCHARTYPE, 5, text(std::string("\0", 1)), nullptr, -1, 0},
        {"VARCHAR into a varchar host of 0: the declared length", {SQLVARCHAR, 3},
         varchar("abc"), CVARCHARTYPE, 0, text(std::string("abc\0", 4)), nullptr, 0, 0},
        {"VARCHAR longer than its column is cut at the column", {SQLVARCHAR, 2},
         cat({bytes{'\x09'}, text("ab")}), CVARCHARTYPE, 10, text(std::string("ab\0", 3)), nullptr, 0,
         0},
        {"NVARCHAR into SQL NVARCHAR", {SQLNVCHAR, 4}, cat({varchar("ok"), bytes(2, 'x')}),
         SQLNVCHAR, 5, text(std::string("ok\0", 3)), nullptr, 0, 0},
        {"VARCHAR into char", {SQLVARCHAR, 4}, cat({varchar("ok"), bytes(2, 'x')}), CCHARTYPE, 5, {},
         [](const char *h) { EXPECT_EQ(std::string(h).substr(0, 2), "ok"); }, 0, 0},
        {"VARCHAR digits into short", {SQLVARCHAR, 4}, cat({varchar("31"), bytes(2, 'x')}),
         CSHORTTYPE, 0, host_bytes<short>(31), nullptr, 0, 0},
        {"INT8 into int8", {SQLINT8, 10}, packed_int8(-1234567), CINT8TYPE, 0, {},
         [](const char *h) {
             // The whole structure is compared with one built by vlm_int8cvlong from the same
             // number, which checks sign and magnitude together and needs no knowledge of the
             // layout.
             vlm_int8_t v;
             std::memcpy(&v, h, sizeof v);
             vlm_int8_t want{};
             vlm_int8cvlong(-1234567, &want);
             EXPECT_EQ(std::memcmp(&v, &want, sizeof v), 0);
         },
         0, 0},
        {"INT8 NULL", {SQLINT8, 10}, packed_int8(0, true), CINT8TYPE, 0, {}, nullptr, -1, 0},
        {"SERIAL8 into long", {SQLSERIAL8, 10}, packed_int8(77), CLONGTYPE, 0, host_bytes<long>(77),
         nullptr, 0, 0},
        {"BYTE into char: not a locator", {SQLBYTES, 56}, bytes(56, '\0'), CCHARTYPE, 10, {}, nullptr,
         0, -608},
        {"TEXT into a locator: a NULL descriptor asks for nothing", {SQLTEXT, 56},
         [] {
             bytes b(56, '\0');
             b[39] = 1;
             return b;
         }(),
         CLOCTYPE, 0, {}, nullptr, -1, 0},
        {"SET column into a char host", {SQLSET, 4}, bytes(4, '\0'), CCHARTYPE, 10, {}, nullptr, 0,
         -1818},
        {"CHAR into an lvarchar host: taken as a char host", {SQLCHAR, 2}, text("ab"), CLVARCHARTYPE, 10,
         text(std::string("ab       \0", 10)), nullptr, 0, 0},
        {"a host type that does not exist", {SQLCHAR, 2}, text("ab"), 99, 10, {}, nullptr, 0, -486},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        describe({r.col}, r.packed);
        // Large enough for the biggest host of the table, a loc_t, and aligned for it. The 64
        // bytes on top leave room for the text cases and for the guard byte behind each value.
        alignas(loc_t) char area[sizeof(loc_t) + 64];
        int16_t ind = 0;
        EXPECT_EQ(convert_into(r.host, r.hostlen, area, sizeof area, ind), r.err);
        EXPECT_EQ(ca().sqlcode, r.err);
        // After an error the table makes no promise about the host or its indicator, so neither is
        // compared.
        if (r.err != 0)
            continue;
        EXPECT_EQ(ind, r.ind);
        // The cut warning and a positive indicator go together: a NULL with -1 must not raise it,
        // nor a value that fits.
        EXPECT_EQ(ca().sqlwarn.sqlwarn1, r.ind > 0 ? 'W' : ' ');
        if (!r.want.empty()) {
            EXPECT_EQ(bytes(area, area + r.want.size()), r.want);
            // The first byte behind the expected value must still hold the fill. For an INTEGER
            // into int this is byte 4, which shows that no eight-byte store took place. For a NULL
            // CHAR into char 8 it is byte 1, which shows that the empty text is not padded.
            EXPECT_EQ(area[r.want.size()], fill) << "written past the value";
        }
        if (r.check)
            r.check(area);
    }
}

// VARCHAR into char hosts is read straight from the row: each case must leave the host, its
// indicator, the warnings and the conversion status as the value library's store of the
// loaded value does.
// Collection and row columns: each image is loaded into the host's value, at the
// connection's identifier width, and the column after it is read where the image ends.
TEST_F(RowConv, CollectionColumnsLoadIntoTheirHosts)
{
    // Builds a type description in one zeroed block, the header followed by its rows, because
    // clt_rows is an array at the structure's end whose real length is known at run time. The
    // block comes from calloc, so the returned pointer frees it with std::free. Level 0 is the
    // collection itself and level 1 its elements or fields.
    auto make_type = [](std::vector<std::pair<int16_t, uint16_t>> rows) {
        const size_t size = offsetof(vlm_cltypeinfo_struct, clt_rows) + rows.size() * sizeof(vlm_typerow_struct);
        auto *t = static_cast<vlm_cltypeinfo_struct *>(std::calloc(1, size));
        t->clt_numrows = static_cast<int16_t>(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            t->clt_rows[i].level_no = rows[i].first;
            t->clt_rows[i].type = rows[i].second;
            // The type is masked to its low byte before the comparison, so flag bits above it do
            // not hide an INTEGER. Rows of other types, such as the collection's own, get length
            // 0.
            t->clt_rows[i].length = (rows[i].second & 0xFF) == SQLINT ? 4 : 0;
        }
        return std::unique_ptr<vlm_cltypeinfo_struct, decltype(&std::free)>(t, &std::free);
    };
    auto set_ints = make_type({{0, SQLSET}, {1, SQLINT}});
    auto row_ints = make_type({{0, SQLROW}, {1, SQLINT}, {1, SQLINT}});
    // Differs from set_ints in the kind at level 0 and agrees with it in the element type. A host
    // declared with it must still refuse a SET, which shows that the kind is compared as well.
    auto list_ints = make_type({{0, SQLLIST}, {1, SQLINT}});
    bytes three = cat({be32(1), be32(2), be32(3)});
    // Twenty bytes of data for a row type with two INTEGER fields. The ROW case expects a
    // cardinality of 2, which is the number of fields and not a count taken from the length of the
    // data.
    bytes fields = cat({be32(7), be32(8), be32(-1), be32(4), be32(0)});
    // Packs a collection value into the form it has inside a row. The narrow and wide forms differ
    // in the room given to each identifier, 18 or 128 bytes, and the connection must be set to the
    // same width when the image is read back.
    auto image = [](vlm_cltypeinfo_struct *t, bytes data, bool null, int32_t wide) {
        vlm_collection_t v{};
        vlm_coll_init(&v, t, 0, data.data(), static_cast<int32_t>(data.size()));
        if (null)
            v.cl_flags |= COLL_ISNULL;
        const int32_t n = wide != 0 ? 128 : 18;
        // stcollection gets no buffer size, so the length is worked out first and must be exact,
        // because the column after the image starts at its last byte plus one. A narrow SET of
        // three INTEGERs takes 4 + 8 + 18, two type rows of 30 + 54, then 12 and 12 bytes of data:
        // 222. A narrow NULL counts one type row and no data: 126.
        bytes out(static_cast<size_t>(4 + 8 + n + (null ? 1 : t->clt_numrows) * (30 + 3 * n) + 12 +
                                      (null ? 0 : static_cast<int32_t>(data.size()))));
        stcollection(&v, out.data(), wide);
        return out;
    };
    struct coll_case {
        const char *what;
        int16_t coltype;
        bytes img;
        int16_t host;
        // The type the host already carries before the fetch, or null for a host that takes
        // whatever type arrives. A declared type that differs from the column's gives -1818.
        vlm_cltypeinfo_struct *declared;
        int32_t err;
        int16_t ind;
        // Three elements for a SET, two fields for a ROW and 0 for a NULL. It is compared in the
        // cases that succeed.
        int32_t cardinality;
    };
    for (int32_t wide : {0, 1}) {
        const coll_case cases[] = {
            {"SET into a collection host", SQLSET, image(set_ints.get(), three, false, wide), CCOLLECTIONTYPE,
             nullptr, 0, 0, 3},
            // A client collection host carries the flag 0x8000: its 16-bit type word is negative.
            {"SET into a client collection host", SQLSET, image(set_ints.get(), three, false, wide),
             static_cast<int16_t>(CCOLLECTIONTYPE | SQLCLIENTCOLLECTION), nullptr, 0, 0, 3},
            {"NULL into a client collection host", SQLSET, image(set_ints.get(), {}, true, wide),
             static_cast<int16_t>(CCOLLECTIONTYPE | SQLCLIENTCOLLECTION), nullptr, 0, -1, 0},
            {"ROW into a client collection host", SQLROW, image(row_ints.get(), fields, false, wide),
             static_cast<int16_t>(CCOLLECTIONTYPE | SQLCLIENTCOLLECTION), nullptr, -1818, 0, 0},
            {"SET into an SQL SET host", SQLSET, image(set_ints.get(), three, false, wide), SQLSET, nullptr, 0, 0, 3},
            {"ROW into a row host", SQLROW, image(row_ints.get(), fields, false, wide), CROWTYPE, nullptr, 0, 0, 2},
            {"NULL", SQLSET, image(set_ints.get(), {}, true, wide), CCOLLECTIONTYPE, nullptr, 0, -1, 0},
            {"SET into a row host", SQLSET, image(set_ints.get(), three, false, wide), CROWTYPE, nullptr, -1818, 0, 0},
            {"ROW into a collection host", SQLROW, image(row_ints.get(), fields, false, wide), CCOLLECTIONTYPE,
             nullptr, -1818, 0, 0},
            {"declared as another type", SQLSET, image(set_ints.get(), three, false, wide), CCOLLECTIONTYPE,
             list_ints.get(), -1818, 0, 0},
            {"declared as its own type", SQLSET, image(set_ints.get(), three, false, wide), CCOLLECTIONTYPE,
             set_ints.get(), 0, 0, 3},
            // A NULL carries no type rows: no type to differ from the declared one.
            {"NULL into a host declared as a SET", SQLSET, image(set_ints.get(), {}, true, wide), CCOLLECTIONTYPE,
             set_ints.get(), 0, -1, 0},
        };
        for (const coll_case &k : cases) {
            SCOPED_TRACE(std::string(k.what) + (wide != 0 ? " (wide)" : " (narrow)"));
            // The bit 0x200 in the connection's capabilities selects wide identifiers. It has to
            // agree with the width the image above was built with, or the type rows would be
            // looked for at the wrong offsets.
            sess->conn.caps = wide != 0 ? 0x200 : 0;
            // The collection column is described with length 0, so its end can only be found by
            // reading the image. The INTEGER 42 behind it arrives intact when the conversion has
            // found that end.
            describe({{k.coltype, 0}, {SQLINT, 4}}, cat({k.img, be32(42)}));
            vlm_collection_t v{};
            if (k.declared != nullptr)
                vlm_coll_init(&v, k.declared, 1, nullptr, 0);
            int16_t ind = 99, ind2 = 99;
            int32_t after = 0;
            std::vector<sqlvar_struct> items{host(k.host, 0, reinterpret_cast<char *>(&v), &ind),
                                             host(CINTTYPE, 4, reinterpret_cast<char *>(&after), &ind2)};
            EXPECT_EQ(convert(items), k.err);
            if (k.err == 0) {
                EXPECT_EQ(ind, k.ind);
                EXPECT_EQ(v.cl_cardinality, k.cardinality);
                EXPECT_EQ(after, 42);
            }
            // Releases what the host value holds on each round, failed cases included. The value
            // is local to the round, so nothing would be left to free it by afterwards.
            vlm_coll_free(&v);
        }
    }
    // An image that does not read: cut by its row, or with counts that do not hold together.
    bytes set_img = image(set_ints.get(), three, false, 0);
    bytes cut(set_img.begin(), set_img.end() - 2);
    bytes inflated = set_img;
    inflated[4 + 8 + 18 + 1] = 3;   // the row count
    for (const bytes &bad : {cut, inflated}) {
        describe({{SQLSET, 0}}, bad);
        vlm_collection_t v{};
        // An arbitrary mark: a failed load must leave the host's value as it was, so the 5 has to
        // be there still after the error, and no type information may have been attached.
        v.cl_handle = 5;
        int16_t ind = 99;
        std::vector<sqlvar_struct> items{host(CCOLLECTIONTYPE, 0, reinterpret_cast<char *>(&v), &ind)};
        EXPECT_EQ(convert(items), -408);
        EXPECT_EQ(v.cl_handle, 5) << "the value untouched";
        EXPECT_EQ(v.cl_svr_typeinfo, nullptr);
    }
}

// Runs each case twice, once through packed_load and _sqvalhost_tcb and once through the row
// conversion, and compares all 48 bytes of both areas. A change to the padding, cutting or NULL
// rules of one path has to be made in the other as well for this test to pass.
TEST_F(RowConv, VarcharIntoCharAgreesWithTheValueLibrary)
{
    struct row {
        const char *what;
        column col;
        std::string value;   // the length byte and the value; the rest of the column is 'x'
        int16_t host;
        int32_t hostlen;
        int16_t ind;         // what the value library answers, as a check of the case itself
    };
    // One NUL byte with a length of 1, built with an explicit count because the plain literal
    // would give the empty string. The table has both, since a NULL gives indicator -1 and the
    // empty text gives 0.
    const std::string null_value("\0", 1);
    const std::vector<row> rows = {
        {"short: blank-padded", {SQLVARCHAR, 10}, "ok", CCHARTYPE, 11, 0},
        {"exact: the host's room", {SQLVARCHAR, 10}, "abcdefghi", CCHARTYPE, 10, 0},
        {"the column's whole length", {SQLVARCHAR, 10}, "abcdefghij", CCHARTYPE, 11, 0},
        {"cut: indicator the value's length", {SQLVARCHAR, 10}, "hello", CCHARTYPE, 4, 5},
        {"cut by one byte", {SQLVARCHAR, 10}, "abcdefghij", CCHARTYPE, 10, 10},
        {"empty: all blanks", {SQLVARCHAR, 10}, "", CCHARTYPE, 6, 0},
        {"a single blank", {SQLVARCHAR, 10}, " ", CCHARTYPE, 6, 0},
        {"trailing blanks are kept", {SQLVARCHAR, 10}, "ab  ", CCHARTYPE, 8, 0},
        {"NULL", {SQLVARCHAR, 10}, null_value, CCHARTYPE, 8, -1},
        {"NULL into a host of 1", {SQLVARCHAR, 10}, null_value, CCHARTYPE, 1, -1},
        {"into a host of 1: the empty text", {SQLVARCHAR, 10}, "ab", CCHARTYPE, 1, 2},
        {"empty into a host of 1", {SQLVARCHAR, 10}, "", CCHARTYPE, 1, 0},
        {"into a host of 2", {SQLVARCHAR, 10}, "a", CCHARTYPE, 2, 0},
        {"a length byte past the column: cut at the column", {SQLVARCHAR, 3}, "\x09" "abc", CCHARTYPE,
         8, 0},
        {"into an SQL CHAR host", {SQLVARCHAR, 10}, "xyz", SQLCHAR, 6, 0},
        {"NVARCHAR", {SQLNVCHAR, 10}, "h\xC3\xA9", CCHARTYPE, 8, 0},
    };
    // The last value converts without an indicator but with SQLI_ROW_NULLCHECK set. That is the
    // one combination of the three in which a NULL is an error.
    enum class indicated { yes, no, no_nullcheck };
    for (const row &r : rows) {
        for (const indicated how : {indicated::yes, indicated::no, indicated::no_nullcheck}) {
            SCOPED_TRACE(std::string(r.what) + (how == indicated::yes  ? ", with indicator"
                                                : how == indicated::no ? ", without indicator"
                                                                       : ", without indicator, NULL check"));
            // The row: the length byte (the value's length unless the case gives one), then
            // the value and the column's unused bytes.
            bytes packed(static_cast<size_t>(sqli_colpacklen(r.col.type, r.col.length)), 'x');
            // A value that begins with the byte 9 brings its own length byte; otherwise the
            // value's size is used. In the case that does so, 9 is claimed for a VARCHAR(3)
            // holding "abc", and the result must be cut to the column's three bytes.
            const bool own_length = !r.value.empty() && r.value[0] == '\x09';
            const std::string data = own_length ? r.value.substr(1) : r.value;
            packed[0] = own_length ? r.value[0] : static_cast<char>(data.size());
            std::memcpy(packed.data() + 1, data.data(), data.size());

            // The value library's answer.
            char want[48];
            // Both areas start with the same fill, so comparing them whole also covers the bytes
            // that neither path may write.
            std::memset(want, fill, sizeof want);
            value v{};
            ASSERT_EQ(packed_load(packed.data(), packed.size(), r.col.type, r.col.length, &v, nullptr, 0), 0);
            sqlvar_struct wh = host(r.host, r.hostlen, want);
            int16_t got = 0;
            const int32_t stored = _sqvalhost_tcb(&v, &wh, &got, sess->thread->back);
            ASSERT_TRUE(stored == 0 || stored == -1207) << stored;
            // The value library reports a cut as -1207 and the length through its indicator
            // argument; a length that is not positive counts as 1. The row conversion gives the
            // same indicator but returns 0 and raises a warning, which is why the two codes are
            // not compared with each other.
            const int16_t want_ind = stored == -1207 ? static_cast<int16_t>(got > 0 ? got : 1) : got;
            ASSERT_EQ(want_ind, r.ind);

            describe({r.col}, packed);
            char area[48];
            std::memset(area, fill, sizeof area);
            int16_t ind = 99;
            std::vector<sqlvar_struct> items{host(r.host, r.hostlen, area, how == indicated::yes ? &ind : nullptr)};
            // The status is set to -1 beforehand, so the 0 expected at the end proves that the
            // conversion wrote it. The path that reads straight from the row has to do this too,
            // although it calls no value routine.
            set_toerrno_tcb(-1, sess->thread->back);
            const int32_t rc = convert(items, how == indicated::no_nullcheck ? SQLI_ROW_NULLCHECK : 0);
            // A NULL is refused when there is no indicator and the check is on. Without the check
            // the same row converts with code 0, and in both cases the host must hold what the
            // value library stores for a NULL.
            const int32_t want_rc = how == indicated::no_nullcheck && r.ind == -1 ? ROW_E_NOIND : 0;
            EXPECT_EQ(rc, want_rc);
            EXPECT_EQ(ca().sqlcode, want_rc);
            EXPECT_EQ(bytes(area, area + sizeof area), bytes(want, want + sizeof want));
            EXPECT_EQ(ind, how == indicated::yes ? r.ind : 99);
            EXPECT_EQ(ca().sqlwarn.sqlwarn1, r.ind > 0 ? 'W' : ' ');
            EXPECT_EQ(has_warning("01004"), r.ind > 0);
            EXPECT_EQ(get_toerrno_tcb(sess->thread->back), 0) << "the conversion status";
        }
    }
}

// The same CHAR(5) column and host length 5 in two readings. Through an sqlda the length includes
// the terminator, so four letters arrive with indicator 5. For a named descriptor it is the length
// of the text alone: five letters arrive with a NUL in a sixth byte, and the host area must have
// room for it.
TEST_F(RowConv, NamedDescriptorsTakeTheWholeLength)
{
    describe({{SQLCHAR, 5}}, text("abcde"));
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "sqlda");
        char area[16];
        int16_t ind = 0;
        EXPECT_EQ(convert_into(SQLCHAR, 5, area, sizeof area, ind, named ? SQLI_ROW_NAMED : 0), 0);
        EXPECT_EQ(std::string(area), named ? "abcde" : "abcd");
        EXPECT_EQ(ind, named ? 0 : 5);
    }
}

TEST_F(RowConv, BlankStringsGoStraightIntoStringHosts)
{
    // With this flag a text of nothing but blanks reaches a string host as a single blank instead
    // of the empty string, which keeps it apart from a NULL. Each test gets a session of its own,
    // so the flag does not reach the others.
    sess->thread->flags |= SQLI_FLAG_BLANK_NOT_NULL;
    struct row {
        column col;
        bytes packed;
        int32_t hostlen;
        std::string want;
        int16_t ind;
    };
    // Trailing blanks go for CHAR and VARCHAR alike: "xy  " arrives as "xy" with indicator 0, so
    // the trimming does not count as a cut. The six letters into a host of 4 do: "abc" with
    // indicator 6.
    const std::vector<row> rows = {
        {{SQLCHAR, 6}, text("ab    "), 10, "ab", 0},
        {{SQLCHAR, 4}, text("    "), 10, " ", 0},
        {{SQLCHAR, 6}, text("abcdef"), 4, "abc", 6},
        {{SQLVARCHAR, 8}, cat({varchar("xy  "), bytes(4, '-')}), 10, "xy", 0},
        {{SQLVARCHAR, 8}, cat({varchar("   "), bytes(5, '-')}), 10, " ", 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.want);
        describe({r.col}, r.packed);
        char area[16];
        int16_t ind = 0;
        EXPECT_EQ(convert_into(CSTRINGTYPE, r.hostlen, area, sizeof area, ind), 0);
        EXPECT_EQ(std::string(area), r.want);
        EXPECT_EQ(ind, r.ind);
    }
}

TEST_F(RowConv, SmallintNull)
{
    // The smallest 16-bit number is the NULL of a SMALLINT. The four blocks below convert the same
    // row and differ in how the host can report that NULL.
    describe({{SQLSMALLINT, 2}}, be16(-32768));
    short v = 5;
    {
        SCOPED_TRACE("with indicator");
        int16_t ind = 0;
        std::vector<sqlvar_struct> items{host(CSHORTTYPE, 0, reinterpret_cast<char *>(&v), &ind)};
        EXPECT_EQ(convert(items, SQLI_ROW_NULLCHECK), 0);
        EXPECT_EQ(ind, -1);
        EXPECT_EQ(risnull(CSHORTTYPE, &v), 1);
    }
    {
        SCOPED_TRACE("with an indicator variable (a long)");
        long indvar = 0;
        std::vector<sqlvar_struct> items{host(CSHORTTYPE, 0, reinterpret_cast<char *>(&v))};
        // The NULL is reported through a typed variable here, not through sqlind. The indicator
        // must be stored in the width of that type: a 16-bit store of -1 into the zeroed long
        // would not read back as -1.
        items[0].sqlitype = CLONGTYPE;
        items[0].sqlilen = sizeof indvar;
        items[0].sqlidata = reinterpret_cast<char *>(&indvar);
        EXPECT_EQ(convert(items, SQLI_ROW_NULLCHECK), 0);
        EXPECT_EQ(indvar, -1);
    }
    {
        SCOPED_TRACE("without indicator, NULL check");
        std::vector<sqlvar_struct> items{host(CSHORTTYPE, 0, reinterpret_cast<char *>(&v))};
        // There is no indicator of either kind, so the NULL could not be reported and the
        // conversion gives -467.
        EXPECT_EQ(convert(items, SQLI_ROW_NULLCHECK), -467);
        EXPECT_EQ(ca().sqlcode, -467);
    }
    {
        SCOPED_TRACE("without indicator, no NULL check");
        std::vector<sqlvar_struct> items{host(CSHORTTYPE, 0, reinterpret_cast<char *>(&v))};
        EXPECT_EQ(convert(items), 0);
        // Without the check the conversion succeeds and the host itself receives the NULL pattern
        // of its type. A program can still find it out with risnull.
        EXPECT_EQ(risnull(CSHORTTYPE, &v), 1);
    }
}

// A difference in number gives a warning, and in an ANSI database an error when there are fewer
// hosts than columns. In either case the columns that do have a host are converted.
TEST_F(RowConv, HostsAndColumnsThatDifferInNumber)
{
    const bytes row = cat({be32(1), be32(2), be32(3), be32(4)});
    struct row_case {
        const char *what;
        int hosts;
        bool ansi;
        int32_t err;
    };
    for (const row_case &r : {row_case{"3 hosts for 4 columns", 3, false, 0},
                              row_case{"3 hosts for 4 columns, ANSI database", 3, true, -485},
                              row_case{"5 hosts for 4 columns", 5, false, 0},
                              row_case{"4 hosts for 4 columns, ANSI database", 4, true, 0}}) {
        SCOPED_TRACE(r.what);
        // This field of the connection marks an ANSI database. It is set on every round because
        // the connection is shared by all the cases.
        sess->conn.warn2 = r.ansi ? 1 : 0;
        describe({{SQLINT, 4}, {SQLINT, 4}, {SQLINT, 4}, {SQLINT, 4}}, row);
        long v[5] = {0, 0, 0, 0, 0};
        std::vector<sqlvar_struct> items;
        for (int i = 0; i < r.hosts; ++i)
            items.push_back(host(CLONGTYPE, 0, reinterpret_cast<char *>(&v[i])));
        EXPECT_EQ(convert(items), r.err);
        EXPECT_EQ(ca().sqlcode, r.err);
        const bool differ = r.hosts != 4;
        EXPECT_EQ(ca().sqlwarn.sqlwarn3, differ ? 'W' : ' ');
        EXPECT_EQ(ca().sqlwarn.sqlwarn0, differ ? 'W' : ' ');
        // (The error of an ANSI database takes the place of the warning's record.)
        if (r.err == 0) {
            EXPECT_EQ(has_warning("01I09"), differ);
        }
        // Hosts up to the smaller of the two numbers hold 1, 2, 3 and so on, also in the case that
        // returns -485, so the values are stored even though the call reports an error. A fifth
        // host has no column and keeps its 0.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(v[i], i < std::min(r.hosts, 4) ? i + 1 : 0) << i;
    }
}

TEST_F(RowConv, HostWidthsAreKept)
{
    // The guard lies directly behind the int, so a store of eight bytes into a four-byte host
    // would change it. The cases take different routes to the host, by a direct read or through a
    // value, and each must keep to the width.
    struct int_and_guard {
        int v;
        int guard;
    };
    struct row {
        const char *what;
        column col;
        bytes packed;
    };
    for (const row &r : {row{"INTEGER, read straight", {SQLINT, 4}, be32(-2)},
                         row{"SMALLINT, through a value", {SQLSMALLINT, 2}, be16(-2)},
                         row{"CHAR, through a value", {SQLCHAR, 2}, text("-2")},
                         row{"INTEGER NULL", {SQLINT, 4}, be32(INT32_MIN)}}) {
        SCOPED_TRACE(r.what);
        describe({r.col}, r.packed);
        int_and_guard h{7, 0x5A5A5A5A};
        int16_t ind = 0;
        std::vector<sqlvar_struct> items{host(CINTTYPE, sizeof(int), reinterpret_cast<char *>(&h.v), &ind)};
        EXPECT_EQ(convert(items), 0);
        EXPECT_EQ(h.v, ind == -1 ? INT32_MIN : -2);
        EXPECT_EQ(h.guard, 0x5A5A5A5A) << "the word after the int";
    }
    // A long receives all 8 bytes: a negative value leaves no stale upper half.
    describe({{SQLINT, 4}}, be32(-2));
    // Every byte starts as 77. If only the lower four bytes were stored, the upper half would
    // remain 77777777 and the comparison with -2 would fail.
    long l = 0x7777777777777777L;
    std::vector<sqlvar_struct> items{host(CLONGTYPE, sizeof l, reinterpret_cast<char *>(&l))};
    EXPECT_EQ(convert(items), 0);
    EXPECT_EQ(l, -2L);
}

// Each column must end inside the row, judged by the bytes that are there and not by what the
// column or its length byte claims. The buffer of describe() is exactly as long as the row, so a
// read beyond it leaves the allocation.
TEST_F(RowConv, ColumnsAreReadOnlyInsideTheRow)
{
    struct row {
        const char *what;
        std::vector<column> cols;
        bytes packed;
        // With this set, a VARCHAR in the row takes its length byte and its value without padding.
        // In the last case "ab" occupies three bytes, so the INTEGER is read at offset 3 and not
        // behind the 51 bytes that the column could take.
        bool pad_varchar;
        int32_t err;
    };
    // The two VARCHAR lengths fail for different reasons. Length byte 0x30 is 48, which the column
    // of 50 allows, but three bytes follow it in the row. Length byte 3 has its bytes in the row
    // but is more than the column of 2 allows.
    const std::vector<row> rows = {
        {"an INTEGER past the row's end", {{SQLINT, 4}, {SQLINT, 4}}, be32(1), false, -408},
        {"a CHAR longer than the row", {{SQLCHAR, 20}}, text("short"), false, -408},
        {"a SMALLFLOAT whose length word leaves it too little room", {{SQLSMALLFLOAT, 1}}, bytes(1, '\0'),
         false, -408},
        {"a DECIMAL past the end", {{SQLDECIMAL, (16 << 8) | 2}}, bytes(3, '\0'), false, -408},
        {"a VARCHAR whose actual length reaches past the row", {{SQLVARCHAR, 50}},
         cat({bytes{'\x30'}, text("abc")}), true, -408},
        {"a VARCHAR longer than its column", {{SQLVARCHAR, 2}}, cat({bytes{'\x03'}, text("abc")}), true,
         -408},
        {"a VARCHAR without its length byte", {{SQLINT, 4}, {SQLVARCHAR, 5}}, be32(1), true, -408},
        {"VARCHARs at their actual length", {{SQLVARCHAR, 50}, {SQLINT, 4}},
         cat({varchar("ab"), be32(9)}), true, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        sess->conn.pad_varchar = r.pad_varchar ? 1 : 0;
        describe(r.cols, r.packed);
        // One area per column, so that the addresses given to the hosts stay apart and none moves
        // while the items are being built.
        std::vector<std::vector<char>> areas(r.cols.size(), std::vector<char>(64, fill));
        std::vector<sqlvar_struct> items;
        for (size_t i = 0; i < r.cols.size(); ++i)
            items.push_back(host(r.cols[i].type == SQLINT ? CLONGTYPE : CVARCHARTYPE, 60, areas[i].data()));
        EXPECT_EQ(convert(items), r.err);
        if (r.err == 0) {
            EXPECT_EQ(std::string(areas[0].data()), "ab");
            long v = 0;
            std::memcpy(&v, areas[1].data(), sizeof v);
            EXPECT_EQ(v, 9);
        }
    }
    sess->conn.pad_varchar = 0;
}

// When rows vary in size, the limit for a column comes from the entry of the current row and not
// from the buffer, which may go on with other rows.
TEST_F(RowConv, RowsOfVariableSizeUseTheCurrentRowsSize)
{
    // Two rows in the buffer; the second (current) is 6 bytes, shorter than its columns.
    describe({{SQLINT, 4}, {SQLINT, 4}}, cat({be32(1), be32(2), be32(3), be16(0)}));
    c._SQCcl_num = 1;
    // The structure ends in an array of row sizes, so the room for two of them is added to its own
    // size. The vector owns the memory and the cursor merely points to it.
    std::vector<char> info(sizeof(vlm_cl_tupinfo) + 2 * sizeof(int32_t));
    auto *t = reinterpret_cast<vlm_cl_tupinfo *>(info.data());
    // The index of the current row in the sizes. It has to be moved together with _SQCtuple, as is
    // done below, or a row would be measured with the size of another one.
    t->last = 0;
    t->capacity = 2;
    t->sizes[0] = 8;
    t->sizes[1] = 6;
    c._SQCcl_tupleinfo = t;
    long v[2] = {};
    std::vector<sqlvar_struct> items{host(CLONGTYPE, 0, reinterpret_cast<char *>(&v[0])),
                                     host(CLONGTYPE, 0, reinterpret_cast<char *>(&v[1]))};
    EXPECT_EQ(convert(items), 0);
    EXPECT_EQ(v[1], 2);
    // Steps over the 8 bytes of the first row. The second INTEGER would need bytes 4 to 7 of a row
    // of 6, so it is refused, while the first one has already been stored as 3.
    c._SQCtuple += 8;
    t->last = 1;
    EXPECT_EQ(convert(items), -408) << "the second column is not inside its 6-byte row";
    EXPECT_EQ(v[0], 3);
    // The table of sizes lives in a local vector, so the cursor must not keep its address after
    // the test.
    c._SQCcl_tupleinfo = nullptr;
}

// The negotiated entry of a host as the fetch fills it: the host's wire type and length
// (a text length sent without its terminator marked 0x100), asking for the check.
sqlvar_struct entry_for(const sqlvar_struct &h, sqlitcb *s, int32_t len, int16_t flags = 0)
{
    sqlvar_struct r{};
    int16_t word = 0;
    sqli_bind_wiretype(h.sqltype, h.sqldata, &word, 0, h.sqlxid, s);
    r.sqltype = word;
    r.sqllen = len;
    r.sqlflags = flags;
    // In a negotiated entry this field does not describe an indicator; a value other than 0 asks
    // for the host to be checked against the entry. Tests that need an entry without the check set
    // it back to 0.
    r.sqlitype = 1;
    return r;
}

// Opaque binary and BOOLEAN columns into hosts of other types come in the host's type, in
// the room of that type; the INTEGER after each shows where the column ended.
TEST_F(RowConv, OpaqueColumnsComeInTheHostsType)
{
    struct row {
        const char *what;
        int16_t coltype;
        int16_t hosttype;
        int32_t hostlen;
        bytes packed;         // the column in the host's type
        // A host that ends in a NUL is announced without it: a char of 4 as 3 and a varchar of 5
        // as 4, each with the flag 0x100. The match with the host has to allow for that one byte.
        int32_t entry_len;    // what the negotiation announced
        int16_t entry_flags;
        int16_t ind;
        std::function<void(const char *)> check;
    };
    auto int_of = [](int want) {
        return [want](const char *h) {
            int v = 0;
            std::memcpy(&v, h, sizeof v);
            EXPECT_EQ(v, want);
        };
    };
    // The packed bytes take the size of the host's type, not of the column's. A varchar announced
    // as 4 fills five bytes, the length byte and four more, even when the text is a single letter.
    // A decimal host gets the packed form of a DECIMAL(32), although its entry announces the size
    // of dec_t.
    const std::vector<row> rows = {
        {"BOOLEAN into an int", SQLBOOL, CINTTYPE, sizeof(int), be32(1), sizeof(int), 0, 0, int_of(1)},
        {"BOOLEAN NULL into an int", SQLBOOL, CINTTYPE, sizeof(int), be32(INT32_MIN), sizeof(int), 0, -1, nullptr},
        {"BOOLEAN into a short", SQLBOOL, CSHORTTYPE, sizeof(short), be16(0), sizeof(short), 0, 0,
         [](const char *h) {
             short v = 9;
             std::memcpy(&v, h, sizeof v);
             EXPECT_EQ(v, 0);
         }},
        {"BOOLEAN into a char of 4, announced as 3", SQLBOOL, CCHARTYPE, 4, text("t  "), 3, 0x100, 0,
         [](const char *h) { EXPECT_EQ(std::string(h, 4), std::string("t  \0", 4)); }},
        {"BOOLEAN into a fixchar of 3", SQLBOOL, CFIXCHARTYPE, 3, text("f  "), 3, 0, 0,
         [](const char *h) { EXPECT_EQ(std::string(h, 4), std::string("f  ") + fill); }},
        {"BOOLEAN into a varchar of 5, announced as 4", SQLBOOL, CVARCHARTYPE, 5,
         cat({varchar("t"), bytes(3, '\0')}), 4, 0x100, 0, [](const char *h) { EXPECT_STREQ(h, "t"); }},
        {"BOOLEAN into a decimal: a DECIMAL(32)", SQLBOOL, CDECIMALTYPE, sizeof(dec_t),
         packed_decimal("1", (32 << 8) | 0xFF), sizeof(dec_t), 0, 0,
         [](const char *h) {
             dec_t d;
             std::memcpy(&d, h, sizeof d);
             double v = 0;
             dectodbl(&d, &v);
             EXPECT_DOUBLE_EQ(v, 1.0);
         }},
        {"a fixed-size opaque value into an int", SQLUDTFIXED, CINTTYPE, sizeof(int), be32(7), sizeof(int), 0, 0,
         int_of(7)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The INTEGER is put directly behind the bytes that are in the host's type. If the
        // conversion advanced by the column's own size instead, 42 would not come back.
        describe({{r.coltype, 1}, {SQLINT, 4}}, cat({r.packed, be32(42)}));
        alignas(16) char area[64];
        std::memset(area, fill, sizeof area);
        long after = 0;
        int16_t ind = 99;
        std::vector<sqlvar_struct> items{host(r.hosttype, r.hostlen, area, &ind),
                                         host(CLONGTYPE, sizeof after, reinterpret_cast<char *>(&after))};
        std::vector<sqlvar_struct> list{entry_for(items[0], sess->thread, r.entry_len, r.entry_flags),
                                        entry_for(items[1], sess->thread, sizeof after)};
        // Set after describe(), which zeroes the cursor. The flag, the list and its count belong
        // together, with one entry for each host in the order of the hosts.
        c._SQCflags |= SQC_RETTYPE_SENT;
        c._SQCrettype = list.data();
        c._SQCnrettype = static_cast<int16_t>(list.size());
        EXPECT_EQ(convert(items), 0) << ca().sqlcode;
        EXPECT_EQ(ind, r.ind);
        if (r.check)
            r.check(area);
        EXPECT_EQ(after, 42);
        // The list ends with this round of the loop, so the pointer to it is dropped first.
        c._SQCrettype = nullptr;
    }
}

TEST_F(RowConv, OpaqueColumnsInTheHostsTypeThatCannotBeTaken)
{
    int v = 5;
    sqlvar_struct h = host(CINTTYPE, sizeof v, reinterpret_cast<char *>(&v));
    sqlvar_struct r = entry_for(h, sess->thread, sizeof v);
    std::vector<sqlvar_struct> items{h};
    // Negotiated, but the entry does not ask for the check.
    describe({{SQLBOOL, 1}}, be32(1));
    c._SQCflags |= SQC_RETTYPE_SENT;
    c._SQCrettype = &r;
    c._SQCnrettype = 1;
    // The entry exists but does not ask for the check, so the column cannot be taken as data in
    // the host's type. The result is -1820 and the host keeps its 5.
    r.sqlitype = 0;
    EXPECT_EQ(convert(items), -1820);
    EXPECT_EQ(v, 5);
    r.sqlitype = 1;
    // The 4 bytes of an INTEGER reach past the row.
    describe({{SQLBOOL, 1}}, be16(1));
    c._SQCflags |= SQC_RETTYPE_SENT;
    c._SQCrettype = &r;
    c._SQCnrettype = 1;
    // The int host claims four bytes and the row has two. The bounds check applies to the size of
    // the host's type, and nothing is stored when it fails.
    EXPECT_EQ(convert(items), -408);
    EXPECT_EQ(v, 5);
    // Without negotiation (a singleton SELECT keeps no list) the column still comes in the
    // host's type.
    describe({{SQLBOOL, 1}}, be32(1));
    // describe() has cleared the flag and the list again, so no negotiation is on record. The four
    // bytes are then read as an INTEGER because the host is an int.
    EXPECT_EQ(convert(items), 0);
    EXPECT_EQ(v, 1);
    // A collection host waits for the collection forms; the column comes in its own.
    describe({{SQLBOOL, 1}}, cat({bytes{'\0'}, be32(1), bytes{'\1'}}));
    std::vector<sqlvar_struct> coll{host(CCOLLECTIONTYPE, 8, reinterpret_cast<char *>(&v))};
    EXPECT_EQ(convert(coll), -486);
}

// A collection or row column asked for as LVARCHAR comes as the LVARCHAR form of its literal
// text: it is read in that form, not as an image, and the column after it where it ends.
TEST_F(RowConv, CollectionColumnsAskedForAsLvarcharComeAsText)
{
    // One byte that tells a NULL, a length in four bytes, then the text without a terminator. For
    // "SET{1, 2, 3}" the length is 12, so the next column starts 17 bytes on.
    auto udt_text = [](const std::string &t, bool null) {
        return cat({bytes{static_cast<char>(null ? 1 : 0)}, be32(static_cast<int32_t>(t.size())), text(t)});
    };
    struct row {
        const char *what;
        int16_t coltype;
        bytes packed;
        int16_t hosttype;
        int32_t hostlen;
        int16_t ind;
        std::string want;
    };
    // The indicator of the cut case is the length of the whole literal: "MULTISET{1, 1}" has 14
    // characters, and a host of 9 keeps the first 8 and a NUL.
    const std::vector<row> rows = {
        {"SET into an lvarchar host", SQLSET, udt_text("SET{1, 2, 3}", false), CLVARCHARTYPE, 40, 0, "SET{1, 2, 3}"},
        {"ROW into an lvarchar host", SQLROW, udt_text("ROW(7, 'hi')", false), CLVARCHARTYPE, 40, 0, "ROW(7, 'hi')"},
        {"LIST into a char host", SQLLIST, udt_text("LIST{'a'}", false), CCHARTYPE, 10, 0, "LIST{'a'}"},
        {"MULTISET cut by its host", SQLMULTISET, udt_text("MULTISET{1, 1}", false), CLVARCHARTYPE, 9, 14,
         "MULTISET"},
        {"NULL", SQLSET, udt_text("", true), CLVARCHARTYPE, 40, -1, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        describe({{r.coltype, 0}, {SQLINT, 4}}, cat({r.packed, be32(42)}));
        char area[64];
        std::memset(area, fill, sizeof area);
        int16_t ind = 99, ind2 = 99;
        int32_t after = 0;
        std::vector<sqlvar_struct> items{host(r.hosttype, r.hostlen, area, &ind),
                                         host(CINTTYPE, 4, reinterpret_cast<char *>(&after), &ind2)};
        sqlvar_struct asked{};
        // The entry, not the column's type, decides how the bytes are read. The column is still
        // described as a collection, and SQLLVARCHAR here is what makes the conversion expect
        // text.
        asked.sqltype = SQLLVARCHAR;
        asked.sqllen = r.hostlen;
        std::vector<sqlvar_struct> list{asked, entry_for(items[1], sess->thread, 4)};
        c._SQCflags |= SQC_RETTYPE_SENT;
        c._SQCrettype = list.data();
        c._SQCnrettype = static_cast<int16_t>(list.size());
        EXPECT_EQ(convert(items), 0) << ca().sqlcode;
        EXPECT_EQ(ind, r.ind);
        if (r.ind != -1) {
            // Compares as many characters as the literal has, so blanks that fill up the rest of
            // the host do not matter. For a NULL no text is compared.
            EXPECT_EQ(std::string(area, std::strlen(area)).substr(0, r.want.size()), r.want);
        }
        EXPECT_EQ(after, 42);
        c._SQCrettype = nullptr;
    }
    // Negotiated in its own kind, the column is its image: the same text is no image.
    describe({{SQLSET, 0}}, udt_text("SET{1, 2, 3}", false));
    vlm_collection_t v{};
    int16_t ind = 99;
    std::vector<sqlvar_struct> coll{host(CCOLLECTIONTYPE, 0, reinterpret_cast<char *>(&v), &ind)};
    // This entry carries the wire type of the collection host itself, so the same bytes are now
    // read as an image. They fail with -408, and the host value must not have received a type.
    sqlvar_struct own = entry_for(coll[0], sess->thread, 0);
    c._SQCflags |= SQC_RETTYPE_SENT;
    c._SQCrettype = &own;
    c._SQCnrettype = 1;
    EXPECT_EQ(convert(coll), -408);
    EXPECT_EQ(v.cl_svr_typeinfo, nullptr);
    c._SQCrettype = nullptr;
}

// A DATETIME or INTERVAL host's qualifier and length are reconciled before the column's
// packed size is known: a zero one takes the other, two that differ are refused.
TEST_F(RowConv, OpaqueColumnsIntoDatetimeHostsReconcileTheQualifier)
{
    // The two qualifiers stand for year to day and year to second. They differ in the number of
    // digits and so in the packed size, which is why the conversion has to settle on one of them
    // before it can tell where the column ends.
    const int32_t day = TU_DTENCODE(TU_YEAR, TU_DAY), second = TU_DTENCODE(TU_YEAR, TU_SECOND);
    dtime_t want{};
    want.dt_qual = static_cast<int16_t>(day);
    ASSERT_EQ(dtcvasc("2024-01-31", &want), 0);
    bytes packed(static_cast<size_t>(sqli_colpacklen(SQLDATETIME, day)));
    // A DATETIME travels as the packed decimal of its digits, without its qualifier. The reader
    // must therefore get the qualifier from the host.
    stdecimal(&want.dt_dec, packed.data(), static_cast<int32_t>(packed.size()));
    struct row {
        const char *what;
        int16_t qual;
        int32_t len;
        int32_t err;
    } rows[] = {
        {"a zero qualifier takes the host's length", 0, day, 0},
        {"a zero length takes the qualifier", static_cast<int16_t>(day), 0, 0},
        {"the two the same", static_cast<int16_t>(day), day, 0},
        {"two that differ", static_cast<int16_t>(day), second, -1820},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        describe({{SQLBOOL, 1}, {SQLINT, 4}}, cat({packed, be32(42)}));
        dtime_t dt{};
        // The qualifier is read from the host's memory before anything is stored there, so a
        // program that leaves it zero must give it through the length instead.
        dt.dt_qual = r.qual;
        long after = 0;
        std::vector<sqlvar_struct> items{host(CDATETIMETYPE, r.len, reinterpret_cast<char *>(&dt)),
                                         host(CLONGTYPE, sizeof after, reinterpret_cast<char *>(&after))};
        EXPECT_EQ(convert(items), r.err);
        if (r.err != 0) {
            // The refused column ends the conversion, so the INTEGER behind it is not stored.
            EXPECT_EQ(after, 0);
            continue;
        }
        EXPECT_EQ(dt.dt_qual, day);
        char out[32] = {}, wanted[32] = {};
        ASSERT_EQ(dttoasc(&dt, out), 0);
        ASSERT_EQ(dttoasc(&want, wanted), 0);
        EXPECT_STREQ(out, wanted);
        EXPECT_EQ(after, 42);
    }
    // An INTERVAL host likewise.
    intrvl_t iv{};
    // An interval of days with three leading digits. The host below starts with a zero qualifier,
    // so it takes this one from its length, and the conversion must write it into the host.
    iv.in_qual = static_cast<int16_t>(TU_IENCODE(3, TU_DAY, TU_DAY));
    ASSERT_EQ(incvasc("12", &iv), 0);
    bytes ipacked(static_cast<size_t>(sqli_colpacklen(SQLINTERVAL, iv.in_qual)));
    stdecimal(&iv.in_dec, ipacked.data(), static_cast<int32_t>(ipacked.size()));
    describe({{SQLBOOL, 1}}, ipacked);
    intrvl_t got{};
    std::vector<sqlvar_struct> items{host(CINTERVALTYPE, iv.in_qual, reinterpret_cast<char *>(&got))};
    EXPECT_EQ(convert(items), 0);
    EXPECT_EQ(got.in_qual, iv.in_qual);
    char out[32] = {}, wanted[32] = {};
    ASSERT_EQ(intoasc(&got, out), 0);
    ASSERT_EQ(intoasc(&iv, wanted), 0);
    EXPECT_STREQ(out, wanted);
}

// Whether a host still matches its negotiated entry, for the pairings that need the check.
TEST_F(RowConv, RettypeMatch)
{
    // Serves as the data address of every host in the table. The match concerns types, lengths and
    // the check flag, so no case needs storage of its own kind.
    long l = 0;
    struct row {
        const char *what;
        int16_t hosttype;
        int32_t hostlen;
        int16_t coltype;
        bool checked;      // the entry asks for the check (made for the host)
        int32_t entry_len;
        bool match;
    } rows[] = {
        {"checked: the same type and length", CLONGTYPE, 8, SQLBOOL, true, 8, true},
        {"checked: another length", CLONGTYPE, 8, SQLBOOL, true, 4, false},
        {"unchecked: a built-in pairing", CLONGTYPE, 8, SQLINT, false, 8, true},
        {"unchecked: BOOLEAN into a long", CLONGTYPE, 8, SQLBOOL, false, 8, false},
        {"unchecked: a fixed opaque value into a char", CCHARTYPE, 8, SQLUDTFIXED, false, 8, false},
        {"unchecked: a boolean host", CBOOLEANTYPE, 1, SQLBOOL, false, 1, false},
        {"unchecked: text into an lvarchar host", CLVARCHARTYPE, 8, SQLCHAR, false, 8, true},
        {"unchecked: LVARCHAR into an lvarchar host", CLVARCHARTYPE, 8, SQLLVARCHAR, false, 8, true},
        {"unchecked: an opaque value into an lvarchar host", CLVARCHARTYPE, 8, SQLUDTVAR, false, 8, false},
        {"unchecked: a COBOL item", 233, 8, SQLBOOL, false, 8, true},
        {"unchecked: a collection host", CCOLLECTIONTYPE, 8, SQLSET, false, 8, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const sqlvar_struct h = host(r.hosttype, r.hostlen, reinterpret_cast<char *>(&l));
        // The entry is derived from the same host, so the types agree from the start. What the
        // cases vary is the announced length, the check flag and the column's type.
        sqlvar_struct e = entry_for(h, sess->thread, r.entry_len);
        e.sqlitype = r.checked ? 1 : 0;
        EXPECT_EQ(sqli_rettype_match(e, h, r.coltype, false, sess->thread), r.match);
    }
}

TEST_F(RowConv, CutValuesWarnAndClampTheirIndicator)
{
    // A row of variable size can be longer than a 16-bit indicator can tell.
    describe({{SQLCHAR, 40000}}, bytes(40000, 'q'));
    c._SQCcl_num = 1;
    std::vector<char> info(sizeof(vlm_cl_tupinfo));
    auto *t = reinterpret_cast<vlm_cl_tupinfo *>(info.data());
    t->last = 0;
    t->capacity = 0;
    // The real size of the row. The 16-bit size in the cursor cannot hold it, so the conversion
    // has to take it from here to find that the CHAR fits into its row.
    t->sizes[0] = 40000;
    c._SQCcl_tupleinfo = t;
    char area[11];
    int16_t ind = 0;
    std::vector<sqlvar_struct> items{host(CCHARTYPE, sizeof area, area, &ind)};
    EXPECT_EQ(convert(items), 0);
    // The length before the cut is 40000. Stored into 16 bits as it is, it would become -25536,
    // and a negative indicator does not say that the value was cut. It stops at 32767 instead.
    EXPECT_EQ(ind, 32767);
    EXPECT_EQ(std::string(area), std::string(10, 'q'));
    EXPECT_EQ(ca().sqlwarn.sqlwarn0, 'W');
    EXPECT_EQ(ca().sqlwarn.sqlwarn1, 'W');
    EXPECT_TRUE(has_warning("01004"));
    c._SQCcl_tupleinfo = nullptr;
}

TEST_F(RowConv, MissingHostData)
{
    describe({{SQLINT, 4}}, be32(1));
    // A host without an address is an error and not a column to skip. The last line of the test
    // asks for a host with neither an item list nor an sqlda, which gives the same code.
    std::vector<sqlvar_struct> items{host(CLONGTYPE, 0, nullptr)};
    EXPECT_EQ(convert(items), -402);
    _sqclrca(sess->thread);
    EXPECT_EQ(sqli_row_to_host(&c, 1, nullptr, nullptr, 0, sess->thread), -402);
}

TEST_F(RowConv, OutputThroughAnSqlda)
{
    describe({{SQLSMALLINT, 2}, {SQLCHAR, 3}}, cat({be16(4), text("xyz")}));
    short a = 0;
    char b[8];
    sqlvar_struct vars[2] = {host(CSHORTTYPE, 0, reinterpret_cast<char *>(&a)), host(CCHARTYPE, 8, b)};
    sqlda da{};
    da.sqld = 2;
    da.sqlvar = vars;
    _sqclrca(sess->thread);
    // With no item list the hosts and their number come from the sqlda, so the count argument of 0
    // does not mean that there are no hosts.
    EXPECT_EQ(sqli_row_to_host(&c, 0, nullptr, &da, 0, sess->thread), 0);
    EXPECT_EQ(a, 4);
    // Three letters, then blanks up to the seventh byte and a NUL in the eighth.
    EXPECT_EQ(std::string(b), "xyz    ");
}

TEST_F(RowConv, FetchArraysStepToTheNextRowsVariables)
{
    describe({{SQLINT, 4}, {SQLTEXT, 56}, {SQLSMALLINT, 2}}, cat({be32(5), bytes(56, '\0'), be16(6)}));
    long first[2] = {};
    short second[2] = {};
    int16_t ind[2] = {99, 99};
    loc_t locs[2];
    std::vector<sqlvar_struct> items{host(CLONGTYPE, 0, reinterpret_cast<char *>(first), ind),
                                     host(CLOCTYPE, 0, reinterpret_cast<char *>(locs)),
                                     host(CSHORTTYPE, 0, reinterpret_cast<char *>(second))};
    EXPECT_EQ(convert(items, SQLI_ROW_ARRAY), 0) << "the TEXT column is the blob batch's";
    // Overwrites the first column in the buffer in place, which makes the second row differ from
    // the first in that INTEGER. The SMALLINT keeps its 6, so both rows give it the same value.
    stlong(8, buf.data());
    // The flag for the next row makes the conversion step the items before it stores. It must be
    // left out for the first row, or element 0 of each host array would be passed over.
    EXPECT_EQ(convert(items, SQLI_ROW_ARRAY | SQLI_ROW_ARRAY_NEXT), 0);
    EXPECT_EQ(first[0], 5);
    EXPECT_EQ(first[1], 8);
    EXPECT_EQ(second[0], 6);
    EXPECT_EQ(second[1], 6);
    EXPECT_EQ(ind[0], 0);
    EXPECT_EQ(ind[1], 0);
    // The items themselves have been moved, both the data and the indicator address. A caller that
    // starts another batch with the same items has to point them at the first elements again.
    EXPECT_EQ(items[0].sqldata, reinterpret_cast<char *>(&first[1]));
    EXPECT_EQ(items[0].sqlind, &ind[1]);
    EXPECT_EQ(items[1].sqldata, reinterpret_cast<char *>(locs)) << "locators step with the blob batch";
}

// Rows read straight into their hosts (a fetch array's through the batch's plan, single rows
// through the pairing decided for the row or kept from the row before) and rows through the
// general conversion give
// the same host bytes, indicators, results and warnings, row after row: numbers into their
// own hosts (NULLs too), VARCHAR into char hosts that take the value or cut it, hosts with
// an indicator variable, without one under the NULL check, and a row cut short.
TEST_F(RowConv, FetchArrayPlanAgreesWithTheGeneralConversion)
{
    const int32_t dec82 = (8 << 8) | 2;
    const int32_t vc10 = 10;
    struct pairing {
        const char *what;
        column col;
        int16_t hosttype;
        int32_t hostlen;
        // The distance from one row's host variable to the next in the outcome's byte area. For
        // text hosts it equals the host length, for fixed types the size of the C type.
        size_t hostsize;        // one row's host variable
        std::vector<bytes> rows;   // the column's packed value, row after row
        bool ind_var = false;   // an indicator variable in place of the indicator pointer
        int32_t flags = 0;
        // Says whether the plan is expected to have a direct reader for the pairing. A DECIMAL
        // into a host of another precision has none, but the plan still covers its row and must
        // give the same results.
        bool direct = true;     // the plan reads it straight from the row
    };
    const bytes null_int = be32(INT32_MIN);
    enum class way_t { general, by_plan, decided_per_row, kept_from_row_to_row };
    using enum way_t;
    const std::vector<pairing> cases = {
        {"int into int", {SQLINT, 4}, CINTTYPE, 0, sizeof(int), {be32(7), null_int, be32(-9)}},
        {"int into long", {SQLINT, 4}, CLONGTYPE, 0, sizeof(long), {be32(70000), be32(-1)}},
        {"serial into long", {SQLSERIAL, 4}, CLONGTYPE, 0, sizeof(long), {be32(3), be32(4)}},
        {"date into date", {SQLDATE, 4}, CDATETYPE, 0, 4, {be32(45000), null_int}},
        {"smallint into short", {SQLSMALLINT, 2}, CSHORTTYPE, 0, sizeof(short), {be16(5), be16(-32768)}},
        {"decimal into decimal", {SQLDECIMAL, dec82}, CDECIMALTYPE, dec82, sizeof(dec_t),
         {packed_decimal("123.45", dec82), packed_decimal("-0.5", dec82)}},
        {"decimal into a decimal of another length", {SQLDECIMAL, dec82}, CDECIMALTYPE, (10 << 8) | 2,
         sizeof(dec_t), {packed_decimal("1.25", dec82), packed_decimal("2", dec82)}, false, 0, false},
        {"int8 into int8", {SQLINT8, 10}, CINT8TYPE, 0, sizeof(vlm_int8_t),
         {packed_int8(12), packed_int8(0, true)}},
        {"varchar into char", {SQLVARCHAR, vc10}, CCHARTYPE, 11, 11, {varchar("abc"), varchar("0123456789")}},
        {"varchar cut by a short char host", {SQLVARCHAR, vc10}, CCHARTYPE, 4, 4,
         {varchar("abcdef"), varchar("xy")}},
        {"varchar NULL into char", {SQLVARCHAR, vc10}, CCHARTYPE, 6, 6, {varchar(std::string(1, '\0')), varchar("q")}},
        {"int into int through an indicator variable", {SQLINT, 4}, CINTTYPE, 0, sizeof(int),
         {null_int, be32(2)}, true},
        {"NULL into a host without indicator under the NULL check", {SQLINT, 4}, CINTTYPE, 0, sizeof(int),
         {be32(1), null_int}, false, SQLI_ROW_NULLCHECK},
    };
    for (const pairing &p : cases) {
        SCOPED_TRACE(p.what);
        const size_t nrows = p.rows.size();
        // Both paths over copies of the same rows and hosts.
        struct outcome {
            bytes hosts;
            std::vector<int16_t> inds;
            std::vector<int32_t> codes;
            std::vector<std::string> warns;
        };
        // Converts all rows of a pairing in one of the ways and records hosts, indicators, codes
        // and warnings. Each call starts from fresh hosts and a fresh cursor, so two outcomes can
        // be compared field by field.
        auto run = [&](way_t way, bool array) {
            outcome o;
            // Outside a fetch array every row goes into the same host.
            const size_t slots = array ? nrows : 1;
            o.hosts.assign(p.hostsize * slots, fill);
            o.inds.assign(slots, 99);
            std::vector<sqlvar_struct> items{host(p.hosttype, p.hostlen, o.hosts.data(),
                                                  p.ind_var ? nullptr : o.inds.data())};
            // The indicator variable is a short over the same array that the indicator pointer
            // would use. The outcomes therefore have the same layout whichever of the two the case
            // uses.
            if (p.ind_var) {
                items[0].sqlidata = reinterpret_cast<char *>(o.inds.data());
                items[0].sqlitype = CSHORTTYPE;
                items[0].sqlilen = sizeof(short);
            }
            describe({p.col}, p.rows[0]);
            sqli_row_plan plan;
            sqli_row_kept kept{};
            bool through = false;
            // Made before the first row, from the items as they stand then, and used unchanged for
            // all rows. It is made for every way, so the expectation on its reader is checked in
            // each run.
            sqli_row_plan_make(&c, 1, items.data(), p.flags | SQLI_ROW_ARRAY, sess->thread, &plan);
            EXPECT_EQ(plan.n, 1);
            // Kind 0 marks a column that the plan leaves to the general conversion.
            EXPECT_EQ(plan.cols[0].kind != 0, p.direct) << "a pairing read straight from the row";
            for (size_t r = 0; r < nrows; ++r) {
                // The assignment may move the buffer's storage, so both row pointers are taken
                // anew from it.
                buf = p.rows[r];
                c._SQCtbuf = buf.data();
                c._SQCtuple = buf.data();
                // In a fetch array the second and later rows carry the flag that steps the items.
                // Outside one neither flag is set and the items stay where they are.
                const int32_t f = p.flags | (array ? SQLI_ROW_ARRAY | (r > 0 ? SQLI_ROW_ARRAY_NEXT : 0) : 0);
                _sqclrca(sess->thread);
                const int32_t rc =
                    way == by_plan ? sqli_row_to_host_planned(&c, 1, items.data(), f, plan, sess->thread)
                    : way == kept_from_row_to_row
                        ? sqli_row_to_host_kept(&c, 1, items.data(), nullptr, f, &kept, &through, sess->thread)
                        : sqli_row_to_host(&c, 1, items.data(), nullptr, f | (way == general ? SQLI_ROW_GENERAL : 0),
                                           sess->thread);
                if (way == kept_from_row_to_row) {
                    // The pairing has to be there after every row, those with a NULL error
                    // included, because the next row is meant to use it again.
                    EXPECT_EQ(kept.n, 1) << "the pairing is kept";
                    EXPECT_TRUE(through);
                }
                // The return value and the sqlcode are recorded side by side, so a path that
                // returned an error without setting the sqlca would differ from the general one.
                o.codes.push_back(rc);
                o.codes.push_back(ca().sqlcode);
                o.warns.push_back(std::string(1, ca().sqlwarn.sqlwarn0) + ca().sqlwarn.sqlwarn1);
            }
            return o;
        };
        const struct {
            const char *what;
            bool array;
            way_t way;
        } ways[] = {{"fetch array", true, by_plan},
                    {"one row at a time", false, decided_per_row},
                    {"one row at a time, the pairing kept", false, kept_from_row_to_row}};
        for (const auto &w : ways) {
            SCOPED_TRACE(w.what);
            // The comparison run uses the same array setting, since that decides how many host
            // slots there are. Without an array the hosts show the last row alone, while codes and
            // warnings cover each row.
            const outcome general = run(way_t::general, w.array);
            const outcome direct = run(w.way, w.array);
            EXPECT_EQ(direct.hosts, general.hosts);
            EXPECT_EQ(direct.inds, general.inds);
            EXPECT_EQ(direct.codes, general.codes);
            EXPECT_EQ(direct.warns, general.warns);
        }
    }
}

// Whole rows of several columns through a batch's plan that reads every column straight
// from the row, and one row at a time through pairings kept from row to row (the host items
// moved to the next row's variables between rows), VARCHARs sent padded and at their actual
// length: the same host bytes, indicators, results and warnings as the general conversion,
// row after row, NULLs, a text its host cuts and a negative DECIMAL among them, up to a row
// cut short or a VARCHAR longer than its column.
TEST_F(RowConv, FetchArrayPlanOfWholeRowsAgreesWithTheGeneralConversion)
{
    const int32_t dec82 = (8 << 8) | 2;
    // One column of each kind that the plan reads straight. The VARCHAR is second, so at actual
    // length it moves the start of the three columns behind it from row to row.
    const std::vector<column> cols = {{SQLINT, 4}, {SQLVARCHAR, 10}, {SQLDECIMAL, dec82}, {SQLDATE, 4}, {SQLSMALLINT, 2}};
    // A NULL DECIMAL is a packed value of zero bytes throughout, in the full width of the column.
    const bytes null_decimal(static_cast<size_t>(sqli_colpacklen(SQLDECIMAL, dec82)), '\0');
    // A VARCHAR padded to its column, or at its actual length.
    auto name = [](bool actual, const std::string &t) {
        bytes v = varchar(t);
        if (!actual)
            v.resize(11, '\0');
        return v;
    };
    struct batch {
        const char *what;
        bool actual;
        int32_t flags;
        std::vector<bytes> rows;
    };
    std::vector<batch> batches;
    for (const bool actual : {false, true}) {
        const std::vector<bytes> common = {
            cat({be32(7), name(actual, "abc"), packed_decimal("123.45", dec82), be32(36525), be16(3)}),
            cat({be32(INT32_MIN), name(actual, std::string(1, '\0')), null_decimal, be32(INT32_MIN), be16(-32768)}),
            cat({be32(-9), name(actual, "abcdefgh"), packed_decimal("-0.05", dec82), be32(1), be16(-4)}),
            cat({be32(12), name(actual, ""), packed_decimal("-99999.99", dec82), be32(-5), be16(0)}),
        };
        batch whole{actual ? "VARCHARs at their actual length" : "VARCHARs padded", actual, 0, common};
        batches.push_back(whole);
        batch checked = whole;
        checked.what = actual ? "at their actual length, under the NULL check" : "padded, under the NULL check";
        // The second row has a NULL in its SMALLINT, whose host has no indicator. Under the check
        // both paths must report the same error for it and then go on to the same results for the
        // rows after it.
        checked.flags = SQLI_ROW_NULLCHECK;
        batches.push_back(checked);
        batch cut = whole;
        cut.what = actual ? "at their actual length, the last row cut short" : "padded, the last row cut short";
        // Three bytes fewer take away the SMALLINT and the last byte of the DATE. The DATE is then
        // the first column that does not fit, and the three before it must be converted alike on
        // both paths.
        cut.rows.back().resize(cut.rows.back().size() - 3);
        batches.push_back(cut);
    }
    batch too_long{"a VARCHAR longer than its column", true, 0, {}};
    too_long.rows.push_back(cat({be32(1), varchar("x"), packed_decimal("1", dec82), be32(2), be16(3)}));
    // Twelve letters for a column of ten. The row before it is good, so the plan or the kept
    // pairings are already in use when the bad length arrives.
    too_long.rows.push_back(cat({be32(1), varchar("abcdefghijkl"), packed_decimal("1", dec82), be32(2), be16(3)}));
    batches.push_back(too_long);

    for (const batch &b : batches) {
        SCOPED_TRACE(b.what);
        sess->conn.pad_varchar = b.actual ? 1 : 0;
        const size_t nrows = b.rows.size();
        struct outcome {
            std::vector<long> k;
            std::vector<char> names;
            std::vector<dec_t> amounts;
            std::vector<int32_t> days;
            std::vector<short> small;
            std::vector<int16_t> inds;
            std::vector<int32_t> codes;
            std::vector<std::string> warns;
        };
        enum way_t { array_general, array_planned, row_general, row_kept };
        auto run = [&](way_t way) {
            const bool array = way == array_general || way == array_planned;
            outcome o;
            o.k.assign(nrows, 55);
            o.names.assign(6 * nrows, fill);
            // The decimals start zeroed because they are compared with memcmp later; bytes that a
            // conversion leaves alone must be the same in both runs.
            o.amounts.assign(nrows, dec_t{});
            o.days.assign(nrows, 55);
            o.small.assign(nrows, 55);
            // One block of indicators per column, so row r of column i is at i * nrows + r. The
            // fifth block has no host pointing to it.
            o.inds.assign(5 * nrows, 99);
            // The SMALLINT goes without an indicator: under the NULL check its NULL is an error.
            std::vector<sqlvar_struct> items{
                host(CLONGTYPE, 0, reinterpret_cast<char *>(o.k.data()), &o.inds[0]),
                host(CCHARTYPE, 6, o.names.data(), &o.inds[nrows]),
                host(CDECIMALTYPE, dec82, reinterpret_cast<char *>(o.amounts.data()), &o.inds[2 * nrows]),
                host(CDATETYPE, 0, reinterpret_cast<char *>(o.days.data()), &o.inds[3 * nrows]),
                host(CSHORTTYPE, 0, reinterpret_cast<char *>(o.small.data()))};
            describe(cols, b.rows[0]);
            sqli_row_plan plan;
            sqli_row_plan_make(&c, 5, items.data(), b.flags | SQLI_ROW_ARRAY, sess->thread, &plan);
            // Stronger than one reader per column: the plan as a whole must run without the
            // general conversion, otherwise the comparison below would not test the direct path.
            EXPECT_TRUE(plan.direct) << "every column read straight from the row";
            sqli_row_kept kept{};
            bool through = false;
            for (size_t r = 0; r < nrows; ++r) {
                buf = b.rows[r];
                c._SQCtbuf = buf.data();
                c._SQCtuple = buf.data();
                // The rows of a batch differ in length once VARCHARs have their actual size or the
                // last row is cut, so the sizes must follow every new row.
                c._SQCtbsize = static_cast<int32_t>(buf.size());
                c._SQCtsize = static_cast<int16_t>(buf.size());
                // Without an array nothing steps the items, so the loop moves them to the next
                // row's variables by hand. Pairings kept from the row before have to work with the
                // new addresses and must not hold on to the old ones.
                if (!array) {
                    items[0].sqldata = reinterpret_cast<char *>(&o.k[r]);
                    items[1].sqldata = &o.names[6 * r];
                    items[2].sqldata = reinterpret_cast<char *>(&o.amounts[r]);
                    items[3].sqldata = reinterpret_cast<char *>(&o.days[r]);
                    items[4].sqldata = reinterpret_cast<char *>(&o.small[r]);
                    // Four hosts have an indicator; the fifth must stay without one for the NULL
                    // check to fail.
                    for (size_t i = 0; i < 4; ++i)
                        items[i].sqlind = &o.inds[i * nrows + r];
                }
                const int32_t f = b.flags | (array ? SQLI_ROW_ARRAY | (r > 0 ? SQLI_ROW_ARRAY_NEXT : 0) : 0);
                _sqclrca(sess->thread);
                o.codes.push_back(
                    way == array_planned ? sqli_row_to_host_planned(&c, 5, items.data(), f, plan, sess->thread)
                    : way == row_kept
                        ? sqli_row_to_host_kept(&c, 5, items.data(), nullptr, f, &kept, &through, sess->thread)
                        : sqli_row_to_host(&c, 5, items.data(), nullptr, f | SQLI_ROW_GENERAL, sess->thread));
                if (way == row_kept) {
                    EXPECT_EQ(kept.n, 5) << "the pairings are kept";
                    EXPECT_TRUE(kept.direct) << "every one read straight from the row";
                    EXPECT_TRUE(through);
                }
                o.codes.push_back(ca().sqlcode);
                o.warns.push_back(std::string(1, ca().sqlwarn.sqlwarn0) + ca().sqlwarn.sqlwarn1);
            }
            return o;
        };
        const struct {
            const char *what;
            way_t general;
            way_t direct;
        } ways[] = {{"fetch array", array_general, array_planned},
                    {"one row at a time, the pairings kept", row_general, row_kept}};
        for (const auto &w : ways) {
            SCOPED_TRACE(w.what);
            const outcome general = run(w.general);
            const outcome planned = run(w.direct);
            EXPECT_EQ(planned.k, general.k);
            EXPECT_EQ(planned.names, general.names);
            ASSERT_EQ(planned.amounts.size(), general.amounts.size());
            // Compares the structures byte for byte, row by row, so that a difference names the
            // row it is in.
            for (size_t r = 0; r < nrows; ++r)
                EXPECT_EQ(std::memcmp(&planned.amounts[r], &general.amounts[r], sizeof(dec_t)), 0) << "row " << r;
            EXPECT_EQ(planned.days, general.days);
            EXPECT_EQ(planned.small, general.small);
            EXPECT_EQ(planned.inds, general.inds);
            EXPECT_EQ(planned.codes, general.codes);
            EXPECT_EQ(planned.warns, general.warns);
        }
    }
    sess->conn.pad_varchar = 0;
}

// A pairing kept from one row is decided again when what it was decided from changes before
// the next: each change below, made between two rows, gives the second row the host bytes,
// indicator, result and status that a conversion keeping nothing gives it.
TEST_F(RowConv, KeptPairingsAreDecidedAgainWhenTheirColumnOrHostChanges)
{
    sqlvar_struct full_check{};   // a negotiated entry of another type that asks for the full check
    full_check.sqltype = SQLCHAR;
    full_check.sqllen = 4;
    full_check.sqlitype = 1;
    const int32_t dec82 = (8 << 8) | 2;
    struct change {
        const char *what;
        bytes second;   // the second row
        // Changes the column description, the host item or the cursor in place, between the first
        // row and the second.
        std::function<void(sqli_coldesc &, sqlvar_struct &, _vlm_cursor &)> apply;
    };
    // Each entry alters one thing the pairing was decided from: the host's type, its address, the
    // column's type, or the negotiated entry. The second row is packed for the column as it is
    // after the change.
    const std::vector<change> changes = {
        {"the host becomes a long", be32(-77), [](sqli_coldesc &, sqlvar_struct &h, _vlm_cursor &) {
             h.sqltype = CLONGTYPE;
         }},
        {"the host becomes a date", be32(45000), [](sqli_coldesc &, sqlvar_struct &h, _vlm_cursor &) {
             h.sqltype = CDATETYPE;
         }},
        {"the host becomes a char", be32(1234), [](sqli_coldesc &, sqlvar_struct &h, _vlm_cursor &) {
             h.sqltype = CCHARTYPE;
             h.sqllen = 8;
         }},
        {"the host loses its data pointer", be32(5), [](sqli_coldesc &, sqlvar_struct &h, _vlm_cursor &) {
             h.sqldata = nullptr;
         }},
        {"the column becomes a SMALLINT", be16(-5), [](sqli_coldesc &d, sqlvar_struct &, _vlm_cursor &) {
             d.cd_type = SQLSMALLINT;
             d.cd_length = 2;
         }},
        {"the column becomes a DECIMAL", packed_decimal("12.5", dec82),
         [](sqli_coldesc &d, sqlvar_struct &, _vlm_cursor &) {
             d.cd_type = SQLDECIMAL;
             d.cd_length = dec82;
         }},
        {"a negotiated entry asks for the full check", be32(6),
         [&full_check](sqli_coldesc &, sqlvar_struct &, _vlm_cursor &cur) {
             cur._SQCflags |= VLM_SQC_RETTYPE_SENT;
             // The cursor keeps the address of the entry, so the entry is declared outside the
             // lambda and lives as long as the test.
             cur._SQCrettype = &full_check;
             cur._SQCnrettype = 1;
         }},
    };
    struct outcome {
        int32_t rc = 0;
        int32_t sqlcode = 0;
        bytes host;
        int16_t ind = 0;
    };
    for (const change &ch : changes) {
        SCOPED_TRACE(ch.what);
        auto run = [&](bool keep) {
            describe({{SQLINT, 4}}, be32(3));
            // Wide enough for every host the changes produce, the eight bytes of a long or of the
            // char host among them. The item points at its start throughout, unless the change
            // takes the pointer away.
            bytes area(sizeof(dec_t), fill);
            int16_t ind = 99;
            std::vector<sqlvar_struct> items{host(CINTTYPE, 0, area.data(), &ind)};
            sqli_row_kept kept{};
            bool through = false;
            // Both rows go through this one function, so kept carries over from the first call to
            // the second in the run that keeps pairings.
            auto fetch = [&] {
                _sqclrca(sess->thread);
                return keep ? sqli_row_to_host_kept(&c, 1, items.data(), nullptr, 0, &kept, &through, sess->thread)
                            : sqli_row_to_host(&c, 1, items.data(), nullptr, 0, sess->thread);
            };
            EXPECT_EQ(fetch(), 0);
            if (keep) {
                EXPECT_EQ(kept.n, 1);
            }
            // The change comes after the first row has been converted, when the pairing of INTEGER
            // and int is already held. Using that pairing again would give a long four bytes in
            // place of eight.
            ch.apply(fields[0], items[0], c);
            buf = ch.second;
            c._SQCtbuf = buf.data();
            c._SQCtuple = buf.data();
            c._SQCtbsize = c._SQCtsize = static_cast<int16_t>(buf.size());
            // The area and the indicator are reset after the first row, so the outcome shows what
            // the second row wrote and nothing that was left from before.
            std::fill(area.begin(), area.end(), fill);
            ind = 99;
            outcome o;
            o.rc = fetch();
            o.sqlcode = ca().sqlcode;
            o.host = area;
            o.ind = ind;
            return o;
        };
        // Both runs see the same two rows and the same change; the one without a kept pairing sets
        // the expected result, errors included.
        const outcome fresh = run(false);
        const outcome kept = run(true);
        EXPECT_EQ(kept.rc, fresh.rc);
        EXPECT_EQ(kept.sqlcode, fresh.sqlcode);
        EXPECT_EQ(kept.host, fresh.host);
        EXPECT_EQ(kept.ind, fresh.ind);
    }
}

// A row shorter than its planned columns claim is -408 on that path too, with the columns
// before it converted.
TEST_F(RowConv, FetchArrayPlanStopsAtARowCutShort)
{
    describe({{SQLINT, 4}, {SQLINT, 4}}, cat({be32(1), be32(2)}));
    int a[2] = {0, 0};
    int b[2] = {0, 0};
    std::vector<sqlvar_struct> items{host(CINTTYPE, 0, reinterpret_cast<char *>(a)),
                                     host(CINTTYPE, 0, reinterpret_cast<char *>(b))};
    sqli_row_plan plan;
    sqli_row_plan_make(&c, 2, items.data(), SQLI_ROW_ARRAY, sess->thread, &plan);
    ASSERT_EQ(plan.n, 2);
    EXPECT_EQ(sqli_row_to_host_planned(&c, 2, items.data(), SQLI_ROW_ARRAY, plan, sess->thread), 0);
    buf = be32(3);   // the second row holds only its first column
    c._SQCtbuf = buf.data();
    c._SQCtuple = buf.data();
    // The row ends after its first INTEGER, while the plan was made for two. The check against the
    // row's size therefore has to be made for each row and cannot be settled when the plan is
    // made.
    c._SQCtbsize = c._SQCtsize = 4;
    _sqclrca(sess->thread);
    EXPECT_EQ(sqli_row_to_host_planned(&c, 2, items.data(), SQLI_ROW_ARRAY | SQLI_ROW_ARRAY_NEXT, plan,
                                       sess->thread),
              ROW_E_BADROW);
    // The items had stepped to the second elements and the first column was stored before the
    // error. The first row's value in b is untouched.
    EXPECT_EQ(a[1], 3);
    EXPECT_EQ(b[0], 2);
}

// Batches the plan leaves to the general conversion: TEXT or BYTE columns, hosts that
// differ in number from the columns.
TEST_F(RowConv, FetchArrayPlanIsNotMadeForBlobsOrDifferingCounts)
{
    describe({{SQLINT, 4}, {SQLTEXT, 56}}, cat({be32(5), bytes(56, '\0')}));
    long first = 0;
    loc_t loc;
    std::vector<sqlvar_struct> items{host(CLONGTYPE, 0, reinterpret_cast<char *>(&first)),
                                     host(CLOCTYPE, 0, reinterpret_cast<char *>(&loc))};
    sqli_row_plan plan;
    sqli_row_plan_make(&c, 2, items.data(), SQLI_ROW_ARRAY, sess->thread, &plan);
    // A count of 0 says that there is no plan, and the caller has to use the general conversion
    // for the batch.
    EXPECT_EQ(plan.n, 0);
    sqli_row_plan_make(&c, 1, items.data(), SQLI_ROW_ARRAY, sess->thread, &plan);
    EXPECT_EQ(plan.n, 0);
}

TEST(RowConvSizes, HostSizes)
{
    // Text hosts answer with their declared length as it stands, with nothing added for a
    // terminator. Types of a fixed size ignore the length: SQLINT gives the 8 bytes of a long, and
    // the decimal's 0x0802 is a precision and scale, not a size.
    struct row {
        int32_t type;
        int32_t len;
        int32_t size;
    };
    for (const row &r : {row{CCHARTYPE, 10, 10}, row{SQLCHAR, 7, 7}, row{CFIXCHARTYPE, 5, 5},
                         row{CSTRINGTYPE, 9, 9}, row{CVARCHARTYPE, 21, 21}, row{SQLVARCHAR, 20, 20},
                         row{CFILETYPE, 30, 30}, row{CSHORTTYPE, 0, 2}, row{CINTTYPE, 0, 4},
                         row{CLONGTYPE, 0, 8}, row{SQLINT, 0, 8}, row{CDOUBLETYPE, 0, 8},
                         row{CFLOATTYPE, 0, 4}, row{CDATETYPE, 0, 4},
                         row{CDECIMALTYPE, 0x0802, static_cast<int32_t>(sizeof(dec_t))},
                         row{CINT8TYPE, 0, static_cast<int32_t>(sizeof(vlm_int8_t))},
                         row{CLOCTYPE, 0, static_cast<int32_t>(sizeof(loc_t))}})
        EXPECT_EQ(sqli_hostsize(r.type, r.len), r.size) << r.type;
}

// Text from a server of another code set.
class RowConvConverted : public RowConv {
protected:
    void SetUp() override
    {
        RowConv::SetUp();
    }
    // The converter is taken out of the current environment's settings while that environment
    // still exists, then the base class tears down the rest.
    void TearDown() override
    {
        release();
        RowConv::TearDown();
    }
    // The order is target first, then source. The handle is installed as the environment's
    // converter for text from the database, where the row conversion finds it; a handle from an
    // earlier call is released first.
    void convert_from(const char *target, const char *source)
    {
        release();
        ASSERT_EQ(zq_cv_load(&cv, target, source, nullptr, nullptr), 1);
        lvx_env_current()->settings->cv_from_db = cv;
    }
    void release()
    {
        if (cv == nullptr)
            return;
        // The setting is cleared before the handle is destroyed, so the environment does not point
        // to a handle that is gone. The table string hangs on the handle and is therefore
        // destroyed before the handle itself.
        lvx_env_current()->settings->cv_from_db = nullptr;
        zq_destroystring(cv->sb_table);
        zq_cv_unload(cv);
        cv = nullptr;
    }
    zq_cv_handle *cv = nullptr;
};

TEST_F(RowConvConverted, TextTakesTheClientCodeSet)
{
    convert_from("en_us.utf8", "en_us.8859-1");
    struct row {
        const char *what;
        column col;
        bytes packed;
        int16_t host;
        int32_t hostlen;
        std::string want;
        int16_t ind;
    };
    // An accented letter grows from one byte to two, and a cut never splits it. "caf" and that
    // letter need five bytes; a char host of 5 has room for four, so the letter is dropped and a
    // blank fills its place. A varchar host reports a cut in bytes of the column, 3 for the three
    // letters, while a char host reports the converted length, 5.
    const std::vector<row> rows = {
        {"CHAR padded with blanks", {SQLCHAR, 4}, text("caf\xE9"), CCHARTYPE, 8, "caf\xC3\xA9  ", 0},
        {"CHAR cut: indicator the column length", {SQLCHAR, 4}, text("caf\xE9"), CCHARTYPE, 5, "caf ", 4},
        {"CHAR into fixchar", {SQLCHAR, 2}, text("\xE9\xE9"), CFIXCHARTYPE, 5, "\xC3\xA9\xC3\xA9 ", 0},
        {"VARCHAR without padding", {SQLVARCHAR, 6}, cat({varchar("\xE9t\xE9"), bytes(3, 'x')}),
         CVARCHARTYPE, 10, "\xC3\xA9t\xC3\xA9", 0},
        {"VARCHAR cut: indicator the value's length", {SQLVARCHAR, 6},
         cat({varchar("\xE9t\xE9"), bytes(3, 'x')}), CVARCHARTYPE, 3, "\xC3\xA9", 3},
        {"VARCHAR into a varchar host of 1", {SQLVARCHAR, 6}, cat({varchar("ab"), bytes(4, 'x')}),
         CVARCHARTYPE, 1, "", 2},
        {"CHAR into a string host, through a value", {SQLCHAR, 3}, text("\xE9  "), CSTRINGTYPE, 8,
         "\xC3\xA9", 0},
        {"VARCHAR into char: converted, then padded", {SQLVARCHAR, 6},
         cat({varchar("\xE9t\xE9"), bytes(3, 'x')}), CCHARTYPE, 10, "\xC3\xA9t\xC3\xA9    ", 0},
        {"VARCHAR into char, cut", {SQLVARCHAR, 6}, cat({varchar("\xE9t\xE9"), bytes(3, 'x')}), CCHARTYPE,
         4, "\xC3\xA9t", 5},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        describe({r.col}, r.packed);
        char area[32];
        int16_t ind = 0;
        EXPECT_EQ(convert_into(r.host, r.hostlen, area, sizeof area, ind), 0);
        EXPECT_EQ(ind, r.ind);
        // A fixchar host has no terminator, so its whole length is compared and strlen must not be
        // used on it.
        const size_t n = r.host == CFIXCHARTYPE ? static_cast<size_t>(r.hostlen) : std::strlen(area);
        EXPECT_EQ(std::string(area, n), r.want);
    }
}

TEST_F(RowConvConverted, TextThatDoesNotConvertStops)
{
    convert_from("en_us.8859-1", "en_us.utf8");
    // The bytes FF and FE do not occur in UTF-8, so the conversion to the other code set has to
    // fail on the first column.
    describe({{SQLCHAR, 2}, {SQLINT, 4}}, cat({text("\xFF\xFE"), be32(3)}));
    char a[8];
    long b = 0;
    std::vector<sqlvar_struct> items{host(CCHARTYPE, 8, a), host(CLONGTYPE, 0, reinterpret_cast<char *>(&b))};
    const int32_t rc = convert(items);
    EXPECT_TRUE(rc == -23103 || rc == -23113) << rc;
    EXPECT_EQ(ca().sqlcode, rc);
    EXPECT_EQ(b, 0) << "the columns after it are not converted";
}

TEST_F(RowConvConverted, ConvTextCutsAndPads)
{
    convert_from("en_us.utf8", "en_us.8859-1");
    struct row {
        const char *what;
        std::string src;
        int32_t size;
        char pad;
        std::string want;   // the whole target
        // Counts the converted bytes without the padding.
        int32_t written;
        // Counts the bytes of the source that were left over, not bytes of the target.
        int32_t cut;
    };
    // In the last case two letters fill two of three bytes. The next letter needs two and one is
    // left, so a blank goes there, 2 bytes count as written and 2 source bytes as cut. A pad of 0
    // writes a single NUL and leaves the rest of the target alone.
    const std::vector<row> rows = {
        {"fits, padded", "\xE9", 4, ' ', "\xC3\xA9  ", 2, 0},
        {"fits, one NUL for a pad of 0", "a", 3, '\0', std::string("a\0\x5A", 3), 1, 0},
        {"fills exactly", "ab", 2, ' ', "ab", 2, 0},
        {"cut: the bytes left", "ab\xE9\xE9", 3, ' ', "ab ", 2, 2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<char> out(static_cast<size_t>(r.size), fill);
        // Starts at -1, so an expected 0 shows that the function sets the count also when nothing
        // is cut.
        int32_t cut = -1;
        EXPECT_EQ(sqli_conv_text(cv, r.src.data(), static_cast<int32_t>(r.src.size()), out.data(), r.size,
                                 &cut, r.pad, sess->thread),
                  r.written);
        EXPECT_EQ(cut, r.cut);
        EXPECT_EQ(std::string(out.begin(), out.end()), r.want);
    }
    // Without a handle the text is copied under the same rules.
    char out[3];
    int32_t cut = 0;
    // Five bytes into a room of three: three are copied, two are reported as cut, and no byte is
    // kept back for a terminator.
    EXPECT_EQ(sqli_conv_text(nullptr, "abcde", 5, out, 3, &cut, ' ', sess->thread), 3);
    EXPECT_EQ(cut, 2);
}

} // namespace
