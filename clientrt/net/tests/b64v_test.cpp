// The connect exchange's base64 variant: the known encodings, the lengths of short last
// groups, characters outside the alphabet, and round trips of every length up to a few groups.
#include "net/b64v.h"

#include <string>
#include <vector>

namespace {

// The result has no padding, so its length alone tells how many bytes the last group held.
std::string encode(const std::vector<unsigned char> &bytes)
{
    std::string out(static_cast<size_t>(b64v_encoded_len(int32_t(bytes.size()))), '?');
    b64v_encode(bytes.data(), out.data(), int32_t(bytes.size()));
    return out;
}

std::vector<unsigned char> decode(const std::string &text)
{
    std::vector<unsigned char> out(static_cast<size_t>(b64v_decoded_len(int32_t(text.size()))));
    b64v_decode(text.data(), out.data(), int32_t(text.size()));
    return out;
}

// Values 62 and 63 are written "." and "_". The byte FF gives 111111 and 110000, that is 63 and
// 48, hence "_w"; FB EF FF gives 62, 62, 63, 63, hence "..__".
TEST(B64v, KnownEncodings)
{
    struct row {
        const char *why;
        std::vector<unsigned char> bytes;
        const char *text;
    } rows[] = {
        {"the session header of a 61-level text request", {0x00, 0x6D, 0x00, 0x00, 0x00, 0x3D},
         "AG0AAAA9"},
        {"the header of a 200-byte text request", {0x00, 0xCE, 0x01, 0x3D, 0x00, 0x00}, "AM4BPQAA"},
        {"one last byte: high six bits, then two bits and four zeros", {0xFF}, "_w"},
        {"two last bytes give three characters", {0xFF, 0xFF}, "__8"},
        {"a full group of the alphabet's last two values", {0xFB, 0xEF, 0xFF}, "..__"},
        {"nothing", {}, ""},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(encode(r.bytes), r.text) << r.why;
        EXPECT_EQ(decode(r.text), r.bytes) << r.why;
    }
}

TEST(B64v, Lengths)
{
    // Whole groups turn 3 bytes into 4 characters, and a rest of one or two bytes adds 2 or 3. So
    // 3001 bytes are 1000 groups and one byte: 4000 + 2 = 4002.
    struct row {
        int32_t bytes, chars;
    } rows[] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 6}, {6, 8}, {7, 10}, {3001, 4002}};
    for (const auto &r : rows) {
        EXPECT_EQ(b64v_encoded_len(r.bytes), r.chars) << r.bytes;
        EXPECT_EQ(b64v_decoded_len(r.chars), r.bytes) << r.chars;
    }
    // A single last character decodes to nothing; two characters to one byte.
    EXPECT_EQ(b64v_decoded_len(1), 0);
    EXPECT_EQ(b64v_decoded_len(5), 3);
    EXPECT_EQ(decode("AG0AA"), (std::vector<unsigned char>{0x00, 0x6D, 0x00}));
    EXPECT_EQ(decode("_w"), std::vector<unsigned char>{0xFF});
}

TEST(B64v, OutsideTheAlphabetIsZero)
{
    // Foreign characters count as value 0, like "A", and keep their place; they are not skipped,
    // and "=" is no exception.
    EXPECT_EQ(decode("+/=A"), decode("AAAA"));
    EXPECT_EQ(decode("\xff" "G0A"), decode("AG0A"));
}

TEST(B64v, RoundTripsWriteExactlyTheirLength)
{
    for (int n = 0; n <= 13; ++n) {
        std::vector<unsigned char> bytes;
        // The cast wraps values past 255, so the bytes start 250, 31, 68.
        for (int i = 0; i < n; ++i)
            bytes.push_back(static_cast<unsigned char>(i * 37 + 250));
        // One extra "#" stands after the room the encoder may use. If it survives, nothing was
        // written just past the computed length; it is removed before decoding, where it would
        // count as a character.
        std::string text(static_cast<size_t>(b64v_encoded_len(n)) + 1, '#');
        b64v_encode(bytes.data(), text.data(), n);
        EXPECT_EQ(text.back(), '#') << n;
        text.pop_back();
        EXPECT_EQ(decode(text), bytes) << n;
    }
}

} // namespace
