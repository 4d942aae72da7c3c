// The field and value printers on fields made by hand from the wire layouts: type words,
// values of every type code, hex dumps, texts converted between code sets, the version and
// internal-version rules, describes in both layouts, fields split over two records (and over
// a record of the other direction), and allocation failures.
#include "trace_fixture.h"

#include <stdio.h>

#include <cstdlib>

#include "clientrt/core/tests/rt_fixture.h"
#include "decimal.h"
#include "genlib/host_services.h"
#include "oslib/crt_vector.h"
#include "typed_value.h"
#include "vlmcoll.h"
#include "vlmdate.h"
#include "core/lvx_env.h"

using trace_test::trace;

namespace {

// Bytes are appended one at a time rather than through a C string, so a 0 in the list stays in the
// result. The cast turns 0x80 to 0xFF into single bytes.
std::string bin(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}
// High byte first. A negative value is masked to 16 bits by the caller: be16(-2 & 0xFFFF) gives FF
// FE, the SMALLINT -2.
std::string be16(int v) { return bin({(v >> 8) & 0xFF, v & 0xFF}); }
std::string be32(int32_t v) { return trace_test::be32(static_cast<uint32_t>(v)); }

// The printers on the records of a trace (client to server unless said), with their output.
struct printers {
    sqlidump::dump_state st;
    sqlidump::field_pos fp;
    // The stream st.in reads straight from this buffer, as fmemopen makes no copy. It must stay
    // unchanged and alive until the destructor has closed st.in.
    std::string bytes;
    // Set by open_memstream, which may move the buffer as the output grows. buf and len can be
    // relied on just after a flush or close of st.out, hence the fflush before each use.
    char *buf = nullptr;
    size_t len = 0;
    // Length of the output once the first record was read. text() starts here, so whatever reading
    // that record printed stays out of the expected texts, while the headings of later records
    // appear in them.
    size_t mark = 0;

