// Loading communication-support modules through a configuration: the test module answering
// version 3 is kept, another version or a failing csm_init is refused and never tried
// again, libraries without csm_init, without an absolute path, writable by others or
// missing are refused, and freeing the list ends each initialised module once.
#include "core/tests/rt_fixture.h"
#include "csm_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using csm_test::config_dir;
using csm_test::module_counts;

class CsmModule : public rt_test::Runtime {
protected:
    void TearDown() override
    {
        csm_error err{};
        csm_chain_unload(&list, &err);
        rt_test::Runtime::TearDown();
    }

    // Loads a configuration of the given text; false when it does not load.
    bool configure(const std::string &text)
    {
        csm_error err{};
        csm_chain_unload(&list, &err);
        std::string path = dir.write("concsm.cfg", text);
        return csm_chain_load(&list, path.c_str(), &err) == 0;
    }

    // Loads the named module: its error code (0 when it loaded) and error text.
    std::pair<int32_t, std::string> load(const char *name)
    {
        csm_entry *e = csm_entry_find(list, name);
        if (e == nullptr)
            return {1, "no entry"};
        csm_error err{};
        if (csm_module_load(e, &err) != 0)
            return {err.code, err.text};
        return {0, ""};
    }

    csm_entry *entry(const char *name) { return csm_entry_find(list, name); }

    config_dir dir;
    csm_list *list = nullptr;
    const std::string mod = KITCSM_TEST_MODULE;
};

