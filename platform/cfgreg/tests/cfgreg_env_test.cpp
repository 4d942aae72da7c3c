// The registry library's environment calls: single values and the settings record.
#include "cfgreg.h"
#include "platform/registry.h"

#include "inetlogin.h"

#include "env_guard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Checks reading of single environment values and of the whole settings record against a store in
// a temporary directory. The fixture points the store there through an environment variable, and
// each test plants its values with the platform's registry calls before it reads them through the
// library. The record tests also pin down who owns the block: the caller allocates it, the library
// may enlarge it through the callback, and the caller frees it.
const plat_hkey HKCU = PLAT_HKEY_CURRENT_USER;
const plat_hkey HKLM = PLAT_HKEY_LOCAL_MACHINE;

void *grow(void *p, size_t n) { return std::realloc(p, n); }
// Stands in for a failed reallocation; like realloc, it leaves the old block valid.
void *no_memory(void *, size_t) { return nullptr; }

class CfgregEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into its argument, so this has to be a writable array and
        // not a literal.
        char tmpl[] = "/tmp/velmkit-cfgreg-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        env_.set(PLAT_REGISTRY_DIR_ENV, dir_);
    }

    void TearDown() override
    {
        env_.restore();
        // With an error code the removal reports failure without throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Bypasses the library under test, so values can be planted that it should refuse or leave
    // out, such as a number or an overlong text.
    static void store(plat_hkey root, const char *name, const void *data, uint32_t size, uint32_t type = PLAT_REG_SZ)
    {
        plat_hkey k = nullptr;
        ASSERT_EQ(plat_reg_create_key(root, CFGREG_ENVIRONMENT_KEY, &k), 0);
        ASSERT_EQ(plat_reg_set_value(k, name, type, data, size), 0);
        plat_reg_close_key(k);
    }

    static void store(plat_hkey root, const char *name, const std::string &v)
    {
        // The stored size includes the terminator: "CU" is stored as 3 bytes.
        store(root, name, v.c_str(), static_cast<uint32_t>(v.size() + 1));
    }

    std::string dir_;
    kit_test::env_guard env_;
};

