// The readers of the object files' text form, and the byte sequences of character maps.
#include <cstring>
#include <string>

#include "lc_readers.h"
#include "lc_support.h"
#include "lc_test_util.h"

namespace {

// A stream over a text, read through the library's hooks.
class text_stream {
public:
    // The text is copied into text_ because fmemopen reads from the buffer it is given, which
    // therefore has to live as long as the stream.
    explicit text_stream(const std::string &text) : text_(text)
    {
        f_ = fmemopen(text_.data(), text_.size(), "r");
        EXPECT_NE(f_, nullptr);
    }
    ~text_stream() { fclose(f_); }
    operator FILE *() const { return f_; }
    // Reads the stream to its end and returns what the reader under test had left there, which
    // shows exactly where that reader stopped. It uses the text up, so a second call would give
    // nothing.
    std::string rest()
    {
        std::string r;
        for (int c; (c = getc(f_)) != EOF;)
            r += static_cast<char>(c);
        return r;
    }

private:
    std::string text_;
    FILE *f_;
};

TEST(TextReaders, ReadInt)
{
    // A character that ends a number stays in the stream, as the x after -12 does. Numbers out of
    // range are clamped to the nearest limit without an error, and all their digits are still
    // consumed, even 49 of them.
    struct row {
        const char *text;
        int32_t value;
        int32_t err;
        const char *rest;
    } rows[] = {
        {"  -12x", -12, 0, "x"},
        {"+7 ", 7, 0, " "},
        {"\n\t42\n", 42, 0, "\n"},
        {"0", 0, 0, ""},
        {"x12", 0, ZQ_ENOFILE, ""}, // the first character is kept whatever it is
        {"-", 0, ZQ_ENOFILE, ""},
        {"   ", 0, ZQ_ENOFILE, ""},
        {"", 0, ZQ_ENOFILE, ""},
        {"99999999999", INT32_MAX, 0, ""},
        {"-99999999999", INT32_MIN, 0, ""},
        {"1234567890123456789012345678901234567890123456789;", INT32_MAX, 0, ";"},
    };
    for (const row &r : rows) {
        text_stream s(r.text);
        int32_t err = 0;
        EXPECT_EQ(zq_read_int(s, &err), r.value) << r.text;
        EXPECT_EQ(err, r.err) << r.text;
        EXPECT_EQ(s.rest(), r.rest) << r.text;
    }
}

TEST(TextReaders, ReadDouble)
{
    // As with integers, the character after the number is left unread, while a text that gives no
    // number is used up and reported as ZQ_ENOFILE.
    struct row {
        const char *text;
        double value;
        int32_t err;
        const char *rest;
    } rows[] = {
        {" 1.5e3,", 1500.0, 0, ","},
        {"-0.25 ", -0.25, 0, " "},
        {"4.0", 4.0, 0, ""},
        {"e", 0.0, ZQ_ENOFILE, ""},
        {"", 0.0, ZQ_ENOFILE, ""},
    };
    for (const row &r : rows) {
        text_stream s(r.text);
        int32_t err = 0;
        EXPECT_DOUBLE_EQ(zq_read_double(s, &err), r.value) << r.text;
        EXPECT_EQ(err, r.err) << r.text;
        EXPECT_EQ(s.rest(), r.rest) << r.text;
    }
}

TEST(TextReaders, HexFields)
{
    // The count is a number of digits, not bytes. A wrong character is consumed when it ends the
    // field: "1g" leaves nothing, and " 12" loses its blank. The digits read before it still form
    // the returned value, so err has to be checked.
    struct row {
        const char *text;
        int32_t count;
        uint32_t value;
        int32_t err;
        const char *rest;
    } rows[] = {
        {"1aF0zz", 4, 0x1af0, 0, "zz"},
        {"DEADbeef01", 10, 0xdeadbeef, 0, "01"}, // at most 8 digits
        {"ff", 0, 0, 0, "ff"},
        {" 12", 2, 0, ZQ_ENOFILE, "12"},         // no white space skipped
        {"1g", 2, 1, ZQ_ENOFILE, ""},
        {"12", 4, 0x12, ZQ_ENOFILE, ""},         // the file ends inside the field
    };
    for (const row &r : rows) {
        text_stream s(r.text);
        int32_t err = 0;
        EXPECT_EQ(zq_read_hex(s, r.count, &err), r.value) << r.text;
        EXPECT_EQ(err, r.err) << r.text;
        EXPECT_EQ(s.rest(), r.rest) << r.text;
    }

    text_stream words("\n  0000304e 7F");
    int32_t err = 0;
    // This reader skips leading white space and takes eight digits, whereas zq_read_hexbyte below
    // skips nothing and fails on the blank before 7F.
    EXPECT_EQ(zq_read_hex32(words, &err), 0x304eu);
    EXPECT_EQ(zq_read_hexbyte(words, &err), 0u); // the blank is not a digit
    EXPECT_EQ(err, ZQ_ENOFILE);

    text_stream digits("aF9x");
    err = 0;
    EXPECT_EQ(zq_read_hexdigit(digits, &err), 10);
    EXPECT_EQ(zq_read_hexdigit(digits, &err), 15);
    EXPECT_EQ(zq_read_hexdigit(digits, &err), 9);
    EXPECT_EQ(err, 0);
    // A failure gives 0, the same as the digit 0, so err alone tells them apart.
    EXPECT_EQ(zq_read_hexdigit(digits, &err), 0);
    EXPECT_EQ(err, ZQ_ENOFILE);
}

TEST(TextReaders, Tokens)
{
    text_stream s("upper  lower\nx");
    char buf[8];
    // The token ends at white space, which is left in the stream; zq_skip_space then moves over
    // both blanks before the next token.
    EXPECT_EQ(zq_read_token(s, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "upper");
    zq_skip_space(s);
    char small[4];
    EXPECT_EQ(zq_read_token(s, small, sizeof small), 0);
    EXPECT_STREQ(small, "low"); // size - 1 characters; the rest stays
    EXPECT_EQ(s.rest(), "er\nx");

    text_stream empty("");
    EXPECT_EQ(zq_read_token(empty, buf, sizeof buf), ZQ_ENOFILE);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(zq_read_token(empty, nullptr, 4), ZQ_EBADARG);
}

TEST(TextReaders, Strings)
{
    // A string is a decimal length, one blank and two hexadecimal digits for each byte, and white
    // space after it is skipped. So "3 616263" is the three bytes "abc". A length of 0 has no
    // digits after it.
    struct row {
        const char *text;
        const char *value; // null: the read fails
        // The length is kept apart from the value because a string may hold zero bytes, as
        // "\0\xff" does; strlen would give 0 for it.
        size_t len;
        int32_t err;
        const char *rest;
    } rows[] = {
        {"0\n next", "", 0, 0, "next"},
        {"3 616263  \n9", "abc", 3, 0, "9"},
        {" 2 00ff", "\0\xff", 2, 0, ""},
        {"3616263", nullptr, 0, ZQ_ENOFILE, ""},  // no blank after the length
        {"3  616263", nullptr, 0, ZQ_ENOFILE, ""}, // more than one blank
        {"-1 61", nullptr, 0, ZQ_ENOFILE, ""},
        {"x", nullptr, 0, ZQ_ENOFILE, ""},
        {"3 61", nullptr, 0, ZQ_ENOFILE, ""},     // the file ends inside the field
        {"3 6x6263", nullptr, 0, ZQ_ENOFILE, ""}, // not a hexadecimal digit
    };
    for (const row &r : rows) {
        text_stream s(r.text);
        int32_t err = 0;
        char *v = zq_read_string(s, &err);
        EXPECT_EQ(err, r.err) << r.text;
        if (r.value == nullptr) {
            EXPECT_EQ(v, nullptr) << r.text;
            // After a failed read there is no string to compare or release, and the place in the
            // stream is not checked.
            continue;
        }
        ASSERT_NE(v, nullptr) << r.text;
        EXPECT_EQ(memcmp(v, r.value, r.len), 0) << r.text;
        EXPECT_EQ(memcmp(v + r.len, "\0\0\0\0", 4), 0) << r.text; // four zero bytes end it
        EXPECT_EQ(s.rest(), r.rest) << r.text;
        // The caller owns the returned string and gives it back through zq_destroystring.
        zq_destroystring(v);
    }
}

// A global, because the malloc hook receives just a size and has no argument to carry state. It
// keeps the largest request since it was last set to 0.
size_t largest_request;
void *recording_malloc(size_t n)
{
    largest_request = n > largest_request ? n : largest_request;
    return malloc(n);
}

TEST(TextReaders, LengthBeyondTheFileCostsNoHugeBlock)
{
    largest_request = 0;
    ASSERT_EQ(
        zq_setextfunc(nullptr, ZQ_EXT_MALLOC, reinterpret_cast<zq_ext_func>(recording_malloc)), 0);
    // The length claims 2,000,000,000 bytes but three follow. The reader must not reserve memory
    // on the strength of the claim, so the largest request has to stay below 1024 bytes.
    text_stream s("2000000000 616263");
    int32_t err = 0;
    EXPECT_EQ(zq_read_string(s, &err), nullptr);
    EXPECT_EQ(err, ZQ_ENOFILE);
    EXPECT_LT(largest_request, 1024u);

    // A long string that is really there is read whole.
    std::string hex;
    // 1000 times the digits "41" are 2000 characters of text and 1000 bytes of 'A'.
    for (int i = 0; i < 1000; ++i)
        hex += "41";
    text_stream big("1000 " + hex);
    char *v = zq_read_string(big, &err);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v), std::string(1000, 'A'));
    zq_destroystring(v);
    // Puts the default back, since the hook would otherwise stay installed for the tests that
    // follow.
    zq_setextfunc(nullptr, ZQ_EXT_MALLOC, nullptr);
}

