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

// Reads the export list from the source tree into records and holds the loaded library against it:
// each listed name, ordinal and alias has to lead to the same address. The other tests look
// functions up by name or ordinal, cast them to their signatures and call them, to show that the
// library works once loaded, even with no connection. The fixture loads the library and parses the
// list anew for each test, and releases the library afterwards.
struct export_line {
    int ordinal;
    std::string name;
    int underscore_ordinal;   // 0: none
    std::string target;       // for "ORD NAME = TARGET"
};

// Takes lines of the form "5 foo", "5 foo 6" or "5 foo = bar": the third word is either the
// ordinal of the underscore name or an equals sign before the alias target. A file that cannot be
// opened gives an empty list, which SetUp rejects.
std::vector<export_line> read_exports(const std::string &path)
{
    std::vector<export_line> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Drops a comment. Without a '#', find gives npos and the whole line stays.
        line = line.substr(0, line.find('#'));
        std::istringstream f(line);
        export_line e{0, {}, 0, {}};
        std::string third;
        // Blank lines and pure comment lines have no ordinal and name to read and are skipped
        // here.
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
        // Needed before the comparisons: a missing name and a missing ordinal are both null and
        // would compare equal.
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
    // An ordinal outside the list has to give null, not some neighbouring function.
    EXPECT_EQ(by_ordinal(1053), nullptr);
}

TEST_F(SharedRuntime, AttachedByTheLoaderAndUsable)
{
    using fn = void *(*)();
    auto check = reinterpret_cast<fn>(by_name("CheckAlltcbInit"));
    ASSERT_NE(check, nullptr);
    void *root = check();
    EXPECT_NE(root, nullptr);
    // The second call has to return the same root, not build another.
    EXPECT_EQ(check(), root);
    auto sqlcode = reinterpret_cast<int32_t *(*)()>(by_name("fnsqlcode"));
    ASSERT_NE(sqlcode, nullptr);
    EXPECT_EQ(*sqlcode(), 0);
    // A second load of the same library shares its state.
    plat_module *again = plat_load_library("libclientrt.so");
    ASSERT_NE(again, nullptr);
    // The file name and the short name "clientrt" have to lead to one loaded instance; a second
    // copy would have a root of its own.
    EXPECT_EQ(reinterpret_cast<fn>(plat_get_proc_address(again, "CheckAlltcbInit"))(), root);
    // Pairs with the second load only; the fixture's own handle is released in TearDown.
    plat_free_library(again);
}

TEST_F(SharedRuntime, CodecServicesAndServerQueriesAnswerWithoutAConnection)
{
    using none = int32_t (*)();
    using one = int32_t (*)(int32_t);
    using bytes_in = int32_t (*)(const void *, int32_t);
    using bytes_out = int32_t (*)(void *, int32_t);
    char buf[4] = {};
    // The ordinals are grouped by signature, because each pointer has to be cast to its function's
    // real type before the call.
    for (int o : {716, 717, 722})   // service2, service3, service9
        EXPECT_EQ(reinterpret_cast<none>(by_ordinal(o))(), -1) << o;
    for (int o : {719, 720, 723, 724})   // service5, service6, service10, service11
        EXPECT_EQ(reinterpret_cast<one>(by_ordinal(o))(1), -1) << o;
    for (int o : {718, 725})   // service4, service12
        EXPECT_EQ(reinterpret_cast<bytes_in>(by_ordinal(o))("ab", 2), -1) << o;
    EXPECT_EQ(reinterpret_cast<bytes_out>(by_ordinal(721))(buf, 2), -1);   // service8
    // The ordinals run on without a gap although the names do not: service6 is 720 and service8 is
    // 721.
    EXPECT_EQ(by_name("service7"), nullptr);

    auto sqlcode = reinterpret_cast<int32_t *(*)()>(by_name("fnsqlcode"));
    char info[108];
    EXPECT_EQ(reinterpret_cast<int32_t (*)(void *)>(by_name("vlm_srvinfo"))(info), -1);
    // The return value says only that the call failed; the reason is left in the thread's SQL
    // code.
    EXPECT_EQ(*sqlcode(), -1803);
    EXPECT_EQ(reinterpret_cast<int32_t (*)(void *)>(by_name("_iqsrvinfo"))(info), -1);
    EXPECT_EQ(reinterpret_cast<none>(by_name("vlm_iskws"))(), -1);
    EXPECT_EQ(reinterpret_cast<char *(*)()>(by_name("sqli_server_version"))(), nullptr);
}