TEST_F(CfgregEnv, SingleValues)
{
    store(HKCU, "DEFAULT_USER_SETTING", "CU");
    store(HKCU, "LONGER", "CUX");
    const uint32_t n = 7;
    store(HKCU, "NUMBER", &n, 4, PLAT_REG_DWORD);
    struct row {
        const char *what;
        plat_hkey root;
        const char *name;
        uint32_t size;
        int32_t rc;
        const char *text;
        uint32_t size_after;
    };
    // A size of 3 just holds "CU" and its terminator, while "CUX" needs 4, which the call must
    // report without touching the buffer. Only the per-user root was written above, so the machine
    // root has no environment key at all.
    const row rows[] = {
        {"fits with its terminator", HKCU, "DEFAULT_USER_SETTING", 3, 0, "CU", 3},
        {"names without case", HKCU, "default_user_setting", 3, 0, "CU", 3},
        {"too long: left alone", HKCU, "LONGER", 3, PLAT_ERROR_MORE_DATA, "", 4},
        {"nothing stored", HKCU, "MISSING", 3, PLAT_ERROR_FILE_NOT_FOUND, "", 3},
        {"not a text", HKCU, "NUMBER", 3, PLAT_ERROR_FILE_NOT_FOUND, "", 3},
        {"no environment key for the machine", HKLM, "DEFAULT_USER_SETTING", 3, PLAT_ERROR_FILE_NOT_FOUND, "", 3},
        {"not a root", nullptr, "DEFAULT_USER_SETTING", 3, PLAT_ERROR_INVALID_PARAMETER, "", 3},
    };
    for (const auto &r : rows) {
        // Zeroed and larger than the size passed in, so a buffer that was left alone compares
        // equal to the empty string.
        char buf[8] = {};
        uint32_t size = r.size;
        EXPECT_EQ(VelmRegGetEnv(r.root, r.name, buf, &size), r.rc) << r.what;
        EXPECT_STREQ(buf, r.text) << r.what;
        EXPECT_EQ(size, r.size_after) << r.what;
    }
    uint32_t size = 3;
    char buf[4];
    EXPECT_EQ(VelmRegGetEnv(HKCU, nullptr, buf, &size), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(VelmRegGetEnv(HKCU, "X", nullptr, &size), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(VelmRegGetEnv(HKCU, "X", buf, nullptr), PLAT_ERROR_INVALID_PARAMETER);
}

TEST_F(CfgregEnv, FillsTheRecordAndKeepsLocaleTextsInTheBlock)
{
    store(HKLM, "DBPATH", "/db");
    store(HKLM, "dbdate", "Y4MD-");
    store(HKLM, "DELIMIDENT", "yes");
    store(HKLM, "DBANSIWARN", "N");
    store(HKLM, "CLIENT_LOCALE", "de_de.8859-1");
    store(HKLM, "DB_LOCALE", "en_us.utf8");
    store(HKLM, "DBMONEY", std::string(19, 'M'));            // as long as its field: left out
    store(HKLM, "VELMORTACONRETRY", "123");
    store(HKLM, "VELMORTACONTIME", "1234");                  // too long
    store(HKLM, "WIN32USER", "user");                        // read by the network layer itself
    store(HKLM, "WIN32PASS", "secret");
    store(HKLM, "OPTOFC", "1");

    // The record must start zero-filled, and it must come from the malloc family because grow
    // hands it to realloc.
    void *block = std::calloc(1, sizeof(inetlogin));
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(VelmRegEnv(HKLM, CFGREG_ENV_READ, &block, &grow), 0);
    // The record is taken from block only after the call, since enlarging may have moved it.
    auto *rec = static_cast<inetlogin *>(block);
    EXPECT_STREQ(rec->dbpath, "/db");
    EXPECT_STREQ(rec->dbdate, "Y4MD-") << "two-form values go to the long field";
    EXPECT_STREQ(rec->dbdate_short, "");
    EXPECT_STREQ(rec->delimident, "y");
    EXPECT_EQ(rec->dbansiwarn, 'N');
    EXPECT_STREQ(rec->dbmoney, "");
    EXPECT_STREQ(rec->velmortaconretry, "123");
    EXPECT_STREQ(rec->velmortacontime, "");
    EXPECT_STREQ(rec->win32user, "");
    EXPECT_STREQ(rec->win32pass, "") << "passwords never go into the record";
    EXPECT_STREQ(rec->optofc, "1");
    ASSERT_NE(rec->client_locale, nullptr);
    ASSERT_NE(rec->db_locale, nullptr);
    EXPECT_STREQ(rec->client_locale, "de_de.8859-1");
    EXPECT_STREQ(rec->db_locale, "en_us.utf8");
    // The first byte after the record; a locale pointer below it would point into the record or at
    // memory that freeing the block does not release.
    const char *begin = static_cast<const char *>(block) + sizeof(inetlogin);
    EXPECT_GE(rec->client_locale, begin) << "the texts lie behind the record, freed with it";
    EXPECT_GE(rec->db_locale, begin);
    std::free(block);

    // Nothing was stored for the user, so even a valid request finds no environment key. The
    // argument checks after it reuse this block.
    void *other = std::calloc(1, sizeof(inetlogin));
    EXPECT_EQ(VelmRegEnv(HKCU, CFGREG_ENV_READ, &other, &grow), PLAT_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(VelmRegEnv(HKLM, 3, &other, &grow), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(VelmRegEnv(HKLM, CFGREG_ENV_READ, nullptr, &grow), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(VelmRegEnv(HKLM, CFGREG_ENV_READ, &other, nullptr), PLAT_ERROR_INVALID_PARAMETER);
    std::free(other);
}


TEST_F(CfgregEnv, WithoutMemoryForTheLocaleTextsTheBlockStaysAsItWas)
{
    store(HKLM, "DBPATH", "/db");
    store(HKLM, "CLIENT_LOCALE", "de_de.8859-1");
    void *block = std::calloc(1, sizeof(inetlogin));
    void *was = block;
    EXPECT_EQ(VelmRegEnv(HKLM, CFGREG_ENV_READ, &block, &no_memory), PLAT_ERROR_NOT_ENOUGH_MEMORY);
    // The failed enlargement must leave the caller's pointer as it was, or the block could no
    // longer be freed. The locale pointer stays null and does not refer to memory that was never
    // obtained.
    EXPECT_EQ(block, was);
    auto *rec = static_cast<inetlogin *>(block);
    EXPECT_STREQ(rec->dbpath, "/db");
    EXPECT_EQ(rec->client_locale, nullptr);
    std::free(block);
}

} // namespace