    // Leaves the state as a printer finds it inside a message: the 8-byte head of the trace is
    // read off, the first record is in st.packet and fp stands at its first payload byte. Tests
    // set options and protocol flags on st after this and before the call under test.
    explicit printers(const trace &t)
    {
        bytes = t.bytes;
        st.out = ::open_memstream(&buf, &len);
        st.in = ::fmemopen(bytes.data(), bytes.size(), "rb");
        st.conns[0].in_use = true;
        st.current = &st.conns[0];
        // Without timestamps a record heading met in the middle of a field is fixed text, such as
        // "C->S (10)", and can be compared literally.
        st.timestamps = false;
        char head[8];
        EXPECT_EQ(std::fread(head, 1, 8, st.in), 8u);
        EXPECT_EQ(sqlidump::read_record(st), 0);
        std::fflush(st.out);
        mark = len;
    }
    // The streams are closed before their buffers go, because fclose on st.out still touches buf.
    // The packet is released with free and the conversion buffer with crtv_free, each by its own
    // allocator.
    ~printers()
    {
        std::fclose(st.in);
        std::fclose(st.out);
        std::free(buf);
        std::free(st.packet);
        crtv_free(st.conv.data);
    }
    std::string text()
    {
        std::fflush(st.out);
        // Built from pointer and length, so a NUL byte in the output would not cut the text short.
        return std::string(buf + mark, len - mark);
    }
};

trace one(const std::string &payload) { return trace().data("CS", 0, payload); }

// The low byte of a type word is the type code and the bits above it are flags. 0x0102 is code 2,
// INT, with 0x100 for NOT NULLABLE; 0xE100 | 45 is SQLBOOL with the same bit and three more flag
// words. Code 50 is the last one with a name: 51 gives the error text and -1.
TEST(FieldPrint, TypeWords)
{
    struct row {
        uint16_t word;
        int rc;
        const char *text;
    } rows[] = {
        {0x0102, 0, "T: INT; NOT NULLABLE\n"},
        {0x1800, 0, "T: CHAR; NULLABLE, DISTINCT, NAMED, CONSTRUCTOR\n"},
        {0x0400 | 3, 0, "T: FLOAT; NULLABLE, FLT->DEC\n"},
        {0xE100 | 45, 0, "T: SQLBOOL; NOT NULLABLE, DLVARCHAR, DBOOLEAN, CLIENT COLLECTION\n"},
        {50, 0, "T: SQLSRVSENDRECV; NULLABLE\n"},
        {51, -1, "\nERROR: Invalid Type (51).\n"},
    };
    for (const row &w : rows) {
        printers p(one("x"));
        EXPECT_EQ(sqlidump::print_type(p.st, w.word, "T: "), w.rc) << w.word;
        EXPECT_EQ(p.text(), w.text) << w.word;
    }
    printers p(one("x"));
    // Under this option print_type writes nothing, not even the label it was given.
    p.st.opt.min = true;
    sqlidump::print_type(p.st, 0x0102, "T: ");
    EXPECT_EQ(p.text(), "");
}

// Builds one expected dump line without calling the printer. It takes at most 16 bytes: with more,
// 16 - bytes.size() would wrap round to a huge unsigned count and the padding string could not be
// made.
std::string dump_line(unsigned offset, const std::string &bytes)
{
    char head[16];
    // The # flag adds 0x to nonzero values only, so offset 0 shows as a bare 0 in an 8-column
    // field and offset 16 as 0x10.
    std::snprintf(head, sizeof head, "%#8x: ", offset);
    std::string s = head;
    // The bytes are taken as unsigned char, or those from 0x80 up could be sign-extended and print
    // as ffffff.. instead of two digits.
    for (unsigned char c : bytes) {
        char b[4];
        std::snprintf(b, sizeof b, " %02x", c);
        s += b;
    }
    // A short line is filled up to the width of 16 bytes at three columns each, so that the
    // character column lines up: one byte leaves 45 spaces.
    s += std::string(3 * (16 - bytes.size()), ' ') + "\t";
    for (unsigned char c : bytes)
        s += c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '.';
    return s + "\n";
}
const std::string rule = std::string(80, '=') + "\n";

// The count left in the record shows how far print_hex went. 17 bytes, the pad P and "after" make
// 23 bytes; 5 left means the pad of an odd count was consumed too. A count of 0 still prints the
// heading and both rules, and consumes nothing.
TEST(FieldPrint, HexDumps)
{
    const std::string sixteen = "0123456789abcdef", seventeen = sixteen + "\x01";
    struct row {
        const char *what;
        std::string payload;
        uint32_t count;
        std::string text;
        uint32_t left;
    } rows[] = {
        {"16 bytes", sixteen + "after", 16, rule + "HEX DUMP:\n" + dump_line(0, sixteen) + rule, 5},
        {"17 bytes and the pad", seventeen + "Pafter", 17,
         rule + "HEX DUMP:\n" + dump_line(0, sixteen) + dump_line(0x10, "\x01") + rule, 5},
        {"none", "after", 0, rule + "HEX DUMP:\n" + rule, 5},
    };
    for (const row &w : rows) {
        printers p(one(w.payload));
        sqlidump::print_hex(p.st, p.fp, w.count);
        EXPECT_EQ(p.text(), w.text) << w.what;
        EXPECT_EQ(sqlidump::bytes_left(p.st, p.fp), w.left) << w.what;
    }
    // Split over two records: the line ends with the record, the offsets go on.
    printers p(trace().data("CS", 0, "0123456789").data("CS", 0, "abcdefXYZ!"));
    // Each record holds 10 of the 20 bytes, so the first line is padded as a short one, the
    // heading of the second record follows, and the next line starts at offset 10, printed as 0xa.
    sqlidump::print_hex(p.st, p.fp, 20);
    EXPECT_EQ(p.text(), rule + "HEX DUMP:\n" + dump_line(0, "0123456789") + "\nC->S (10)\t\t\t\n" +
                            dump_line(10, "abcdefXYZ!") + rule);
    // Into a record of the other direction: the field ends there.
    printers q(trace().data("CS", 0, "0123").data("SC", 0, "wxyz"));
    // 8 bytes are asked for and the client's record has 4. The next record is read and its heading
    // printed before its direction is seen to differ, so the heading stands ahead of the error,
    // and the closing rule is missing.
    sqlidump::print_hex(q.st, q.fp, 8);
    EXPECT_EQ(q.st.stop, sqlidump::stop_kind::too_far);
    EXPECT_EQ(q.text(), rule + "HEX DUMP:\n" + dump_line(0, "0123") + "\nS->C (4)\t\t\t\n\nERROR: Read too far.\n");
}

// Values by type code, each as its type word, indicator, precision and data, with the lines
// print_value gives after the indicator and precision lines.
TEST(FieldPrint, ValuesOfEveryKind)
{
    // Holds the packed form of -123.45, made by the decimal library instead of by hand. Four bytes
    // are enough: one for sign and exponent and three for the base-100 digits 1, 23 and 45.
    char neg[4];
    dec_t d{};
    ASSERT_EQ(deccvasc("-123.45", 7, &d), 0);
    stdecimal(&d, neg, 4);
    // A collection with nothing but the null flag and a handle. Handle 7 reappears in the expected
    // text, which shows that the handle is printed even for a NULL set.
    vlm_collection_t null_set{};
    null_set.cl_flags = COLL_ISNULL;
    null_set.cl_handle = 7;
    char image[512];
    stcollection(&null_set, image, 0);
    // The image starts with the big-endian length of what follows it. Each byte goes through
    // unsigned char first, since a negative char would spread its sign over the higher bytes of
    // the result.
    const int32_t image_len = static_cast<int32_t>(static_cast<unsigned char>(image[0]) << 24 |
                                                   static_cast<unsigned char>(image[1]) << 16 |
                                                   static_cast<unsigned char>(image[2]) << 8 |
                                                   static_cast<unsigned char>(image[3]));
    // The length word does not count itself, hence the 4 added here.
    const std::string set_image(image, static_cast<size_t>(4 + image_len));
    double one_half = 1.5;
    float two_quarters = 2.25f;
    // The bit patterns are copied out with memcpy, in the order of the machine running the test.
    // The reversed copies below are big-endian only if that machine is little-endian, which the
    // two FLOAT and two SMALLFLOAT rows rely on.
    std::string native_double(8, '\0'), native_float(4, '\0');
    std::memcpy(native_double.data(), &one_half, 8);
    std::memcpy(native_float.data(), &two_quarters, 4);
    const std::string be_double(native_double.rbegin(), native_double.rend());
    const std::string be_float(native_float.rbegin(), native_float.rend());
    // A BYTE value takes 56 bytes in the tuple. They are stepped over with or without -blob; the
    // option only adds the dump, three full lines and one of 8 bytes.
    const std::string blob(56, '\x11');
    const std::string data = "\t\t\tData.....: ";
    // In the packed decimals the first byte places the point among base-100 digits: C2 01 17 2D
    // has the digits 1, 23, 45 with two before the point, so 123.45, and C1 07 32 has 7 and 50
    // with one before it, so 7.5. A DATETIME is read the same way, its digits 20 26 12 19 giving
    // 20261219.0. Data with a 16-bit length gets a pad P when the length is odd; data with a
    // 32-bit length gets none, as the 3-byte opaque rows show.
    struct row {
        const char *what;
        uint16_t word;
        std::string bytes;
        std::string text;      // after the indicator and precision lines
        // Goes into proto.float_mode before the call: with 0 the floating values are read in this
        // machine's order, with 1 as big-endian.
        int float_mode;
        // Options to switch on for the row, by name. The loop below knows "blob" and "udt";
        // another name would be ignored without a failure.
        std::vector<std::string> flags;
    } rows[] = {
        {"SMALLINT", 1, be16(-2 & 0xFFFF), data + "-2\n", 0, {}},
        {"INT", 2, be32(123456), data + "123456\n", 0, {}},
        {"SERIAL", 6, be32(-7), data + "-7\n", 0, {}},
        {"FLOAT, this machine's order", 3, native_double, data + "1.5\n", 0, {}},
        {"FLOAT, big-endian", 3, be_double, data + "1.5\n", 1, {}},
        {"SMALLFLOAT, this machine's order", 4, native_float, data + "2.25\n", 0, {}},
        {"SMALLFLOAT, big-endian", 4, be_float, data + "2.25\n", 1, {}},
        {"DECIMAL 123.45", 5, be16(4) + bin({0xC2, 0x01, 0x17, 0x2D}), data + "123.45\n", 0, {}},
        {"DECIMAL -123.45", 5, be16(4) + std::string(neg, 4), data + "-123.45\n", 0, {}},
        {"MONEY", 8, be16(3) + bin({0xC1, 0x07, 0x32}) + "P", data + "7.5\n", 0, {}},
        {"DATETIME as its digits", 10, be16(5) + bin({0xC4, 0x14, 0x1A, 0x0C, 0x13}) + "P", data + "20261219.0\n", 0,
         {}},
        {"DECIMAL longer than its packed form", 5, be16(20) + std::string(20, '\x01'),
         data + rule + "HEX DUMP:\n" + dump_line(0, std::string(16, '\x01')) + dump_line(0x10, std::string(4, '\x01')) +
             rule,
         0, {}},
        {"INT8", 17, bin({0xFF, 0xFF, 0, 0, 0, 5, 0, 0, 0, 0}), data + "-5\n", 0, {}},
        {"INT8 NULL", 17, std::string(10, '\0'), data + "\n", 0, {}},
        {"NULL", 9, "", data, 0, {}},
        {"BYTE without -blob", 11, blob, data + "\n", 0, {}},
        {"BYTE with -blob", 11, blob,
         data + "\n" + rule + "HEX DUMP:\n" + dump_line(0, blob.substr(0, 16)) + dump_line(0x10, blob.substr(16, 16)) +
             dump_line(0x20, blob.substr(32, 16)) + dump_line(0x30, blob.substr(48)) + rule,
         0, {"blob"}},
        {"VARCHAR", 13, be16(3) + "abcP", data + "\"abc\" [3]\n", 0, {}},
        {"LVARCHAR", 43, be32(2) + "hi", data + "\n\t\t\tData length: 2\n\"hi\" [2]\n", 0, {}},
        {"BOOLEAN", 45, be32(1) + bin({0x01}), data + "\n\t\t\tData length: 1\n1\n", 0, {}},
        {"opaque without -udt", 40, be32(3) + "abc", data + "\n\t\t\tData length: 3\n\n", 0, {}},
        {"opaque with -udt", 40, be32(3) + "abc",
         data + "\n\t\t\tData length: 3\n\n" + rule + "HEX DUMP:\n" + dump_line(0, "abc") + rule, 0, {"udt"}},
        {"a NULL SET", 19, set_image,
         data + "\n\t\t\tData length: " + std::to_string(static_cast<short>(image_len)) +
             "\n\t\t\tHandle.....: 7\n\t\t\tData length: 0\n\t\t\tFlags......: 4\n\t\t\tType length: 304\n"
             "\t\t\tType id....: 0\n\t\t\tType name..: \"\" [0]\n\t\t\t# of type info rows..: 0\n" +
             rule + "HEX DUMP:\n" + rule,
         0, {}},
        {"a ROW the loader refuses", 22, be32(3) + "xyz",
         data + "\n\t\t\tData length: 3\n" + rule + "HEX DUMP:\n" + dump_line(0, "xyz") + rule, 0, {}},
        {"a type above 50", 60, "abcd", data + "Invalid Type in value: 60\n", 0, {}},
    };
    for (const row &w : rows) {
        // END follows each value as a marker. If a printer consumed a byte too many or too few,
        // the three bytes at its final position would differ.
        printers p(one(w.bytes + "END"));
        p.st.proto.float_mode = w.float_mode;
        for (const std::string &f : w.flags) {
            if (f == "blob")
                p.st.opt.blob = true;
            if (f == "udt")
                p.st.opt.udt = true;
        }
        // Indicator 0 and precision 0x12 are the same for each row, so the two lines they print
        // are added once in the comparison instead of in the table.
        sqlidump::print_value(p.st, p.fp, w.word, 0, 0x12);
        EXPECT_EQ(p.text(), "\t\t\tIndicator: NOT NULL\n\t\t\tPrecision: 0x12\n" + w.text) << w.what;
        // The value is stepped over: what follows it is next (a type above 50 stays put).
        if (w.word <= 50) {
            EXPECT_EQ(std::string(reinterpret_cast<char *>(p.st.packet) + p.fp.at, 3), "END") << w.what;
        }
    }
    // A DECIMAL whose bytes go on in the next record: the value whole.
    printers split(trace().data("CS", 0, be16(4) + bin({0xC2, 0x01})).data("CS", 0, bin({0x17, 0x2D}) + "END"));
    // The "Data.....: " label is out before the value's bytes are read, so the heading of the
    // second record lands between the label and 123.45. Its size 5 is the two remaining bytes plus
    // END.
    sqlidump::print_value(split.st, split.fp, 5, 0, 0);
    EXPECT_EQ(split.text(), "\t\t\tIndicator: NOT NULL\n\t\t\tPrecision: 0x0\n\t\t\tData.....: \nC->S (5)\t\t\t\n123.45\n");
    // The second record has replaced the first in st.packet, and fp.at counts from its start: 2
    // here.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(split.st.packet) + split.fp.at, 3), "END");
    // A NULL reads nothing.
    printers p(one("abcd"));
    // A negative indicator ends the value after the precision line. No data label is printed, and
    // the position stays at 0.
    sqlidump::print_value(p.st, p.fp, 2, -1, 0);
    EXPECT_EQ(p.text(), "\t\t\tIndicator: NULL\n\t\t\tPrecision: 0x0\n");
    EXPECT_EQ(p.fp.at, 0u);
}


// A SET value with its type description: the value's rows, then its data.
TEST(FieldPrint, CollectionWithItsTypeDescription)
{
    // The rows stand at the end of the structure, so the allocation is the part before them plus
    // two rows. clt_numrows has to agree with that number. calloc zeroes the rest, which the
    // expected text shows as 0 and as empty names.
    const size_t size = offsetof(vlm_cltypeinfo_struct, clt_rows) + 2 * sizeof(vlm_typerow_struct);
    auto *ti = static_cast<vlm_cltypeinfo_struct *>(std::calloc(1, size));
    ti->clt_typeid = 2000;
    ti->clt_namelen = 3;
    // The name is copied without a NUL; clt_namelen says how long it is.
    std::memcpy(ti->clt_typename, "set", 3);
    ti->clt_numrows = 2;
    // Row 0 is the SET itself at level 0. Row 1 is its element at level 1: 2 | 0x100 is an INT
    // that is not nullable, 4 bytes long and named "e".
    ti->clt_rows[0].type = 19;
    ti->clt_rows[1].seqno = 1;
    ti->clt_rows[1].level_no = 1;
    ti->clt_rows[1].type = 2 | 0x100;
    ti->clt_rows[1].length = 4;
    ti->clt_rows[1].fieldnmlen = 1;
    ti->clt_rows[1].fieldname[0] = 'e';
    // Two big-endian integers, 1 and 2, as the 8 bytes of element data that the closing hex dump
    // must show.
    char data[8] = {0, 0, 0, 1, 0, 0, 0, 2};
    vlm_collection_t set{};
    ASSERT_EQ(vlm_coll_init(&set, ti, 0, data, 8), 0);
    char image[512];
    stcollection(&set, image, 0);
    // The image is 4 + 26 + 2 * 84 + 12 + 8 = 218 bytes, with 84 for each type row and 8 for the
    // data. Without its own length word that leaves 214, the first data length in the expected
    // text.
    const std::string bytes(image, 4 + 26 + 2 * 84 + 12 + 8);
    printers p(one(be32(static_cast<int32_t>(bytes.size()) - 4) + bytes.substr(4) + "END"));
    sqlidump::print_value(p.st, p.fp, 19, 0, 0);
    // Expected text of one type row. The length is written with to_string both as decimal and
    // after 0x, so this helper is right for lengths up to 9 only.
    auto row = [](int n, int seq, int level, const char *name, int namelen, const char *type, int len) {
        return "\t\t\t    Type info " + std::to_string(n) + ")\n\t\t\t\tSequence #.: " + std::to_string(seq) +
               "\n\t\t\t\tLevel #....: " + std::to_string(level) + "\n\t\t\t\tParent #...: 0\n" +
               "\t\t\t\tField name.: \"" + name + "\" [" + std::to_string(namelen) + "]\n" +
               "\t\t\t\tField #....: 0\n\t\t\t\tType #....: " + type + "\n\n\t\t\t\tLength #...: " +
               std::to_string(len) + " (0x" + std::to_string(len) + ")\n\t\t\t\tExtend ID..: 0\n" +
               "\t\t\t\tFlags......: 0\n\t\t\t\tXType name.: \"\" [0]\n\t\t\t\tXType owner: \"\" [0]\n" +
               "\t\t\t\talignment..: 0\n\t\t\t\tsource type: 0\n";
    };
    // The type length printed here is not the size on the wire. It is 304 for the NULL set without
    // rows and 1132 with two, so 414 a row, while the image spends 84 bytes on a row.
    const std::string want =
        "\t\t\tIndicator: NOT NULL\n\t\t\tPrecision: 0x0\n\t\t\tData.....: \n\t\t\tData length: 214\n"
        "\t\t\tHandle.....: 0\n\t\t\tData length: 8\n\t\t\tFlags......: 0\n\t\t\tType length: 1132\n"
        "\t\t\tType id....: 2000\n\t\t\tType name..: \"set\" [3]\n\t\t\t# of type info rows..: 2\n" +
        row(0, 0, 0, "", 0, "SQLSET; NULLABLE", 0) + row(1, 1, 1, "e", 1, "INT; NOT NULLABLE", 4) + rule +
        "HEX DUMP:\n" + dump_line(0, std::string(data, 8)) + rule;
    EXPECT_EQ(p.text(), want);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(p.st.packet) + p.fp.at, 3), "END");
    std::free(ti);
}