// The runtime foundation's own names, each under both names (the few single names apart).
// Not yet: the code-set conversion entries (vlm_zq_cv_*, vlm_zq_conv_needed) and the
// date-format reload (getlvxfmt).
TEST_F(SharedRuntime, RuntimeFoundationNamesUnderBothNames)
{
    // Names that already begin with an underscore get a second one in the loop below: "_sqgetuser"
    // is also looked up as "__sqgetuser".
    const char *const pairs[] = {
        "_setmsgfile", "a_kwcheck", "bycmpr", "bycopy", "byfill", "byleng", "charcmp", "ldchar",
        "lddblnull", "ldfltnull", "ldlong", "mmsgtext", "rdownshift", "rget_lmsg", "rgetmsg",
        "rgetlmsg", "rldctype", "rseekmsg", "rmsgfname", "rupshift", "stcat", "stchar", "stchr",
        "stcmpr", "stcopy", "stdblnull", "stfltnull", "stleng", "stlong", "fninetlogin",
        "fntoerrno", "fnforkflag", "fnmonback", "fnmonfront", "_sqgetuser", "initlocator",
        "remloctmp", "rmktemp", "ggetenv", "vlm_getenv", "vlm_putenv", "_velmcexp",
        "vlm_zq_init", "_oscpevlist", "_osfreevlist", "_oscsevlist", "lvx_env", "vlm_byleng",
        "cmprstr", "vlmOS_set_thrfunc", "gcatfpath", "gpathname",
    };
    const char *const singles[] = {"NT_access", "CheckAlltcbInit", "CheckOsInit", "CheckGenInit",
                                   "CheckGlobInit", "GetAllTcb", "GetSqliTcb", "service15",
                                   "service16", "service17", "service30", "service31",
                                   "service32"};
    // Holds pointers into lines, which must not grow or be reassigned while the map is in use.
    std::map<std::string, const export_line *> listed;
    for (const auto &e : lines)
        listed[e.name] = &e;
    for (const char *n : pairs) {
        SCOPED_TRACE(n);
        ASSERT_NE(by_name(n), nullptr);
        EXPECT_EQ(by_name(std::string("_") + n), by_name(n));
    }
    // The second name here also changes case, so the plain rule of adding an underscore would not
    // find it.
    for (const auto &odd :
         {std::pair{"SqlFreeMem", "_sqlfreemem"}, {"Mondecm", "_mondecm"}, {"Monsep", "_monsep"}}) {
        ASSERT_NE(by_name(odd.first), nullptr) << odd.first;
        EXPECT_EQ(by_name(odd.second), by_name(odd.first)) << odd.first;
    }
    for (const char *n : singles) {
        EXPECT_NE(by_name(n), nullptr) << n;
        EXPECT_EQ(by_name(std::string("_") + n), nullptr) << n;
    }
    // Guards the next line: operator[] on an absent name would insert a null pointer, which would
    // then be dereferenced.
    ASSERT_EQ(listed.count("byleng"), 1u);
    EXPECT_EQ(listed["byleng"]->ordinal, 179);
}

TEST_F(SharedRuntime, TextHelpersByOrdinal)
{
    auto byleng = reinterpret_cast<int32_t (*)(const char *, int32_t)>(by_ordinal(179));
    ASSERT_NE(byleng, nullptr);
    // Trailing blanks do not count: of the 5 characters given, 2 remain.
    EXPECT_EQ(byleng("ab   ", 5), 2);
    auto kwcheck = reinterpret_cast<int32_t (*)(const char *)>(by_name("a_kwcheck"));
    EXPECT_EQ(kwcheck("Select"), 0);
    // The whole word has to match: one letter more is no keyword, while the mixed case above is
    // accepted.
    EXPECT_EQ(kwcheck("selects"), -1);
    auto upshift = reinterpret_cast<void (*)(char *)>(by_name("_rupshift"));
    // An array, not a pointer to a literal, because the function changes the text in place.
    char text[] = "where";
    upshift(text);
    EXPECT_STREQ(text, "WHERE");
    auto user = reinterpret_cast<char *(*)()>(by_name("_sqgetuser"));
    ASSERT_NE(user(), nullptr);
    EXPECT_NE(user()[0], '\0');
}

} // namespace
