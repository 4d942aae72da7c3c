// The capability word of a client's version, written out by hand for version texts on both
// sides of every row of the table: the stand-in's own table is checked against it, and so
// is the client's, so that the two cannot share one misreading.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sqli_caps.h"
#include "sqlrt/wire/sqli_version_caps.h"

namespace {

struct version_case {
    const char *told;   // the text as the server tells it (SQ_VERSION)
    const char *kept;   // as the client keeps it after the cut
    uint32_t caps;
    const char *why;
};

const std::vector<version_case> cases = {
    {"9.0311", "9.0311", 0xfebd, "past the top row"},
    {"9.0310", "9.0310", 0xfebd, "the top row's own text"},
    {"9.0309", "9.0309", 0x3ebd, "between two rows: the lower one"},
    {"9.0308", "9.0308", 0x3ebd, "a row's own text"},
    {"9.0307", "9.0307", 0x1ebd, "VARCHAR fields take their actual length from here"},
    {"9.0306", "9.0306", 0xebd, "big-endian floats from 9.0306"},
    {"9.0305", "9.0305", 0x6bd, "long identifiers from 9.0305"},
    {"9.0304", "9.0304", 0x2bd, ""},
    {"9.0303", "9.0303", 0xbd, ""},
    {"9.0302", "9.0302", 0x3d, "no row of its own: 9.0301's"},
    {"9.0301", "9.0301", 0x3d, ""},
    {"9.03", "9.03", 0x1d, "the short text is below every 9.03xx"},
    {"9.02", "9.02", 0xd, ""},
    {"9.01", "9.01", 0x5, ""},
    {"9.00", "9.00", 0x5, "the first 9.x row"},
    {"8.99", "8.99", 0x10001, ""},
    {"8.31", "8.31", 0x10001, ""},
    {"8.30", "8.30", 0x1, "an 8.x below 8.31 sorts past 7.z: the last row's"},
    {"7.z", "7.z", 0x1, "7.z itself is below no 7.x row"},
    {"7.99", "7.99", 0x143, ""},
    {"7.30", "7.30", 0x143, ""},
    {"7.29", "7.29", 0x43, ""},
    {"7.23", "7.23", 0x43, ""},
    {"7.22", "7.22", 0x3, ""},
    {"7.21", "7.21", 0x1, "below 7.22: the 6.00 row"},
    {"6.00", "6.00", 0x1, ""},
    {"5.99", "5.99", 0, "below every row: no word"},
    {"10.00", "10.00", 0, "byte by byte \"1\" sorts below \"6.00\": no word"},
    {"IX9.21.UC3", "9.21", 0xfebd,
     "a product prefix goes, the text ends at its second '.', and \"9.21\" sorts past \"9.0310\""},
    {"ABC1.5", "C1.5", 0xfebd, "the first '.' past the third character: two characters go"},
    {"9.0310.FC1", "9.0310", 0xfebd, "the text ends at its second '.'"},
    {"", "", 0, "an empty text"},
};

TEST(CapsTable, TheStandInsTableAgainstTheVersionTexts)
{
    for (const version_case &c : cases) {
        SCOPED_TRACE(std::string(c.told) + ": " + c.why);
        const std::string kept = vs::version_cut(c.told);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(vs::version_caps(kept), c.caps);
    }
}

TEST(CapsTable, TheClientsTableAgainstTheSameTexts)
{
    for (const version_case &c : cases) {
        SCOPED_TRACE(std::string(c.told) + ": " + c.why);
        char text[16] = {};
        std::strncpy(text, c.told, 8);
        sqli_version_cut(text);
        EXPECT_STREQ(text, c.kept);
        EXPECT_EQ(sqli_version_caps(text), c.caps);
    }
}

} // namespace
