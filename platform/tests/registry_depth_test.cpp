// Hives that are absurd rather than malformed: keys nested far too deep are refused with the
// hive's error and never crash the reader, the writer or the tree's release; keys side by
// side in their thousands read in one pass.
#include "platform/registry.h"

#include "scratch_dir.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

const plat_hkey HKLM = PLAT_HKEY_LOCAL_MACHINE;

// A path of `levels` one-letter keys.
std::string deep_path(size_t levels)
{
    std::string p;
    p.reserve(2 * levels);
    for (size_t i = 0; i < levels; ++i) {
        if (i != 0)
            p += '\\';
        p += 'k';
    }
    return p;
}

class RegistryDepth : public ::testing::Test {
protected:
    void SetUp() override { setenv(PLAT_REGISTRY_DIR_ENV, dir.str().c_str(), 1); }
    void TearDown() override { unsetenv(PLAT_REGISTRY_DIR_ENV); }

    void put_hive(const std::string &body)
    {
        dir.write(PLAT_REGISTRY_MACHINE_FILE, "velmkit registry hive 1\n" + body + "end\n");
    }
    int32_t open(const std::string &path)
    {
        plat_hkey k = nullptr;
        int32_t rc = plat_reg_open_key(HKLM, path.c_str(), &k);
        if (rc == 0)
            plat_reg_close_key(k);
        return rc;
    }

    kit_test::scratch_dir dir{"registry_depth"};
};

// The reproducers: a hundred thousand levels crashed the writer's recursion, a million the
// tree's destructor, so that opening the hive ended the process.
TEST_F(RegistryDepth, DeepHivesAreRefusedAsCorrupt)
{
    for (size_t levels : {513u, 100000u, 1000000u}) {
        put_hive("[" + deep_path(levels) + "]\n\"v\" sz \"x\"\n");
        EXPECT_EQ(open(""), PLAT_ERROR_BADDB) << levels << " levels";
        EXPECT_EQ(open("k"), PLAT_ERROR_BADDB) << levels << " levels";
    }
}

TEST_F(RegistryDepth, TheDeepestAllowedKeyIsWrittenAndReadBack)
{
    const std::string deepest = deep_path(512);
    plat_hkey k = nullptr;
    ASSERT_EQ(plat_reg_create_key(HKLM, deepest.c_str(), &k), 0);
    ASSERT_EQ(plat_reg_set_value(k, "v", PLAT_REG_SZ, "deep", 5), 0);
    char buf[8] = {};
    uint32_t size = sizeof buf;
    EXPECT_EQ(plat_reg_query_value(k, "v", nullptr, buf, &size), 0);
    EXPECT_STREQ(buf, "deep");
    plat_reg_close_key(k);
    EXPECT_EQ(open(deepest), 0);
}

TEST_F(RegistryDepth, PathsDeeperThanTheLimitAreBadArguments)
{
    plat_hkey k = nullptr;
    EXPECT_EQ(plat_reg_create_key(HKLM, deep_path(513).c_str(), &k), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(k, nullptr);
    // Each part is within the limit, but not the two together.
    plat_hkey half = nullptr;
    ASSERT_EQ(plat_reg_create_key(HKLM, deep_path(300).c_str(), &half), 0);
    EXPECT_EQ(plat_reg_create_key(half, deep_path(300).c_str(), &k), PLAT_ERROR_INVALID_PARAMETER);
    plat_reg_close_key(half);
    // The hive is still whole.
    EXPECT_EQ(open(deep_path(300)), 0);
}

TEST_F(RegistryDepth, ManyKeysAndValuesSideBySideAreReadInOnePass)
{
    std::string body = "[wide]\n";
    for (int i = 0; i < 100000; ++i)
        body += "\"v" + std::to_string(i) + "\" dword 0x1\n";
    for (int i = 0; i < 100000; ++i)
        body += "[wide\\k" + std::to_string(i) + "]\n";
    put_hive(body);
    EXPECT_EQ(open("wide\\k99999"), 0);
    plat_hkey k = nullptr;
    ASSERT_EQ(plat_reg_open_key(HKLM, "wide", &k), 0);
    uint32_t v = 0, size = sizeof v;
    EXPECT_EQ(plat_reg_query_value(k, "V54321", nullptr, &v, &size), 0);
    EXPECT_EQ(v, 1u);
    plat_reg_close_key(k);
    // A value name given twice, in another case, is still refused.
    put_hive("[k]\n\"Name\" sz \"a\"\n\"NAME\" sz \"b\"\n");
    EXPECT_EQ(open("k"), PLAT_ERROR_BADDB);
}

} // namespace