TEST(FieldPrint, DatesUnderTwoLayouts)
{
    // Month, day, year is the order rmdyjul takes. The day number it returns is what a DATE value
    // carries in its 4 bytes.
    int16_t mdy[3] = {12, 19, 2026};
    int32_t day = 0;
    ASSERT_EQ(rmdyjul(mdy, &day), 0);
    struct row {
        const char *dbdate;
        const char *text;
    } rows[] = {{"MDY4/", "12/19/2026"}, {"Y4MD-", "2026-12-19"}};
    for (const row &w : rows) {
        kit_test::env_guard env;
        env.set("DBDATE", w.dbdate);
        // The layout is worked out once a context; this one is worked out again.
        lvx_env_current()->settings->date_format_set = 0;
        printers p(one(be32(day)));
        sqlidump::print_value(p.st, p.fp, 7, 0, 0);
        EXPECT_NE(p.text().find(std::string("Data.....: ") + w.text + "\n"), std::string::npos) << w.dbdate;
    }
}

TEST(FieldPrint, ValueListsAndExtendedTypes)
{
    // Two values: an INT, then (extended type data on) a SQLSENDRECV named " ROW (a int)".
    const std::string name = " ROW (a int)";
    // Both values start with a type word and end with indicator, precision and data. Type 44 has
    // two more parts after its type word, a zero 16-bit field and the name with its length 12; the
    // INT has neither although extended type data is on.
    const std::string payload = be16(2) + be16(0) + be16(0) + be32(42) + be16(44) + be16(0) + be16(12) + name +
                                be16(0) + be16(0) + be32(3) + "xyz" + "END";
    printers p(one(payload));
    p.st.proto.caps = 0x4;
    // The count of values is given by the caller, and the values are numbered from 0.
    sqlidump::print_values(p.st, p.fp, 2);
    EXPECT_EQ(p.text(), "\t\t\t0) Type.....: INT; NULLABLE\n\t\t\tIndicator: NOT NULL\n\t\t\tPrecision: 0x0\n"
                        "\t\t\tData.....: 42\n\n"
                        "\t\t\t1) Type.....: SQLSENDRECV; NULLABLE\n"
                        "\t\t\tExtended Type Name:  \" ROW (a int)\" [12]\n"
                        "\t\t\tIndicator: NOT NULL\n\t\t\tPrecision: 0x0\n\t\t\tData.....: \n"
                        "\t\t\tData length: 3\n" +
                            rule + "HEX DUMP:\n" + dump_line(0, "xyz") + rule + "\n");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(p.st.packet) + p.fp.at, 3), "END");
}

