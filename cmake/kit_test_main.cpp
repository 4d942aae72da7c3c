// The main program of the kit's test programs: tells each test where the source tree and the
// build tree (laid out as an installation) are, then runs the tests.
#include <gtest/gtest.h>

#include "tree_paths.h"

#include <cstdlib>

int main(int argc, char **argv)
{
    setenv("KIT_SOURCE_DIR", kit_test::in_source_tree(""), 0);
    setenv("KIT_BUILD_DIR", kit_test::in_build_tree(""), 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
