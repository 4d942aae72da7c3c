// Scanning texts for bytes with the high bit set.
#include "sqlrt/sqtext.h"

#include <gtest/gtest.h>

namespace {

TEST(SqText, Has8Bit)
{
    struct row {
        const char *text;
        int32_t want;
    };
    const row rows[] = {
        {"plain ascii ~\x7f", 0}, {"caf\xc3\xa9", 1}, {"\x80", 1}, {"", 0}, {nullptr, 0}, {"abc\0\xff", 0},
    };
    for (const auto &r : rows)
        EXPECT_EQ(sqtext_has8bit(r.text), r.want) << (r.text ? r.text : "(null)");
}

} // namespace
