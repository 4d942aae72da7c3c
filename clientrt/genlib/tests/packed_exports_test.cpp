// The packed-form and host-variable entries reached through the shared runtime by ordinal
// and by their underscore names compute as the functions themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/module.h"
#include "sqlda.h"
#include "typed_value.h"

namespace {

// Resolves entries of the clientrt library at run time and calls them through function pointers,
// checking for some that ordinal and name give the same address. The fixture loads the module
// before each test and releases it afterwards, so a pointer obtained in a test must not outlive
// it. One test packs an INTEGER, loads it back and formats the same bytes as text; the other
// passes values through host variables and stores a blob descriptor.
class PackedExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        mod_ = plat_load_library("clientrt");
        ASSERT_NE(mod_, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after the assertion in SetUp fails, so the handle can be null here.
        if (mod_ != nullptr)
            plat_free_library(mod_);
    }
    plat_module *mod_ = nullptr;
};

TEST_F(PackedExports, PackAndLoadByOrdinalAndUnderscoreName)
{
    using pack_fn = int32_t (*)(value *, char *, int32_t, int32_t);
    using load_fn = int32_t (*)(const char *, int32_t, int32_t, value *);
    // The cast checks nothing, so the alias must match the exported function's signature exactly.
    const auto pack = reinterpret_cast<pack_fn>(plat_get_proc_by_ordinal(mod_, 196));
    const auto load = reinterpret_cast<load_fn>(plat_get_proc_address(mod_, "_rdataval"));
    ASSERT_NE(pack, nullptr);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(plat_get_proc_address(mod_, "rvaldata"), reinterpret_cast<void *>(pack));
    value v{};
    v.v_type = vlm_sql::SQLINT;
    v.v_val.vlng = 258;
    char out[4];
    ASSERT_EQ(pack(&v, out, vlm_sql::SQLINT, 0), 0);
    // 258 is 1 * 256 + 2, high byte first; the explicit length keeps the leading zero bytes from
    // ending the string.
    EXPECT_EQ(std::string(out, 4), std::string("\0\0\x01\x02", 4));
    value back{};
    ASSERT_EQ(load(out, vlm_sql::SQLINT, 0, &back), 0);
    EXPECT_EQ(back.v_val.vlng, 258);

    using str_fn = int32_t (*)(const char *, int32_t, int32_t, char *, int32_t, int32_t);
    const auto text = reinterpret_cast<str_fn>(plat_get_proc_by_ordinal(mod_, 477));
    ASSERT_NE(text, nullptr);
    char shown[5];
    ASSERT_EQ(text(out, vlm_sql::SQLINT, 0, shown, 5, 0), 0);
    // The five-byte field leaves no room for a terminator, so it is compared by width.
    EXPECT_EQ(std::string(shown, 5), "  258");
}

TEST_F(PackedExports, HostVariableEntries)
{
    using ind_fn = int32_t (*)(int32_t, int32_t, void *, int32_t);
    const auto ind = reinterpret_cast<ind_fn>(plat_get_proc_address(mod_, "__sqindhost"));
    ASSERT_NE(ind, nullptr);
    EXPECT_EQ(plat_get_proc_by_ordinal(mod_, 199), reinterpret_cast<void *>(ind));
    long l = 0;
    EXPECT_EQ(ind(-1, CLONGTYPE, &l, 8), 0);
    EXPECT_EQ(l, -1);

    using hostval_fn = int32_t (*)(sqlvar_struct *, value *);
    using valhost_fn = int32_t (*)(value *, sqlvar_struct *, int16_t *);
    const auto hostval = reinterpret_cast<hostval_fn>(plat_get_proc_by_ordinal(mod_, 198));
    const auto valhost = reinterpret_cast<valhost_fn>(plat_get_proc_address(mod_, "__sqvalhost"));
    ASSERT_NE(hostval, nullptr);
    ASSERT_NE(valhost, nullptr);
    long x = 41;
    sqlvar_struct s{};
    s.sqltype = CLONGTYPE;
    s.sqldata = reinterpret_cast<char *>(&x);
    value v{};
    ASSERT_EQ(hostval(&s, &v), 0);
    // s still points at x, so storing 41 + 1 through it must leave 42 there.
    v.v_val.vlng += 1;
    // Starts nonzero so that the 0 expected below proves the indicator was written.
    int16_t i = 5;
    EXPECT_EQ(valhost(&v, &s, &i), 0);
    EXPECT_EQ(x, 42);
    EXPECT_EQ(i, 0);

    using blob_fn = void (*)(const tblob *, char *);
    const auto store = reinterpret_cast<blob_fn>(plat_get_proc_by_ordinal(mod_, 131));
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(plat_get_proc_address(mod_, "_tblobstore"), reinterpret_cast<void *>(store));
    tblob b{};
    b.tb_size = 0x01020304;
    char img[56];
    store(&b, img);
    EXPECT_EQ(std::string(img + 16, 4), "\x01\x02\x03\x04") << "tb_size, the sixth field";
}

} // namespace
