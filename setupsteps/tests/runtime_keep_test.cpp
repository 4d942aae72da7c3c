// CACheckInterfaceModuleDll: what lies at lib/libclientrt07.so decides whether it is kept
// as lib/libclientrt07.72x; the result is always 0.
#include "setup_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace setup_test {
namespace {

// Puts various things at lib/libclientrt07.so, runs CACheckInterfaceModuleDll and checks whether
// lib/libclientrt07.72x appears. The copy is expected only for a shared object without the
// ThisIsTMDll export, found directly or through a link. As the result is 0 even when a message is
// shown, the tests judge by the copy's presence, bytes and mode and by the text. The table test
// makes a scratch folder for each row, while the others use the fixture's tree.
enum class placed { old_runtime, kit_library, text, nothing, link_to_old, folder };

using RuntimeKeep = SetupTree;

TEST_F(RuntimeKeep, KeepsOnlyThePreviousRuntime)
{
    const std::string old_bytes = kit_test::slurp(SETUP_OLD_RUNTIME);
    const std::string kit_bytes = kit_test::slurp(SETUP_KIT_C07);
    // Without these checks an empty read would turn the library rows into rows about an empty
    // file.
    ASSERT_FALSE(old_bytes.empty());
    ASSERT_FALSE(kit_bytes.empty());
    struct row {
        const char *why;
        placed what;
        bool copied;
    } rows[] = {
        {"the previous runtime, without ThisIsTMDll", placed::old_runtime, true},
        {"reached through a link, as an installed library is", placed::link_to_old, true},
        {"the kit's compatibility library", placed::kit_library, false},
        {"a text file: no shared object, never copied", placed::text, false},
        {"no file", placed::nothing, false},
        {"a folder in its place", placed::folder, false},
    };
    for (const row &r : rows) {
        // A copy left by an earlier row would spoil the check that none was made, so each row
        // starts in a new folder.
        kit_test::scratch_dir t{"setup_keep"};
        fs::create_directories(t.path() / "lib");
        fs::path lib = t.path() / "lib/libclientrt07.so";
        switch (r.what) {
        case placed::old_runtime:
            t.write("lib/libclientrt07.so", old_bytes);
            break;
        case placed::link_to_old:
            t.write("lib/libclientrt07.so.0", old_bytes);
            // The target is relative to the link's own folder, so it resolves inside lib wherever
            // the scratch folder lies.
            fs::create_symlink("libclientrt07.so.0", lib);
            break;
        case placed::kit_library:
            t.write("lib/libclientrt07.so", kit_bytes);
            break;
        case placed::text:
            t.write("lib/libclientrt07.so", "INPUT(libclientrt.so)\n");
            break;
        case placed::nothing:
            break;
        case placed::folder:
            fs::create_directory(lib);
            break;
        }
        // This test and chmod both follow links, so for link_to_old the mode lands on
        // libclientrt07.so.0. The rows with no file or a folder are left out.
        if (fs::is_regular_file(lib)) {
            // With the common umask 022 a new file gets 0644 or 0755, so finding 0751 on the copy
            // shows that the mode was carried over.
            ASSERT_EQ(chmod(lib.c_str(), 0751), 0);
        }
        // The current directory belongs to the whole process, so a change made by the action would
        // reach the tests that follow.
        const fs::path before = fs::current_path();
        action_run got = run(CACheckInterfaceModuleDll,
                             session({"CustomActionData=" + t.str() + "/"}));
        EXPECT_EQ(got.rc, 0u) << r.why;
        EXPECT_EQ(got.shown, "") << r.why;
        EXPECT_EQ(fs::current_path(), before) << r.why;
        fs::path copy = t.path() / "lib/libclientrt07.72x";
        EXPECT_EQ(fs::exists(copy), r.copied) << r.why;
        if (r.copied) {
            EXPECT_EQ(kit_test::slurp(copy), old_bytes) << r.why;
            struct stat st{};
            ASSERT_EQ(stat(copy.c_str(), &st), 0);
            // The mask drops the file type and keeps the permission, set-id and sticky bits:
            // 0100751 is compared as 0751.
            EXPECT_EQ(st.st_mode & 07777, 0751u) << r.why;
        }
        // Nothing but the library, its copy and what the row put there.
        for (const auto &e : fs::directory_iterator(t.path() / "lib")) {
            std::string name = e.path().filename().string();
            // Catches a working file left behind: a name like libclientrt07.72x.tmp has the right
            // start but contains ".72x.", while libclientrt07.72x ends before a second dot and
            // passes.
            EXPECT_TRUE(name.rfind("libclientrt07.", 0) == 0 && name.find(".72x.") == std::string::npos)
                << r.why << ": " << name;
        }
    }
}

TEST_F(RuntimeKeep, AnExistingCopyIsReplacedNotWrittenThrough)
{
    tree.write("lib/libclientrt07.so", kit_test::slurp(SETUP_OLD_RUNTIME));
    // An older copy, and a link there that leads elsewhere: the link is replaced, its
    // target left as it was.
    tree.write("elsewhere", "keep me");
    // The link leads to a real file, so a copy that simply opened this name for writing would
    // overwrite "elsewhere".
    fs::create_symlink(tree.path() / "elsewhere", tree.path() / "lib/libclientrt07.72x");
    action_run got = run(CACheckInterfaceModuleDll, session({"CustomActionData=" + dir()}));
    EXPECT_EQ(got.rc, 0u);
    EXPECT_FALSE(fs::is_symlink(tree.path() / "lib/libclientrt07.72x"));
    EXPECT_EQ(kit_test::slurp(tree.path() / "lib/libclientrt07.72x"),
              kit_test::slurp(SETUP_OLD_RUNTIME));
    EXPECT_EQ(kit_test::slurp(tree.path() / "elsewhere"), "keep me");
}

TEST_F(RuntimeKeep, NoUsableDirectoryTouchesNothing)
{
    // A library that would otherwise be kept is in place, so a missing copy can only be due to the
    // directory.
    tree.write("lib/libclientrt07.so", kit_test::slurp(SETUP_OLD_RUNTIME));
    // An empty directory is passed over in silence here, whereas CARenameLibcppSubDir fails on it
    // with a message.
    const bad_dir_row rows[] = {
        {"the directory cannot be read", dir(), 87,
         error_box("Could not read Install Directory Path")},
        {"a relative directory", "lib/", 0,
         error_box("The installation directory is not an absolute path")},
        {"an empty directory", "", 0, ""},
    };
    for (const bad_dir_row &r : rows) {
        action_run got = run_with(CACheckInterfaceModuleDll, "CustomActionData", r.dir, r.read_error);
        EXPECT_EQ(got.rc, 0u) << r.why;
        EXPECT_EQ(got.shown, r.shown) << r.why;
        EXPECT_FALSE(exists("lib/libclientrt07.72x")) << r.why;
    }
}

} // namespace
} // namespace setup_test