// The version text sets capabilities only while no internal version is known: with 310 already
// set, 7.31 leaves 0x10 as it was. A longer version can match a finer row, as 9.0304 gives 0x29C
// where IV9.03.FC2 gives 0x1D.
TEST(FieldPrint, VersionsAndInternalVersions)
{
    struct row {
        const char *what;
        int32_t internal;
        const char *text;
        // Starting from nonzero bits shows what happens to old ones: 6.10 turns 0xF0 into 0x1,
        // while 5.00, which matches nothing, leaves 0x8 alone.
        uint32_t caps_before, caps_after;
    } rows[] = {
        {"7.31 without an internal version", 0, "7.31.UC1", 0x10, 0x153},
        {"7.31 with one", 310, "7.31.UC1", 0x10, 0x10},
        {"6.10 replaces the bits", 0, "6.10.UC1", 0xF0, 0x1},
        {"a prefix of two letters", 0, "IV9.03.FC2", 0, 0x1D},
        {"9.0304", 0, "9.0304", 0, 0x29C},
        {"5.00 matches no row", 0, "5.00", 0x8, 0x8},
        {"7.z and above match no 7.x row", 0, "7.zz", 0, 0x1},
    };
    for (const row &w : rows) {
        const std::string t = w.text;
        // Sent as a 16-bit length, the text and a pad if the length is odd. The texts in the table
        // all have even lengths; the pad expression keeps the payload well formed if an odd one is
        // added.
        printers p(one(be16(static_cast<int>(t.size())) + t + (t.size() % 2 ? "P" : "") + "END"));
        p.st.proto.internal_version = w.internal;
        p.st.proto.caps = w.caps_before;
        sqlidump::set_version_flags(p.st, p.fp);
        EXPECT_EQ(p.st.proto.caps, w.caps_after) << w.what;
        EXPECT_EQ(p.text(), "\t\t\"" + t + "\" [" + std::to_string(t.size()) + "]\n") << w.what;
        EXPECT_EQ(std::string(reinterpret_cast<char *>(p.st.packet) + p.fp.at, 3), "END") << w.what;
    }
    // The capabilities grow with the internal version: 300 gives 0x3C, 304 adds bits to make
    // 0x2BC, and 311 makes 0xFEBC. At 512 the capabilities are those of 311 but the float mode is
    // back to 0.
    struct iv {
        int32_t version;
        uint32_t caps;
        int float_mode;
    } ivs[] = {{299, 0, 0}, {300, 0x3C, 1}, {304, 0x2BC, 1}, {311, 0xFEBC, 1}, {512, 0xFEBC, 0}};
    for (const iv &v : ivs) {
        // A bare state without streams or packet is enough, as set_internal_flags is tested on its
        // protocol fields alone. The starting 0x123 must be gone afterwards: for 299 the result is
        // 0, so old bits are replaced and not added to.
        sqlidump::dump_state st;
        st.proto.caps = 0x123;
        st.proto.internal_version = v.version;
        sqlidump::set_internal_flags(st);
        EXPECT_EQ(st.proto.caps, v.caps) << v.version;
        EXPECT_EQ(st.proto.float_mode, v.float_mode) << v.version;
    }
}

