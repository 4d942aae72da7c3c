// The bytes of an object file in memory: read in large pieces with the default fgets hook
// and line by line through an installed one, the same bytes either way; the places of the
// section markers' first byte, found once for every category of a file.
#include <cstring>
#include <string>

#include "lc_category.h"
#include "lc_input.h"
#include "lc_support.h"
#include "lc_test_util.h"

namespace {

int fgets_calls = 0;

char *counting_fgets(char *buf, int size, FILE *stream)
{
    ++fgets_calls;
    return zq_ext_fgets(buf, size, stream);
}

// The bytes zq_in::load takes from a file.
std::string loaded(const lc_test::fs::path &path)
{
    FILE *f = zq_fopen(path.string().c_str(), "r");
    EXPECT_NE(f, nullptr);
    zq_in in;
    EXPECT_TRUE(in.load(f));
    zq_fclose(f);
    return std::string(reinterpret_cast<const char *>(in.pos()), in.remaining());
}

class ObjectInput : public ::testing::Test {
protected:
    void SetUp() override { fgets_calls = 0; }
    void TearDown() override { zq_setextfunc(nullptr, ZQ_EXT_FGETS, nullptr); }
    lc_test::temp_dir dir;
};

TEST_F(ObjectInput, DefaultAndHookedReadsGiveTheFileBytes)
{
    std::string large;
    for (int i = 0; large.size() < 200000; ++i) {
        large += "1 1 0 " + std::to_string(i);
        large += i % 64 == 63 ? '\n' : ' ';
        if (i % 997 == 0)
            large += std::string("\0\0\n\r\n", 5);
    }
    const std::string cases[] = {
        "",
        "x",
        "\n",
        std::string("ab\n\0cd\n\0", 8),
        std::string(100000, '\n'),
        "no line end at the end",
        large,
        large + "tail without a line end",
    };
    for (const std::string &text : cases) {
        SCOPED_TRACE(testing::Message() << "a file of " << text.size() << " bytes");
        lc_test::fs::path path = dir.write("object.txt", text);
        fgets_calls = 0;
        EXPECT_EQ(loaded(path), text);
        EXPECT_EQ(fgets_calls, 0);
        zq_setextfunc(nullptr, ZQ_EXT_FGETS, reinterpret_cast<zq_ext_func>(counting_fgets));
        EXPECT_EQ(loaded(path), text);
        EXPECT_GT(fgets_calls, 0);
        zq_setextfunc(nullptr, ZQ_EXT_FGETS, nullptr);
    }
}

TEST_F(ObjectInput, StreamIsLeftAtItsEnd)
{
    lc_test::fs::path path = dir.write("object.txt", "header\nrest of the file\n");
    FILE *f = zq_fopen(path.string().c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[16];
    ASSERT_NE(_zq_ext_fgets(line, sizeof line, f), nullptr);
    zq_in in;
    ASSERT_TRUE(in.load(f));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(in.pos()), in.remaining()),
              "rest of the file\n");
    EXPECT_EQ(_zq_ext_fgetc(f), EOF);
    EXPECT_NE(zq_feof(f), 0);
    zq_fclose(f);
}

// Every '#' at or after each place, as a scan of the bytes from there finds it, for files
// with fewer places than the cursor keeps and with more.
TEST(MarkerPlaces, FoundFromEveryPlace)
{
    for (int hashes : {0, 1, 31, 32, 33, 80}) {
        std::string text;
        for (int i = 0; i < hashes; ++i)
            text += std::string(static_cast<size_t>(i % 7), 'a') + "#";
        text += "end";
        SCOPED_TRACE(testing::Message() << hashes << " places");
        zq_in in;
        const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
        in.view(bytes, text.size());
        for (size_t from = 0; from <= text.size(); ++from) {
            const void *want = memchr(bytes + from, '#', text.size() - from);
            ASSERT_EQ(in.next_hash(bytes + from), want) << "from " << from;
        }
    }
}

// A locale object whose texts hold many '#' bytes before the section markers still gives
// each category its own section.
TEST(MarkerPlaces, MarkersAfterManyOtherHashes)
{
    std::string text = "FILE_TYPE=locale_object\n";
    for (int i = 0; i < 40; ++i)
        text += "# not a marker " + std::to_string(i) + "\n";
    text += "### LC_NUMERIC\nnumeric\n";
    for (int i = 0; i < 40; ++i)
        text += "#\n";
    text += "### LC_TIME\ntime\n";
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    zq_in in;
    in.view(bytes, text.size());
    ASSERT_TRUE(zq_find_marker(in, ZQ_LC_TIME, 128));
    char line[16];
    EXPECT_STREQ(in.gets(line, sizeof line), "time\n");
    in.rewind();
    ASSERT_TRUE(zq_find_marker(in, ZQ_LC_NUMERIC, 128));
    EXPECT_STREQ(in.gets(line, sizeof line), "numeric\n");
    in.rewind();
    EXPECT_FALSE(zq_find_marker(in, ZQ_LC_MESSAGES, 128));
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_TRUE(in.eof());
}

} // namespace