zq_bytes seq(std::initializer_list<int> bytes)
{
    zq_bytes b{};
    b.len = static_cast<int32_t>(bytes.size());
    int i = 0;
    for (int v : bytes)
        b.b[i++] = static_cast<unsigned char>(v);
    return b;
}

TEST(ByteSequences, AddWithCarryAndBorrow)
{
    // The offset is added to the sequence as one number with its last byte lowest, and the length
    // never changes. 0x21 + 93 is 0x7E; 30 FF + 1 carries into 31 00; 01 00 - 1 borrows to give 00
    // FF.
    struct row {
        zq_bytes in;
        int32_t offset;
        zq_bytes out;
    } rows[] = {
        {seq({0x30, 0x21}), 93, seq({0x30, 0x7E})},
        {seq({0x30, 0xFF}), 1, seq({0x31, 0x00})},
        {seq({0x00, 0xFF, 0xFF}), 1, seq({0x01, 0x00, 0x00})},
        {seq({0xFF}), 1, seq({0x00})},                 // carry out of the first byte dropped
        {seq({0x01, 0x00}), -1, seq({0x00, 0xFF})},
        {seq({0x00, 0x00}), -1, seq({0xFF, 0xFF})},
        {seq({0x12, 0x34, 0x56, 0x78}), 0x100, seq({0x12, 0x34, 0x57, 0x78})},
        {seq({0xFF, 0xFF, 0xFF, 0xFF}), 2, seq({0x00, 0x00, 0x00, 0x01})},
    };
    for (const row &r : rows) {
        zq_bytes got{};
        zq_bytes_add(&r.in, r.offset, &got);
        EXPECT_EQ(zq_bytes_equal(&got, &r.out), 1) << zq_bytes_value(&r.in) << " + " << r.offset
                                                  << " gave " << zq_bytes_value(&got);
        EXPECT_EQ(got.len, r.in.len);
    }
}

TEST(ByteSequences, ValueAndEquality)
{
    // The first byte is the highest, so 8E A1 has the value 0x8EA1. A leading zero byte leaves the
    // value as it is, which is why equality must compare the length too.
    zq_bytes a = seq({0x8E, 0xA1});
    zq_bytes b = seq({0x8E, 0xA1});
    zq_bytes c = seq({0x00, 0x8E, 0xA1});
    EXPECT_EQ(zq_bytes_value(&a), 0x8EA1u);
    EXPECT_EQ(zq_bytes_value(&c), 0x8EA1u);
    EXPECT_EQ(zq_bytes_equal(&a, &b), 1);
    EXPECT_EQ(zq_bytes_equal(&a, &c), 0); // same value, other length
    zq_bytes none{};
    EXPECT_EQ(zq_bytes_value(&none), 0u);
    // A negative length is treated as an empty sequence.
    none.len = -3;
    EXPECT_EQ(zq_bytes_value(&none), 0u);
    zq_bytes wide = seq({1, 2, 3, 4});
    // The length claims 9 bytes, but the value is still formed from the first four.
    wide.len = 9;
    EXPECT_EQ(zq_bytes_value(&wide), 0x01020304u);
}

} // namespace