// The text and END are separate literals on purpose of parsing: in one literal the E would be read
// as a further hex digit of \xe9.
TEST(FieldPrint, TextsAndDatabaseLists)
{
    // A CP1252 text of 4 bytes becomes 5 in UTF-8: shown with 5, stepped over by 4.
    printers p(one(std::string("caf\xe9") + "END"));
    sqlidump::print_string(p.st, p.fp, 4, "\t\tText:", true);
    EXPECT_EQ(p.text(), "\t\tText: \"caf\xc3\xa9\" [5]\n");
    EXPECT_EQ(p.fp.at, 4u);
    // Without conversion, the bytes as they are.
    printers raw(one(std::string("caf\xe9")));
    raw.st.opt.csc = false;
    sqlidump::print_chars(raw.st, raw.fp, 4);
    EXPECT_EQ(raw.text(), "\"caf\xe9\" [4]\n");
    // -isprint: the control byte as a dot, the converted letter whole.
    printers ip(one(std::string("ab\x01\xe9")));
    // Under this option the length in brackets is left out as well. The dot is decided on the
    // converted text, or the two bytes of the letter would have become dots.
    ip.st.opt.isprint = true;
    sqlidump::print_chars(ip.st, ip.fp, 4);
    EXPECT_EQ(ip.text(), "\"ab.\xc3\xa9\"\n");
    // A text of 5000 bytes over two records, shown whole.
    const std::string big(5000, 'q');
    printers b(trace().data("CS", 0, big.substr(0, 3000)).data("CS", 0, big.substr(3000) + "END"));
    b.st.opt.csc = false;
    // The second record holds the other 2000 bytes and END, so its heading says 2003. The heading
    // comes before the opening quote: the text is gathered whole before any of it is printed.
    sqlidump::print_chars(b.st, b.fp, 5000);
    EXPECT_EQ(b.text(), "\nC->S (2003)\t\t\t\n\"" + big + "\" [5000]\n");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b.st.packet) + b.fp.at, 3), "END");
    // The database list: two names, the second after a record change, then its end.
    printers d(trace().data("CS", 0, be16(3) + "abcP").data("CS", 0, be16(2) + "xy" + be16(0)));
    d.st.opt.csc = false;
    // Reads a length and a name until a length of 0. "abc" carries a pad and "xy" does not need
    // one. The second record is 2 + 2 + 2 = 6 bytes, and its heading appears when the next length
    // is read.
    sqlidump::print_dblist(d.st, d.fp);
    EXPECT_EQ(d.text(), "\t\t\"abc\" [3]\n\nC->S (6)\t\t\t\n\t\t\"xy\" [2]\n");
    // A length of 0xFFFF ends the run with status 1.
    printers e(one(be16(0xFFFF)));
    // 0xFFFF is refused before any name is read, so the error is the only output.
    sqlidump::print_dblist(e.st, e.fp);
    EXPECT_EQ(e.text(), "\nERROR: in SQ_DBLIST.\n");
    EXPECT_EQ(e.st.status, 1);
}

