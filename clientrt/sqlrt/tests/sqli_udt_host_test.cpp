// The variable-length and boolean wire forms into their hosts: NULL, empty and whole
// values into each kind of host, cut text, buffers too small, runtime-grown buffers, and
// forms whose length reaches past their row.
#include "sqlrt/sqli_row_conv.h"

#include "core/tests/rt_fixture.h"
#include "oslib/crt_vector.h"
#include "sqlrt/tests/sqli_table_fixture.h"
#include "sqltypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using sqli_script::table_session;

// A wire form: NULL flag, 4-byte big-endian length, data.
std::string form(bool null, const std::string &data)
{
    // For "abc" this gives 00, then 00 00 00 03, then 61 62 63: a five-byte header and eight bytes
    // in all. The length and the data always agree here, so a test that wants them to disagree
    // edits the string afterwards.
    std::string f(1, null ? '\1' : '\0');
    const auto n = static_cast<uint32_t>(data.size());
    for (int sh = 24; sh >= 0; sh -= 8)
        f.push_back(static_cast<char>((n >> sh) & 0xff));
    return f + data;
}

class UdtHost : public sqli_script::table_runtime {};

const sqli_text_in copy_in{nullptr, nullptr};

// Passes the string's whole size as the room the row has left, so whatever a test cuts from the
// form is really out of reach for the converter. The result is the converter's own code, 0 for
// success.
int32_t convert(const std::string &f, int32_t host, sqlvar_struct &h, int32_t *ind, table_session &sess,
                bool alloc = false)
{
    return sqli_udt_to_host(f.data(), static_cast<int32_t>(f.size()), host, h, alloc, copy_in, ind, sess.thread);
}

