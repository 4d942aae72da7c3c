// The main program of the kit's test programs: tells each test where the source tree and the
// build tree (laid out as an installation) are, then runs the tests.
#include <gtest/gtest.h>

#include "tree_paths.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace {

const char *in_tree(const char *tree, const char *relative)
{
    // Never freed: static objects of the tests may ask before main and after it returns.
    static std::mutex *lock = new std::mutex;
    static std::set<std::string> *paths = new std::set<std::string>;
    std::string path = tree;
    if (*relative != '\0') {
        path += '/';
        path += relative;
    }
    const std::lock_guard<std::mutex> hold(*lock);
    return paths->insert(path).first->c_str();
}

} // namespace

const char *kit_test::in_build_tree(const char *relative)
{
    return in_tree(KIT_BUILD_DIR_PATH, relative);
}

const char *kit_test::in_source_tree(const char *relative)
{
    return in_tree(KIT_SOURCE_DIR_PATH, relative);
}

int main(int argc, char **argv)
{
    setenv("KIT_SOURCE_DIR", KIT_SOURCE_DIR_PATH, 0);
    setenv("KIT_BUILD_DIR", KIT_BUILD_DIR_PATH, 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