// The explicit length 8 keeps the NULs, which would otherwise end the string after "id". Names are
// found by byte index: "id" at 0 and "name" at 3.
const std::string table = std::string("id\0name\0", 8);

TEST(FieldPrint, DescribesInBothLayouts)
{
    // In the plain layout a field is four 16-bit words: name index, offset in the tuple, type and
    // length. The second field starts at offset 4, just after the 4-byte INT. Fields are numbered
    // from 1 here and from 0 in the extended layout.
    const std::string plain = be16(0) + be16(0) + be16(0x0102) + be16(4) + be16(3) + be16(4) + be16(0) + be16(20);
    printers p(one(plain + table + "END"));
    p.st.opt.csc = false;
    EXPECT_EQ(sqlidump::print_describe(p.st, p.fp, 2, static_cast<int32_t>(table.size())), 0);
    EXPECT_EQ(p.text(), "\t\t1) Field 'id'\n\t\t\tIndex into string table.: 0\n\t\t\tStarting offset in tuple: 0\n"
                        "\t\t\tType....................: INT; NOT NULLABLE\n"
                        "\n\t\t\tLength..................: 4 (0x4)\n\n"
                        "\t\t2) Field 'name'\n\t\t\tIndex into string table.: 3\n\t\t\tStarting offset in tuple: 4\n"
                        "\t\t\tType....................: CHAR; NULLABLE\n"
                        "\n\t\t\tLength..................: 20 (0x14)\n");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(p.st.packet) + p.fp.at, 3), "END");

    // The extended layout, in order: name index, 32-bit offset, type, extended id, owner and type
    // name each with a length and a pad if odd, by-reference flag, alignment, source type and a
    // 32-bit length.
    const std::string ext = be16(0) + be32(0) + be16(40) + be32(5) + be16(3) + "ownP" + be16(4) + "type" + be16(1) +
                            be16(8) + be32(0) + be32(100);
    printers x(one(ext + std::string("col\0", 4) + "END"));
    x.st.opt.csc = false;
    // Bit 0x4, extended type data, is what makes print_describe expect the extended layout.
    x.st.proto.caps = 0x4;
    EXPECT_EQ(sqlidump::print_describe(x.st, x.fp, 1, 4), 0);
    EXPECT_EQ(x.text(), "\t\t0) Field 'col'\n\t\t\tIndex into string table: 0\n\t\t\tStarting offset in tuple: 0\n"
                        "\t\t\tType....................: SQLUDTVAR; NULLABLE\n"
                        "\n\t\t\tExtended ID: 5\n\t\t\tOwner Name Length: 3\n\t\t\tOwner Name: own\n"
                        "\t\t\tExtended Type Name Length: 4\n\t\t\tExtended Type Name: type\n"
                        "\t\t\tPass By Reference Flag: 1\n\t\t\tAlignment: 8\n"
                        "\t\t\tSource Type for Distinct Type: 0\n\t\t\tLength : 100 (0x64)\n");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(x.st.packet) + x.fp.at, 3), "END");

    // A table with fewer names than fields, without its final NUL: empty and cut names.
    printers s(one(plain + std::string("idx", 3)));
    s.st.opt.csc = false;
    // The second field's index 3 equals the size of the table, so its name is empty. The first
    // name has no NUL and must end at the table's 3 bytes.
    EXPECT_EQ(sqlidump::print_describe(s.st, s.fp, 2, 3), 0);
    EXPECT_NE(s.text().find("1) Field 'idx'"), std::string::npos);
    EXPECT_NE(s.text().find("2) Field ''"), std::string::npos);
}

