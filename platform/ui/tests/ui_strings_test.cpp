// String tables: the program's own (escapes, an empty text, cutting to the caller's buffer, a
// missing number), a resource library found by name with its templates, and one missing.
#include "ui_fixture.h"

#include <gtest/gtest.h>

namespace {

std::string load(plat_ui_module *m, uint32_t number, int32_t size = 256)
{
    std::vector<char> buf(static_cast<size_t>(size) + 1, 'X');
    const int32_t n = plat_ui_load_string(m, number, buf.data(), size);
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(buf.data()));
    return buf.data();
}

TEST(UiStrings, TheProgramsOwnTable)
{
    EXPECT_EQ(load(nullptr, 9001), "The server's name.\tSee also: hosts.");
    EXPECT_EQ(load(nullptr, 9002), "Two\nlines and a backslash \\");
    EXPECT_EQ(load(nullptr, 9003), "");
    // Cut to the caller's buffer, the terminator included.
    EXPECT_EQ(load(nullptr, 9001, 8), "The ser");
    EXPECT_EQ(load(nullptr, 9001, 1), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(nullptr, 9999), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ui: no string 9999"), std::string::npos);
    char b[4] = "abc";
    EXPECT_EQ(plat_ui_load_string(nullptr, 9001, b, 0), 0);
    EXPECT_STREQ(b, "abc");
}

TEST(UiStrings, AResourceLibraryByName)
{
    plat_ui_module *m = plat_ui_load_resources("ui_test_resources");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(load(m, 701), "Environment");
    EXPECT_EQ(load(m, 9001), "");   // the program's strings are not the library's
    const plat_ui_template *t = plat_ui_find_template(m, 101, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->caption, "Environment");
    EXPECT_EQ(plat_ui_find_template(m, 0, "ABOUT"), plat_ui_find_template(m, 104, nullptr));
    EXPECT_EQ(plat_ui_find_template(m, 555, nullptr), nullptr);
    EXPECT_EQ(plat_ui_find_template(nullptr, 101, nullptr), nullptr);   // the program has none
    plat_ui_free_resources(m);

    EXPECT_EQ(plat_ui_load_resources("no_such_resources"), nullptr);
    // A library that carries no resources is refused too.
    EXPECT_EQ(plat_ui_load_resources("kitplatform"), nullptr);
}

} // namespace