TEST_F(UdtHost, NullEmptyAndValuesIntoEachHost)
{
    table_session sess;
    struct row {
        const char *what;
        int32_t host;
        bool null;
        std::string data;
        // Expected indicator: 0 for a value stored whole, -1 for NULL, and the full source length
        // when text was cut, as with the 20 characters that end up as 15.
        int ind;
        std::string want;   // the host's value after
    } rows[] = {
        {"fixed binary", CFIXEDBINARYTYPE, false, std::string("\0\1\2", 3), 0, std::string("\0\1\2", 3)},
        {"fixed binary NULL", CFIXEDBINARYTYPE, true, "", -1, ""},
        {"fixed binary empty", CFIXEDBINARYTYPE, false, "", 0, ""},
        {"lvarchar", CLVARCHARTYPE, false, "hello", 0, "hello"},
        {"lvarchar cut", CLVARCHARTYPE, false, std::string(20, 'z'), 20, std::string(15, 'z')},
        {"lvarchar NULL", CLVARCHARTYPE, true, "", -1, ""},
        {"lvarchar empty", CLVARCHARTYPE, false, "", 0, ""},
        {"SQL lvarchar", vlm_sql::SQLLVARCHAR, false, "abc", 0, "abc"},
        {"var binary", CVARBINARYTYPE, false, std::string("\xff\0x", 3), 0, std::string("\xff\0x", 3)},
        {"var binary NULL", CVARBINARYTYPE, true, "", -1, ""},
        {"var binary empty", CVARBINARYTYPE, false, "", 0, ""},
        {"lvarchar pointer", CLVARCHARPTRTYPE, false, "text", 0, "text"},
        {"lvarchar pointer NULL", CLVARCHARPTRTYPE, true, "", -1, ""},
        {"boolean true", CBOOLEANTYPE, false, "\1", 0, "\1"},
        {"boolean false", CBOOLEANTYPE, false, std::string(1, '\0'), 0, std::string(1, '\0')},
        {"boolean NULL", CBOOLEANTYPE, true, "", -1, "\xff"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        char buf[16];
        // The filler makes untouched bytes visible: a '?' still standing after the call proves the
        // converter did not write there.
        std::memset(buf, '?', sizeof buf);
        char record_data[16];
        vlm_Varlena v{0, 0, static_cast<int32_t>(sizeof record_data), record_data};
        const bool varlena = r.host == CVARBINARYTYPE || r.host == CLVARCHARPTRTYPE;
        sqlvar_struct h{};
        h.sqltype = static_cast<int16_t>(r.host);
        // Var-binary and lvarchar-pointer hosts describe the structure, not its data, so their
        // length is the structure's size. The 16 bytes given to the character hosts leave room for
        // 15 characters and a terminator, which is where the cut row gets its 15.
        h.sqllen = varlena ? static_cast<int32_t>(sizeof v) : r.host == CBOOLEANTYPE ? 1 : 16;
        h.sqldata = varlena ? reinterpret_cast<char *>(&v) : buf;
        // 99 is none of the expected indicators (0, -1, 20), so a conversion that forgets to set
        // it fails the comparison.
        int32_t ind = 99;
        ASSERT_EQ(convert(form(r.null, r.data), r.host, h, &ind, sess), 0) << sess.code();
        EXPECT_EQ(ind, r.ind);
        if (varlena) {
            // An empty value carries VL_NULL just as a NULL does. The indicator is what tells them
            // apart: 0 for empty, -1 for NULL.
            EXPECT_EQ((v.vl_flags & VL_NULL) != 0, r.null || r.data.empty()) << "NULL and empty are marked";
            if (!r.null) {
                EXPECT_EQ(std::string(v.vl_dat, static_cast<size_t>(v.vl_len)), r.want);
                if (r.host == CLVARCHARPTRTYPE) {
                    // The terminator lies one past vl_len and is not counted in it: "text" has
                    // length 4 and its zero at index 4.
                    EXPECT_EQ(v.vl_dat[v.vl_len], '\0');
                }
            }
        } else if (r.host == CLVARCHARTYPE || r.host == vlm_sql::SQLLVARCHAR) {
            EXPECT_EQ(std::string(buf), r.want);
            // "hello" needs six bytes, yet the last of the sixteen must be zero too, so the
            // converter has to clear the rest of the buffer and not just end the text.
            EXPECT_EQ(buf[15], '\0') << "the buffer is cleared";
        } else if (r.host == CBOOLEANTYPE) {
            EXPECT_EQ(buf[0], r.want[0]);
            // A boolean host is one byte wide, and a NULL shows in that byte as 0xff; the
            // neighbour must keep its filler.
            EXPECT_EQ(buf[1], '?');
        } else if (!r.null) {
            EXPECT_EQ(std::string(buf, r.want.size()), r.want);
            // Binary data gets neither terminator nor padding: after the three-byte value, index 3
            // still holds the filler. For the empty value that is index 0.
            EXPECT_EQ(buf[r.want.size()], '?');
        } else {
            EXPECT_EQ(buf[0], '?') << "a NULL writes nothing";
        }
    }
}

TEST_F(UdtHost, BuffersTooSmallAndGrown)
{
    table_session sess;
    int32_t ind = 0;
    // A fixed-binary host shorter than the value.
    char small[2];
    sqlvar_struct h{};
    h.sqltype = CFIXEDBINARYTYPE;
    h.sqllen = 2;
    h.sqldata = small;
    EXPECT_EQ(convert(form(false, "abc"), CFIXEDBINARYTYPE, h, &ind, sess), -1821);
    // A caller's var-binary buffer too small; the runtime's grows.
    char two[2];
    vlm_Varlena v{0, 0, 2, two};
    h.sqltype = CVARBINARYTYPE;
    h.sqllen = sizeof v;
    h.sqldata = reinterpret_cast<char *>(&v);
    EXPECT_EQ(convert(form(false, "abcdef"), CVARBINARYTYPE, h, &ind, sess), -1821);
    // With VL_REALLOC set the structure may start with no buffer and no capacity. The converter
    // allocates one and records its size in vl_olen, which the caller then has to free.
    vlm_Varlena grown{VL_REALLOC, 0, 0, nullptr};
    h.sqldata = reinterpret_cast<char *>(&grown);
    ASSERT_EQ(convert(form(false, "abcdef"), CVARBINARYTYPE, h, &ind, sess), 0);
    EXPECT_EQ(std::string(grown.vl_dat, 6), "abcdef");
    EXPECT_GE(grown.vl_olen, 6);
    crtv_free(grown.vl_dat);
    // An lvarchar host the runtime sizes: grown to the value and its terminator.
    sqlvar_struct lv{};
    lv.sqltype = CLVARCHARTYPE;
    // The last argument turns on allocation, so the host can start with a null pointer and length
    // 0.
    ASSERT_EQ(convert(form(false, std::string(300, 'L')), CLVARCHARTYPE, lv, &ind, sess, true), 0);
    ASSERT_NE(lv.sqldata, nullptr);
    EXPECT_EQ(std::string(lv.sqldata), std::string(300, 'L'));
    // The length excludes the terminator, so the buffer behind it must hold at least 301 bytes.
    EXPECT_EQ(lv.sqllen, 300) << "the host length becomes the text's";
    EXPECT_NE(lv.sqlflags & 0x80, 0) << "the runtime owns the buffer";
    EXPECT_EQ(ind, 0);
    crtv_free(lv.sqldata);
}

TEST_F(UdtHost, AFormReachingPastItsRowIsRefused)
{
    table_session sess;
    char buf[16];
    sqlvar_struct h{};
    h.sqltype = CLVARCHARTYPE;
    h.sqllen = sizeof buf;
    h.sqldata = buf;
    int32_t ind = 0;
    std::string f = form(false, "abcd");
    // Eight bytes remain while the header still announces four data bytes, and just three follow
    // it.
    f.resize(f.size() - 1);   // one data byte short of its length
    EXPECT_EQ(convert(f, CLVARCHARTYPE, h, &ind, sess), -408);
    EXPECT_EQ(convert(std::string("\0\0", 2), CLVARCHARTYPE, h, &ind, sess), -408) << "a header cut short";
    std::string huge = form(false, "");
    // The length bytes become FF 00 00 00. Read as unsigned that is 4278190080, read as a signed
    // 32-bit number it is negative, so the bounds check has to refuse it under either reading.
    huge[1] = '\xff';   // a length of 4 GB
    EXPECT_EQ(convert(huge, CLVARCHARTYPE, h, &ind, sess), -408);
}

} // namespace