// Every allocation of print_describe and of a long print_string fails in turn: the describe
// prints nothing and frees all; the text is cut to 4096; nothing leaks.
TEST(FieldPrint, AllocationFailures)
{
    rt_test::install_counting_allocator();
    const std::string ext = be16(0) + be32(0) + be16(40) + be32(5) + be16(3) + "ownP" + be16(4) + "type" + be16(1) +
                            be16(8) + be32(0) + be32(100);
    // Taken before the first printers object exists, so the comparison at the end covers the
    // fixtures' own buffers along with those of the printers.
    const long live = rt_test::live.load();
    const kit_test::fault_kind allocation = rt_test::allocation_fault();
    kit_test::sweep(allocation, [&](kit_test::fault_shot &shot) {
        printers x(one(ext + std::string("col\0", 4) + "END"));
        x.st.opt.csc = false;
        x.st.proto.caps = 0x4;
        bool failed = false;
        // Only the call inside the lambda is exposed to the failure; the fixture is built before
        // it. failed tells whether the failure really struck in this round, and the checks below
        // depend on it.
        const int rc = rt_test::with_failing_allocation(
            shot, &failed, [&] { return sqlidump::print_describe(x.st, x.fp, 1, 4); });
        EXPECT_EQ(rc, failed ? -1 : 0);
        if (failed) {
            // Empty output on failure means the describe must get its memory before it prints its
            // first line.
            EXPECT_EQ(x.text(), "");
        } else {
            EXPECT_NE(x.text().find("Field 'col'"), std::string::npos);
        }
    });
    const std::string big(5000, 'q');
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        printers b(one(big + "END"));
        b.st.opt.csc = false;
        bool failed = false;
        rt_test::with_failing_allocation(shot, &failed, [&] {
            sqlidump::print_string(b.st, b.fp, 5000, "T:", true);
            return 0;
        });
        if (failed) {
            // The bracketed count is the 4096 bytes shown, not the 5000 asked for. The position
            // still moves by 5000, as the END check below requires in both cases.
            EXPECT_EQ(b.text(), "T: \"" + big.substr(0, 4096) + "\" [4096]\n");
        }
        EXPECT_EQ(std::string(reinterpret_cast<char *>(b.st.packet) + b.fp.at, 3), "END");
    });
    EXPECT_EQ(rt_test::live.load(), live);
}

} // namespace
