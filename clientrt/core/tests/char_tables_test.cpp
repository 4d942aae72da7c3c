// The runtime's class and case tables: the ASCII classes from the start (with the high half
// the runtime has always given), the national classes under DBNLS, the copy each thread's
// OS block takes, and the case-blind comparison that reads them.
#include "rt_fixture.h"

#include "core/bytes.h"
#include "core/char_tables.h"

#include <clocale>
#include <string>

namespace {

class CharTables : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        Runtime::SetUp();
        env.unset("DBNLS");
        saved_ctype = std::setlocale(LC_CTYPE, nullptr);
    }
    void TearDown() override
    {
        std::setlocale(LC_CTYPE, saved_ctype.c_str());
        Runtime::TearDown();
    }
    static uint8_t cls(int byte) { return rt_ctab.classes[byte + 1]; }
    std::string saved_ctype;
};

TEST_F(CharTables, DefaultClassesAndCase)
{
    struct row {
        int byte;
        uint8_t classes;
    };
    const row rows[] = {
        {'A', RT_UPPER | RT_XDIGIT}, {'G', RT_UPPER}, {'f', RT_LOWER | RT_XDIGIT},
        {'z', RT_LOWER},             {'5', RT_DIGIT}, {' ', RT_SPACE | RT_BLANK_OR_PRINT},
        {'\t', RT_SPACE | RT_CNTRL}, {'\r', RT_SPACE | RT_CNTRL}, {'\0', RT_CNTRL},
        {127, RT_CNTRL},             {'_', RT_PUNCT}, {'~', RT_PUNCT},
        {128, RT_LOWER},             {150, RT_LOWER}, {173, RT_LOWER},
        {174, RT_PUNCT},             {200, RT_PUNCT}, {255, RT_PUNCT},
    };
    EXPECT_EQ(rldctype(), 0);
    EXPECT_EQ(rt_ctab.classes[0], 0) << "the end-of-file entry";
    for (const auto &r : rows)
        EXPECT_EQ(cls(r.byte), r.classes) << r.byte;
    for (int c = 0; c < 256; ++c) {
        bool letter_up = c >= 'A' && c <= 'Z';
        bool letter_low = c >= 'a' && c <= 'z';
        EXPECT_EQ(rt_ctab.lower[c], letter_up ? c + 32 : c) << c;
        EXPECT_EQ(rt_ctab.upper[c], letter_low ? c - 32 : c) << c;
    }
    EXPECT_EQ(rt_char_tables_level(), 0);
}

TEST_F(CharTables, NationalClassesUnderDbnls)
{
    // Only "1" and "2" ask for them.
    for (const char *value : {"0", "3", "1x"}) {
        env.set("DBNLS", value);
        EXPECT_EQ(rldctype(), 0);
        EXPECT_EQ(cls(200), RT_PUNCT) << value;
        rt_char_tables_reset();
    }
    env.set("DBNLS", "1");
    env.set("LC_ALL", "C");
    EXPECT_EQ(rldctype(), 0);
    EXPECT_EQ(rt_char_tables_level(), 1);
    // In the C locale the high half holds no characters, and printable marks letters.
    EXPECT_EQ(cls(200), 0);
    EXPECT_EQ(cls(150), 0);
    EXPECT_EQ(cls('A'), RT_UPPER | RT_XDIGIT | RT_BLANK_OR_PRINT);
    EXPECT_EQ(cls('5'), RT_DIGIT | RT_XDIGIT | RT_BLANK_OR_PRINT);
    EXPECT_EQ(cls(' '), RT_SPACE | RT_BLANK_OR_PRINT);
    EXPECT_EQ(cls('\n'), RT_SPACE | RT_CNTRL);
    EXPECT_EQ(cls('#'), RT_PUNCT | RT_BLANK_OR_PRINT);
    EXPECT_EQ(rt_ctab.lower['Q'], 'q');
    // Once per process: another setting changes nothing now.
    env.set("DBNLS", "0");
    EXPECT_EQ(rldctype(), 0);
    EXPECT_EQ(cls(200), 0);

    // A thread's OS block carries the tables as they were when it was made.
    ostcb *os = rt_check_os();
    ASSERT_NE(os, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(os->char_class), 258),
              std::string(reinterpret_cast<char *>(rt_ctab.classes), 258));
    EXPECT_EQ(os->dbnls_mode, 1);
    EXPECT_EQ(sticmpr("Select", "SELECT"), 0);
}

TEST_F(CharTables, UnsetLocaleKeepsTheAsciiTables)
{
    env.set("DBNLS", "2");
    env.set("LC_ALL", "xx_NOWHERE.UTF-8");
    EXPECT_EQ(rldctype(), -1);
    EXPECT_EQ(cls(200), RT_PUNCT);
    EXPECT_EQ(rt_char_tables_level(), 0);
    EXPECT_EQ(rldctype(), 0);
}

} // namespace
