// The main program of the kit's test programs: tells each test where the source tree and the
// build tree (laid out as an installation) are, then runs the tests.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    setenv("KIT_SOURCE_DIR", KIT_SOURCE_DIR_PATH, 0);
    setenv("KIT_BUILD_DIR", KIT_BUILD_DIR_PATH, 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
