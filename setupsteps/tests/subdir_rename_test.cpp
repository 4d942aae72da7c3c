// CARenameLibcppSubDir: the c++ folders become cpp, in order, never over an existing cpp.
#include "setup_fixture.h"

namespace setup_test {
namespace {

using SubdirRename = SetupTree;

// Lays out c++ and cpp folders, runs CARenameLibcppSubDir and compares the result, the message and
// the folders left. The order demo, incl, lib shows where an existing cpp blocks a rename: the
// folders before it have moved, and it and those after it have not. Each c++ folder holds a file
// f, so the tests can also check that contents stay with their folder. The remaining tests cover a
// repeated run and directories the action cannot use.
TEST_F(SubdirRename, RenamesInOrderAndNeverReplaces)
{
    struct row {
        const char *why;
        // Folders made: a c++ folder with a file "f" in it, a cpp folder empty (a plain
        // rename would silently replace an empty one).
        std::vector<std::string> before;
        uint32_t rc;
        std::string shown;
        std::vector<std::string> after; // folders there afterwards
    } rows[] = {
        {"all three", {"demo/c++", "incl/c++", "lib/c++"}, 0, "",
         {"demo/cpp", "incl/cpp", "lib/cpp"}},
        {"one of them", {"incl/c++", "lib"}, 0, "", {"incl/cpp", "lib"}},
        {"none", {"demo", "incl"}, 0, "", {"demo", "incl"}},
        {"an existing lib/cpp stops the third", {"demo/c++", "incl/c++", "lib/c++", "lib/cpp"},
         1603, error_box("Could not rename sub-directory lib/c++"),
         {"demo/cpp", "incl/cpp", "lib/c++", "lib/cpp"}},
        {"an existing demo/cpp stops at once", {"demo/c++", "demo/cpp", "incl/c++"}, 1603,
         error_box("Could not rename sub-directory demo/c++"), {"demo/c++", "demo/cpp", "incl/c++"}},
    };
    for (const row &r : rows) {
        kit_test::scratch_dir t{"setup_rename"};
        for (const std::string &d : r.before) {
            if (d.ends_with("/cpp"))
                fs::create_directories(t.path() / d);
            else
                t.write(d + "/f", d);
        }
        action_run got = run(CARenameLibcppSubDir, session({"CustomActionData=" + t.str() + "/"}));
        EXPECT_EQ(got.rc, r.rc) << r.why;
        EXPECT_EQ(got.shown, r.shown) << r.why;
        for (const std::string &d : r.after)
            EXPECT_TRUE(fs::is_directory(t.path() / d)) << r.why << ": " << d;
        for (const char *gone : {"demo/c++", "incl/c++", "lib/c++"}) {
            if (std::find(r.after.begin(), r.after.end(), gone) == r.after.end()) {
                EXPECT_FALSE(fs::exists(t.path() / gone)) << r.why << ": " << gone;
            }
        }
        // An existing cpp stays as it was, and the c++ beside it keeps its file.
        for (const std::string &d : r.before) {
            if (d.ends_with("/cpp")) {
                EXPECT_TRUE(fs::is_empty(t.path() / d)) << r.why << ": " << d;
                std::string cxx = d.substr(0, d.size() - 3) + "c++";
                EXPECT_EQ(kit_test::slurp(t.path() / cxx / "f"), cxx) << r.why;
            }
        }
    }
}

TEST_F(SubdirRename, ASecondRunFindsNothing)
{
    tree.write("demo/c++/f", "x");
    tree.write("lib/c++/f", "y");
    // On the second pass the cpp folders exist already, but with no c++ folder beside them the
    // action never attempts a rename, so they are no obstacle.
    for (int pass = 0; pass < 2; ++pass) {
        action_run got = run(CARenameLibcppSubDir, session({"CustomActionData=" + dir()}));
        EXPECT_EQ(got.rc, 0u) << pass;
        EXPECT_EQ(got.shown, "") << pass;
    }
    // Read after both passes: the files moved along with their folders, and the second pass left
    // them alone.
    EXPECT_EQ(kit_test::slurp(tree.path() / "demo/cpp/f"), "x");
    EXPECT_EQ(kit_test::slurp(tree.path() / "lib/cpp/f"), "y");
}

TEST_F(SubdirRename, NoUsableDirectoryFails)
{
    // An empty directory gets the same text as a relative one, and all three rows give 1603, where
    // CACheckInterfaceModuleDll returns 0 for the same kinds of input.
    const bad_dir_row rows[] = {
        {"unreadable", dir(), 6, error_box("Could not read INSTALLDIR")},
        {"relative", "demo/", 0, error_box("The installation directory is not an absolute path")},
        {"empty", "", 0, error_box("The installation directory is not an absolute path")},
    };
    // Gives the action something to rename, so that finding it under its old name afterwards shows
    // that the run stopped before the first rename. One folder serves all rows, since none of them
    // may move it.
    tree.write("demo/c++/f", "x");
    for (const bad_dir_row &r : rows) {
        action_run got = run_with(CARenameLibcppSubDir, "CustomActionData", r.dir, r.read_error);
        EXPECT_EQ(got.rc, 1603u) << r.why;
        EXPECT_EQ(got.shown, r.shown) << r.why;
        EXPECT_TRUE(exists("demo/c++")) << r.why;
    }
}

} // namespace
} // namespace setup_test
