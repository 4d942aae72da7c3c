// The message-box stand-in: reports on standard error and never waits.
#include "platform/msgbox.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageBox, WritesToStandardErrorAndReturnsAtOnce)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(plat_message_box(nullptr, "text", "Caption", PLAT_MB_OK), PLAT_IDOK);
    EXPECT_EQ(plat_message_box(nullptr, nullptr, nullptr, PLAT_MB_OK), PLAT_IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Caption: text\n: \n");
}

} // namespace
