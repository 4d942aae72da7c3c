// Whether the caller may write a hive: the permission bits of the hive file and of the folder
// it is replaced in, read as for any user.
#include "platform/registry.h"

#include "env_guard.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(RegistryWritable, ByTheBitsOfTheHiveAndItsFolder)
{
    struct row {
        const char *what;
        bool file;          // the machine hive exists
        mode_t file_mode;
        mode_t folder_mode;
        bool below;         // the hive folder is a missing one below the scratch folder
        int writable;
    };
    const row rows[] = {
        {"a hive the user may write", true, 0600, 0700, false, 1},
        {"a read-only hive", true, 0444, 0700, false, 0},
        {"a writable hive in a read-only folder", true, 0600, 0500, false, 0},
        {"no hive yet, a writable folder", false, 0, 0700, false, 1},
        {"no hive yet, a read-only folder", false, 0, 0500, false, 0},
        {"no folder yet, below a writable one", false, 0, 0700, true, 1},
        {"no folder yet, below a read-only one", false, 0, 0500, true, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        kit_test::scratch_dir dir("registry_writable");
        kit_test::env_guard env;
        const std::string hives = r.below ? dir.str() + "/a/b" : dir.str();
        env.set(PLAT_REGISTRY_DIR_ENV, hives);
        if (r.file) {
            plat_hkey k = nullptr;
            ASSERT_EQ(plat_reg_create_key(PLAT_HKEY_LOCAL_MACHINE, "Software", &k), 0);
            plat_reg_close_key(k);
            ASSERT_EQ(chmod((hives + "/" PLAT_REGISTRY_MACHINE_FILE).c_str(), r.file_mode), 0);
        }
        ASSERT_EQ(chmod(dir.str().c_str(), r.folder_mode), 0);
        EXPECT_EQ(plat_reg_hive_writable(PLAT_HKEY_LOCAL_MACHINE), r.writable);
        ASSERT_EQ(chmod(dir.str().c_str(), 0700), 0);
    }
}

} // namespace