TEST_F(CsmModule, VersionThreeIsAcceptedAndEndedOnce)
{
    ASSERT_TRUE(configure("T(\"" + mod + "\", \"any options\")\n"));
    csm_test::counts before = module_counts();
    EXPECT_EQ(load("T"), (std::pair<int32_t, std::string>{0, ""}));
    csm_entry *t = entry("T");
    EXPECT_EQ(t->load_state, CSM_LOADED);
    ASSERT_NE(t->iface, nullptr);
    EXPECT_EQ(t->iface->version, 3);
    EXPECT_NE(t->iface->csm_terminate, nullptr);
    EXPECT_NE(t->module_ctx, nullptr);
    // Ready now: a second load calls nothing.
    EXPECT_EQ(load("T").first, 0);
    EXPECT_EQ(module_counts().inits, before.inits + 1);
    csm_error err{};
    EXPECT_EQ(csm_chain_unload(&list, &err), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(module_counts().terminates, before.terminates + 1);
}

TEST_F(CsmModule, RefusedModulesAreNotTriedAgain)
{
    struct row {
        const char *what;
        std::string line;
        int32_t code;
        std::string text;
        int32_t inits;   // csm_init calls of the first attempt
    } rows[] = {
        {"another interface version", "V(\"" + mod + "\", \"version=100\")", CSM_E_VERSION,
         "100: V", 1},
        {"a version below", "W(\"" + mod + "\", \"version=2\")", CSM_E_VERSION, "2: W", 1},
        {"a known module code", "F(\"" + mod + "\", \"fail=-5003\")", -5003,
         "kitcsm-test refused by its options", 1},
        {"an unknown module code", "U(\"" + mod + "\", \"fail=-42\")", CSM_E_MODULE,
         "kitcsm-test refused by its options", 1},
        {"a library without csm_init", "N(\"" + std::string(KITCSM_NOINIT_MODULE) + "\")",
         CSM_E_NOINIT, KITCSM_NOINIT_MODULE, 0},
        {"a relative path", "R(\"lib/csm/kitcsm-test.so\")", CSM_E_LOAD,
         "lib/csm/kitcsm-test.so", 0},
        {"a missing library", "M(\"/nonexistent/kitcsm.so\")", CSM_E_LOAD,
         "/nonexistent/kitcsm.so", 0},
        {"only a server path", "S(\"server=" + mod + "\")", CSM_E_NOPATH, "", 0},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(configure(r.line + "\n")) << r.what;
        const char name[2] = {r.line[0], '\0'};
        csm_test::counts before = module_counts();
        EXPECT_EQ(load(name), (std::pair<int32_t, std::string>{r.code, r.text})) << r.what;
        EXPECT_EQ(entry(name)->load_state, CSM_LOAD_FAILED) << r.what;
        EXPECT_EQ(entry(name)->iface, nullptr) << r.what;
        // The same answer again, without another call of the module.
        EXPECT_EQ(load(name), (std::pair<int32_t, std::string>{r.code, r.text})) << r.what;
        csm_test::counts after = module_counts();
        EXPECT_EQ(after.inits, before.inits + r.inits) << r.what;
        EXPECT_EQ(after.terminates, before.terminates) << r.what;
    }
    // A refused module's status codes reach the record as the module set them.
    ASSERT_TRUE(configure("F(\"" + mod + "\", \"fail=-42\")\n"));
    csm_error err{};
    EXPECT_EQ(csm_module_load(entry("F"), &err), -1);
    EXPECT_EQ(err.raw, -42);
    EXPECT_EQ(err.second, 77);
}

TEST_F(CsmModule, LibrariesOthersMayWriteAreRefused)
{
    namespace fs = std::filesystem;
    for (auto [mode, code] : {std::pair{0755, 0}, std::pair{0775, CSM_E_LOAD}, std::pair{0757, CSM_E_LOAD}}) {
        const std::string copy = dir.str() + "/copy" + std::to_string(mode) + ".so";
        fs::copy_file(mod, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, static_cast<fs::perms>(mode));
        ASSERT_TRUE(configure("C(\"" + copy + "\")\n"));
        std::pair<int32_t, std::string> got = load("C");
        EXPECT_EQ(got.first, code) << std::oct << mode;
        if (code != 0) {
            EXPECT_EQ(got.second, copy);
        }
    }
}

// A library is as safe as its folders: in one that others may write (and that is not sticky)
// another file can be put in its place, so it is refused however its own mode stands.
TEST_F(CsmModule, LibrariesInFoldersOthersMayWriteAreRefused)
{
    namespace fs = std::filesystem;
    struct row {
        const char *why;
        fs::perms folder;
        int32_t code;
    } rows[] = {
        {"a folder only its owner writes", static_cast<fs::perms>(0755), 0},
        {"a folder its group may write", static_cast<fs::perms>(0775), CSM_E_LOAD},
        {"a folder all may write", static_cast<fs::perms>(0777), CSM_E_LOAD},
        {"a sticky folder all may write", static_cast<fs::perms>(01777), 0},
    };
    int n = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        const fs::path sub = fs::path(dir.str()) / ("lib" + std::to_string(n++));
        fs::create_directory(sub);
        const std::string copy = (sub / "copy.so").string();
        fs::copy_file(mod, copy);
        fs::permissions(copy, static_cast<fs::perms>(0755));
        fs::permissions(sub, r.folder);
        ASSERT_TRUE(configure("C(\"" + copy + "\")\n"));
        const std::pair<int32_t, std::string> got = load("C");
        EXPECT_EQ(got.first, r.code);
        if (r.code != 0) {
            EXPECT_EQ(got.second, copy);
        }
    }
}

TEST_F(CsmModule, OneLibraryServesEveryEntryThatNamesIt)
{
    ASSERT_TRUE(configure("A(\"" + mod + "\")\nB(\"" + mod + "\", \"second\")\nG A, B\n"));
    csm_test::counts before = module_counts();
    EXPECT_EQ(load("A").first, 0);
    EXPECT_EQ(load("B").first, 0);
    EXPECT_EQ(entry("A")->init, entry("B")->init);
    EXPECT_NE(entry("A")->module_ctx, entry("B")->module_ctx);
    EXPECT_EQ(module_counts().inits, before.inits + 2);
    // The group itself is no module: its library path is missing.
    EXPECT_EQ(load("G").first, CSM_E_NOPATH);
    csm_error err{};
    csm_chain_unload(&list, &err);
    EXPECT_EQ(module_counts().terminates, before.terminates + 2);
}

} // namespace
