// Lists of names (a null section or key) cut to the caller's buffer: nothing is written past
// it, and the list keeps its double terminator inside it.
#include "platform/profile.h"

#include "scratch_dir.h"

#include <cctype>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

struct list_case {
    const char *why;
    const char *file;
    const char *section;   // null: the section names
    uint32_t size;
    uint32_t result;
    std::string list;      // the bytes up to and including the double terminator
};

class ProfileListCut : public ::testing::TestWithParam<list_case> {
protected:
    kit_test::scratch_dir dir{"profile_list"};
};

TEST_P(ProfileListCut, StaysInsideTheBuffer)
{
    const list_case &c = GetParam();
    const std::string path = dir.write("cut.ini", c.file).string();
    char buf[128];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(plat_get_private_profile_string(c.section, nullptr, "", buf, c.size, path.c_str()),
              c.result);
    EXPECT_EQ(std::string(buf, c.list.size()), c.list);
    for (size_t i = c.size; i < sizeof buf; ++i)
        ASSERT_EQ(buf[i], 'x') << "byte " << i << " written past the buffer";
}

const std::string forty_x(40, 'x');

INSTANTIATE_TEST_SUITE_P(
    Lists, ProfileListCut,
    ::testing::Values(
        // The reproducer: the first name fills the buffer up to the list's terminator, and
        // the room left for the second one used to wrap around.
        list_case{"a name that exactly fills the room", "[abcdefgh]\n[xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx]\n",
                  nullptr, 10, 8, std::string("abcdefgh\0\0", 10)},
        list_case{"the same with keys", "[s]\nabcdefgh=1\nxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx=2\n", "s", 10, 8,
                  std::string("abcdefgh\0\0", 10)},
        list_case{"a second name cut to what is left", "[abc]\n[defghij]\n", nullptr, 10, 8,
                  std::string("abc\0defg\0\0", 10)},
        list_case{"one byte short of the second name's terminator", "[abc]\n[defg]\n", nullptr, 9, 7,
                  std::string("abc\0def\0\0", 9)},
        list_case{"everything fits exactly", "[abc]\n[def]\n", nullptr, 9, 8,
                  std::string("abc\0def\0\0", 9)},
        list_case{"a first name longer than the buffer", "[abcdefghij]\n", nullptr, 6, 4,
                  std::string("abcd\0\0", 6)},
        list_case{"a buffer of two bytes", "[abc]\n", nullptr, 2, 0, std::string("\0\0", 2)},
        list_case{"no names at all", "; nothing\n", nullptr, 10, 0, std::string("\0\0", 2)}),
    [](const ::testing::TestParamInfo<list_case> &info) {
        std::string name;
        for (const char *p = info.param.why; *p != '\0'; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

} // namespace
