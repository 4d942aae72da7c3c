// The code-set registry: reading and caching the file, its malformed forms, the built-in
// fallback, the registry the build installs, and lookups while the cache is replaced.
#include <atomic>
#include <thread>

#include "lc_names.h"
#include "lc_support.h"
#include "lc_test_util.h"

namespace {

std::string registry(const char *name)
{
    return (lc_test::fixtures() / "registry" / name).string();
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override { zq_free_registry_cache(); }
    void TearDown() override { zq_free_registry_cache(); }

    // Looks a name up and gives the number, with the error word in err.
    uint16_t lookup(const char *name, const std::string &path = {})
    {
        ctx.lc_errno = 0;
        uint16_t n = zq_cs_name2cs_num(&ctx, name, path.empty() ? nullptr : path.c_str());
        err = ctx.lc_errno;
        return n;
    }

    lc_test::isolated_env env;
    zq_locale ctx{};
    int32_t err = 0;
};

TEST_F(Registry, CachedFileWithCommentsAndBlankLines)
{
    ASSERT_EQ(zq_cache_registry(&ctx, registry("basic").c_str()), 0);
    struct row {
        const char *name;
        uint16_t number;
        int32_t err;
    } rows[] = {
        {"8859-1", 819, 0},
        {"cp1252", 1252, 0},
        {"CP1252", 1252, 0},
        {"Utf8", 57372, 0},
        {"west-europe", 1252, 0},
        {"abcdefghijklmnopqrstu", 4242, 0},
        {"abcdefghijklmnopqrstuvw", 4242, 0}, // only the first 21 characters count
        {"819", 819, 0},                      // a number stands for itself
        {"65535", 65535, 0},
        {"65536", ZQ_CS_NONE, ZQ_EINVAL},
        {"57344", ZQ_CS_NONE, ZQ_EINVAL},     // the number that means "none"
        {"12a", ZQ_CS_NONE, ZQ_EINVAL},
        {"ascii", ZQ_CS_NONE, ZQ_EINVAL},     // in the built-in table only
        {"", ZQ_CS_NONE, ZQ_EINVAL},
    };
    for (const row &r : rows) {
        EXPECT_EQ(lookup(r.name), r.number) << r.name;
        EXPECT_EQ(err, r.err) << r.name;
    }
    EXPECT_EQ(zq_cs_name2cs_num(nullptr, "nothing", nullptr), ZQ_CS_NONE);
    EXPECT_EQ(lookup(nullptr), ZQ_CS_NONE);
    EXPECT_EQ(err, ZQ_ENULL);
}

TEST_F(Registry, MalformedFilesSwitchToTheBuiltInTable)
{
    for (const char *file : {"no_final_newline", "number_too_big", "name_without_number",
                             "name_too_long"}) {
        SCOPED_TRACE(file);
        ctx.lc_errno = 0;
        EXPECT_EQ(zq_cache_registry(&ctx, registry(file).c_str()), -1);
        EXPECT_EQ(ctx.lc_errno, ZQ_EBADOBJ);
        // Nothing of the bad file is used: lookups answer from the built-in table.
        EXPECT_EQ(lookup("cp1252", registry("basic")), 1252);
        EXPECT_EQ(lookup("ascii", registry("basic")), 364);
        EXPECT_EQ(lookup("big"), ZQ_CS_NONE);
        EXPECT_EQ(err, ZQ_EINVAL);
    }
}

TEST_F(Registry, MissingRegistryFallsBackUntilTheCacheIsFreed)
{
    env.env.set("ZQ_PATH", env.dir.str() + "/nothing-here");
    EXPECT_EQ(zq_cache_registry(&ctx, nullptr), -1);
    EXPECT_EQ(ctx.lc_errno, ZQ_ENOOPEN);
    EXPECT_EQ(lookup("cp1252"), 1252);
    EXPECT_EQ(lookup("utf8"), 57372);
    EXPECT_EQ(lookup("greek"), 737);

    // Freeing forgets the fallback: the file is searched again, and is still missing.
    zq_free_registry_cache();
    EXPECT_EQ(lookup("cp1252"), ZQ_CS_NONE);
    EXPECT_EQ(err, ZQ_ENOOPEN);
}

TEST_F(Registry, EmptyFileLeavesNeitherCacheNorFallback)
{
    for (const char *file : {"empty", "comments_only"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(zq_cache_registry(&ctx, registry(file).c_str()), 0);
        // Not from the built-in table ...
        EXPECT_EQ(lookup("cp1252", registry(file)), ZQ_CS_NONE);
        EXPECT_EQ(err, ZQ_EINVAL);
        // ... but from whatever file the lookup reads.
        EXPECT_EQ(lookup("utf8", registry("basic")), 57372);
    }
}

TEST_F(Registry, LookupsReadTheFileWhenNothingIsCached)
{
    struct row {
        const char *file;
        const char *name;
        uint16_t number;
        int32_t err;
    } rows[] = {
        {"basic", "latin-1", 819, 0},
        {"basic", "nothing", ZQ_CS_NONE, ZQ_EINVAL},
        {"basic", "1252", 1252, 0},
        {"no_final_newline", "8859-1", 819, 0},
        {"no_final_newline", "cp1252", ZQ_CS_NONE, ZQ_EBADOBJ}, // number at the end of file
        {"no_final_newline", "other", ZQ_CS_NONE, ZQ_EBADOBJ},  // last line without its end
        {"number_too_big", "big", ZQ_CS_NONE, ZQ_EBADOBJ},
        {"name_without_number", "lonely", ZQ_CS_NONE, ZQ_EBADOBJ},
        {"name_without_number", "cp1252", 1252, 0},
        {"no_such_file", "cp1252", ZQ_CS_NONE, ZQ_ENOOPEN},
    };
    for (const row &r : rows) {
        EXPECT_EQ(lookup(r.name, registry(r.file)), r.number) << r.file << " " << r.name;
        EXPECT_EQ(err, r.err) << r.file << " " << r.name;
    }
}

TEST_F(Registry, FoundThroughTheFileSearch)
{
    env.dir.write("reg/registry", "custom 4711\n");
    env.env.set("ZQ_PATH", env.dir.str() + "/reg");
    EXPECT_EQ(lookup("custom"), 4711);
    EXPECT_EQ(zq_cache_registry(&ctx, nullptr), 0);
    EXPECT_EQ(lookup("custom"), 4711);
}

TEST_F(Registry, InstalledRegistryHoldsTheBuiltInTable)
{
    const char *build = std::getenv("KIT_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    env.env.set("VELMORTADIR", build);
    ASSERT_EQ(zq_cache_registry(&ctx, nullptr), 0) << "no registry under " << build << "/lvx/cm3";
    size_t count = 0;
    const zq_cs_row *rows = zq_builtin_codesets(&count);
    ASSERT_EQ(count, 123u);
    for (size_t i = 0; i < count; ++i) {
        uint16_t first = rows[i].number;
        for (size_t j = 0; j < i; ++j)
            if (std::string(rows[j].name) == rows[i].name)
                first = rows[j].number;
        EXPECT_EQ(lookup(rows[i].name), first) << rows[i].name;
    }
}

TEST_F(Registry, LookupsWhileTheCacheIsReplaced)
{
    std::string path = registry("basic");
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                // Cached, built-in or read from the file: the answer is the same.
                uint16_t n = zq_cs_name2cs_num(nullptr, "cp1252", path.c_str());
                if (n != 1252)
                    ++wrong;
            }
        });
    }
    for (int i = 0; i < 300; ++i) {
        zq_cache_registry(nullptr,
                          i % 3 == 2 ? registry("no_final_newline").c_str() : path.c_str());
        if (i % 2 == 0)
            zq_free_registry_cache();
    }
    stop = true;
    for (std::thread &t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
