// Where the source tree and the build tree of the build that made a test program, benchmark
// or fuzz target are (tree_paths.h).  The only object of those programs whose compile holds
// the paths of the clone.
#include "tree_paths.h"

#include <mutex>
#include <set>
#include <string>

namespace {

const char *in_tree(const char *tree, const char *relative)
{
    // Never freed: static objects may ask before main and after it returns.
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
