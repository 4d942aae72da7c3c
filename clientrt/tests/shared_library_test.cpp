// The shared runtime as programs and sibling libraries load it: every name of the export
// list reaches its function by name and by ordinal, alias names share one address, and the
// library attaches and detaches with the loader.
#include "platform/module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct export_line {
    int ordinal;
    std::string name;
    int underscore_ordinal;   // 0: none
    std::string target;       // for "ORD NAME = TARGET"
};

std::vector<export_line> read_exports(const std::string &path)
{
    std::vector<export_line> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream f(line);
        export_line e{0, {}, 0, {}};
        std::string third;
        if (!(f >> e.ordinal >> e.name))
            continue;
        if (f >> third) {
            if (third == "=")
                f >> e.target;
            else
                e.underscore_ordinal = std::stoi(third);
        }
        out.push_back(e);
    }
    return out;
}

class SharedRuntime : public ::testing::Test {
protected:
    void SetUp() override
    {
        mod = plat_load_library("clientrt");
        ASSERT_NE(mod, nullptr);
        const char *src = std::getenv("KIT_SOURCE_DIR");
        ASSERT_NE(src, nullptr);
        lines = read_exports(std::string(src) + "/clientrt/clientrt.exports");
        ASSERT_FALSE(lines.empty());
    }
    void TearDown() override { plat_free_library(mod); }

    void *by_name(const std::string &n) { return plat_get_proc_address(mod, n.c_str()); }
    void *by_ordinal(int o) { return plat_get_proc_by_ordinal(mod, static_cast<uint32_t>(o)); }

    plat_module *mod = nullptr;
    std::vector<export_line> lines;
};

TEST_F(SharedRuntime, EveryNameReachesOneAddressByNameAndByOrdinal)
{
    for (const auto &e : lines) {
        SCOPED_TRACE(e.name);
        void *p = by_name(e.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(by_ordinal(e.ordinal), p);
        // An ordinal below 0x10000 passed as the name is an ordinal, as with the Win32 call.
        EXPECT_EQ(plat_get_proc_address(mod, reinterpret_cast<const char *>(uintptr_t(e.ordinal))), p);
        if (e.underscore_ordinal != 0) {
            EXPECT_EQ(by_name("_" + e.name), p);
            EXPECT_EQ(by_ordinal(e.underscore_ordinal), p);
        }
        if (!e.target.empty()) {
            EXPECT_EQ(by_name(e.target), p);
        }
    }
    EXPECT_EQ(by_ordinal(1053), nullptr);
}

TEST_F(SharedRuntime, AttachedByTheLoaderAndUsable)
{
    using fn = void *(*)();
    auto check = reinterpret_cast<fn>(by_name("CheckAlltcbInit"));
    ASSERT_NE(check, nullptr);
    void *root = check();
    EXPECT_NE(root, nullptr);
    EXPECT_EQ(check(), root);
    auto sqlcode = reinterpret_cast<int32_t *(*)()>(by_name("fnsqlcode"));
    ASSERT_NE(sqlcode, nullptr);
    EXPECT_EQ(*sqlcode(), 0);
    // A second load of the same library shares its state.
    plat_module *again = plat_load_library("libclientrt.so");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(reinterpret_cast<fn>(plat_get_proc_address(again, "CheckAlltcbInit"))(), root);
    plat_free_library(again);
}

TEST_F(SharedRuntime, CodecServicesAndServerQueriesAnswerWithoutAConnection)
{
    using none = int32_t (*)();
    using one = int32_t (*)(int32_t);
    using bytes_in = int32_t (*)(const void *, int32_t);
    using bytes_out = int32_t (*)(void *, int32_t);
    char buf[4] = {};
    for (int o : {716, 717, 722})   // service2, service3, service9
        EXPECT_EQ(reinterpret_cast<none>(by_ordinal(o))(), -1) << o;
    for (int o : {719, 720, 723, 724})   // service5, service6, service10, service11
        EXPECT_EQ(reinterpret_cast<one>(by_ordinal(o))(1), -1) << o;
    for (int o : {718, 725})   // service4, service12
        EXPECT_EQ(reinterpret_cast<bytes_in>(by_ordinal(o))("ab", 2), -1) << o;
    EXPECT_EQ(reinterpret_cast<bytes_out>(by_ordinal(721))(buf, 2), -1);   // service8
    EXPECT_EQ(by_name("service7"), nullptr);

    auto sqlcode = reinterpret_cast<int32_t *(*)()>(by_name("fnsqlcode"));
    char info[108];
    EXPECT_EQ(reinterpret_cast<int32_t (*)(void *)>(by_name("vlm_srvinfo"))(info), -1);
    EXPECT_EQ(*sqlcode(), -1803);
    EXPECT_EQ(reinterpret_cast<int32_t (*)(void *)>(by_name("_iqsrvinfo"))(info), -1);
    EXPECT_EQ(reinterpret_cast<none>(by_name("vlm_iskws"))(), -1);
    EXPECT_EQ(reinterpret_cast<char *(*)()>(by_name("sqli_server_version"))(), nullptr);
}

} // namespace
