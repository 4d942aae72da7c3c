// The installer stand-in: session properties with the installer's size word, and the
// product table.
#include "platform/installer.h"

#include "env_guard.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

int32_t as_root() { return 0; }
int32_t as_user() { return 1000; }

// Owns one session and closes it at the end of the scope, also when a failed ASSERT leaves the
// test early. The handle is 0 when the pairs were refused.
struct session_guard {
    plat_msi_handle h;
    explicit session_guard(std::vector<const char *> pairs)
        : h(plat_msi_open_session(static_cast<int>(pairs.size()), pairs.data()))
    {
    }
    ~session_guard() { plat_msi_close_handle(h); }
};

TEST(InstallerProperties, ReadsWithTheSizeWord)
{
    session_guard s({"ProductCode={ABC}", "CustomActionData=/opt/kit/", "Empty=",
                     "ProductCode={DEF}"});
    ASSERT_NE(s.h, 0u);
    // One read: room goes in through the size word, and size_after is what it must hold
    // afterwards, the value's full length without the NUL. "{DEF}" has 5 characters, so a room of
    // 6 fits, while 5 gives "{DEF", more-data and still 5.
    struct row {
        const char *why, *name;
        uint32_t room;
        uint32_t rc;
        uint32_t size_after;
        const char *text;
    } rows[] = {
        {"a later pair replaces an earlier", "ProductCode", 256, 0, 5, "{DEF}"},
        {"exactly fits with its NUL", "ProductCode", 6, 0, 5, "{DEF}"},
        {"one byte short: cut, full length", "ProductCode", 5, PLAT_MSI_MORE_DATA, 5, "{DEF"},
        {"an empty value", "Empty", 4, 0, 0, ""},
        {"an unknown name reads empty", "NoSuch", 4, 0, 0, ""},
        {"the directory", "CustomActionData", 256, 0, 9, "/opt/kit/"},
        {"the system's Version9X is empty", "Version9X", 5, 0, 0, ""},
    };
    for (const row &r : rows) {
        char buf[256];
        // Filled with x so that a missing terminator shows up in the string comparison.
        std::memset(buf, 'x', sizeof buf);
        // Set anew for each row, since the call overwrites it with the length.
        uint32_t size = r.room;
        EXPECT_EQ(plat_msi_get_property(s.h, r.name, buf, &size), r.rc) << r.why;
        EXPECT_EQ(size, r.size_after) << r.why;
        EXPECT_STREQ(buf, r.text) << r.why;
    }
}

TEST(InstallerProperties, RefusesWhatIsNoRead)
{
    session_guard s({"A=1"});
    char buf[8];
    uint32_t size = sizeof buf;
    // A handle number that this test did not open.
    EXPECT_EQ(plat_msi_get_property(s.h + 1000, "A", buf, &size), PLAT_MSI_INVALID_HANDLE);
    EXPECT_EQ(plat_msi_get_property(s.h, nullptr, buf, &size), PLAT_MSI_INVALID_PARAMETER);
    EXPECT_EQ(plat_msi_get_property(s.h, "A", buf, nullptr), PLAT_MSI_INVALID_PARAMETER);
    EXPECT_EQ(plat_msi_get_property(s.h, "A", nullptr, &size), PLAT_MSI_INVALID_PARAMETER);
    // A null buffer is accepted only with a size of 0, which asks for the length: the value "1"
    // gives 1 and more-data. With a non-zero size, as just above, it is an invalid parameter.
    uint32_t zero = 0;
    EXPECT_EQ(plat_msi_get_property(s.h, "A", nullptr, &zero), PLAT_MSI_MORE_DATA);
    EXPECT_EQ(zero, 1u);
    // A seam makes one property fail; lifting it reads it again.
    ASSERT_EQ(plat_msi_fail_property(s.h, "A", PLAT_MSI_INVALID_PARAMETER), 0u);
    EXPECT_EQ(plat_msi_get_property(s.h, "A", buf, &size), PLAT_MSI_INVALID_PARAMETER);
    ASSERT_EQ(plat_msi_fail_property(s.h, "A", 0), 0u);
    EXPECT_EQ(plat_msi_get_property(s.h, "A", buf, &size), 0u);

    // A pair needs an equals sign with a name before it, and a null pair is refused too. An empty
    // value is fine, as the Empty property above shows.
    const char *bad[][1] = {{"NoEquals"}, {"=value"}, {nullptr}};
    for (auto &pairs : bad)
        EXPECT_EQ(plat_msi_open_session(1, pairs), 0u) << (pairs[0] ? pairs[0] : "(null)");
    // No pairs at all still make a valid session, and the array may then be null.
    plat_msi_handle h = plat_msi_open_session(0, nullptr);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(plat_msi_close_handle(h), 0u);
    EXPECT_EQ(plat_msi_close_handle(h), PLAT_MSI_INVALID_HANDLE);
}

TEST(InstallerProperties, AdminUserFollowsTheEffectiveUser)
{
    // A pair cannot make a user root.
    session_guard s({"AdminUser=1"});
    struct row {
        int32_t (*euid)();
        const char *value;
    } rows[] = {{as_root, "1"}, {as_user, ""}};
    for (const row &r : rows) {
        // The session was opened before the source changes, so the differing answers show that the
        // user is looked up at each read and not stored at opening.
        plat_msi_set_euid_source(r.euid);
        char buf[8];
        uint32_t size = sizeof buf;
        EXPECT_EQ(plat_msi_get_property(s.h, "AdminUser", buf, &size), 0u);
        EXPECT_STREQ(buf, r.value);
    }
    // The source outlives the test; left in place, as_user would go on answering in later tests.
    plat_msi_set_euid_source(nullptr);
}

// Gives each test its own table file and points the product-table variable at it. The helper reads
// a location through the size word and returns the status, with the text in out.
class ProductTable : public ::testing::Test {
protected:
    kit_test::scratch_dir dir{"installer_products"};
    kit_test::env_guard env;

    void use_table(const std::string &text)
    {
        auto p = dir.write("products.txt", text);
        env.set(PLAT_MSI_PRODUCT_TABLE_ENV, p.string());
    }
    uint32_t location(const char *code, std::string &out, uint32_t room = 256,
                      const char *property = "InstallLocation")
    {
        // One zero byte more than the call is told about, so out gets a terminated string even
        // when the call writes nothing.
        std::vector<char> buf(room + 1, '\0');
        uint32_t size = room;
        uint32_t rc = plat_msi_get_product_info(code, property, buf.data(), &size);
        out = buf.data();
        return rc;
    }
};

TEST_F(ProductTable, StateAndLocation)
{
    // Comments and blank lines are skipped, spaces or tabs separate the fields, and a carriage
    // return at the end is dropped. The location is the rest of the line, so its inner and
    // trailing spaces count. The first line for a code wins: {A} stays at state 5, unlike session
    // pairs, where the later one replaces.
    use_table("# code state location\n\n"
              "{A} 5 /opt/velmkit/\n"
              "  {B}\t1\t/opt/with space/  \r\n"
              "{C} 2\n"
              "{A} 1 /elsewhere/\n");
    struct row {
        const char *code;
        int32_t state;
        uint32_t rc;
        const char *location;
    } rows[] = {
        {"{A}", 5, 0, "/opt/velmkit/"},
        {"{B}", 1, 0, "/opt/with space/  "},
        {"{C}", 2, 0, ""},
        {"{D}", PLAT_MSI_STATE_UNKNOWN, PLAT_MSI_UNKNOWN_PRODUCT, ""},
    };
    for (const row &r : rows) {
        EXPECT_EQ(plat_msi_query_product_state(r.code), r.state) << r.code;
        std::string loc;
        EXPECT_EQ(location(r.code, loc), r.rc) << r.code;
        EXPECT_EQ(loc, r.location) << r.code;
    }
    std::string loc;
    // A room of 4 leaves three characters and the NUL, hence "/op".
    EXPECT_EQ(location("{A}", loc, 4), PLAT_MSI_MORE_DATA);
    EXPECT_EQ(loc, "/op");
    EXPECT_EQ(location("{A}", loc, 256, "InstallDate"), PLAT_MSI_UNKNOWN_PROPERTY);
    EXPECT_EQ(location("", loc), PLAT_MSI_INVALID_PARAMETER);
    EXPECT_EQ(location("{A}", loc, 256, ""), PLAT_MSI_INVALID_PARAMETER);
    EXPECT_EQ(plat_msi_query_product_state(""), PLAT_MSI_STATE_INVALIDARG);
    EXPECT_EQ(plat_msi_query_product_state(nullptr), PLAT_MSI_STATE_INVALIDARG);
}

TEST_F(ProductTable, DamagedOrUntrustedTablesAreBadConfiguration)
{
    // Each row looks up {A}. In the first row {A}'s own line is sound and comes first, yet the
    // lookup fails, so one bad line condemns the whole table.
    struct row {
        const char *why, *text;
        mode_t mode;
        uint32_t rc;
    } rows[] = {
        {"a code alone", "{A} 5 /opt/\n{B}\n", 0600, PLAT_MSI_BAD_CONFIGURATION},
        {"a state that is no number", "{A} five /opt/\n", 0600, PLAT_MSI_BAD_CONFIGURATION},
        {"a state out of range", "{A} 99999999999 /opt/\n", 0600, PLAT_MSI_BAD_CONFIGURATION},
        {"others may write it", "{A} 5 /opt/\n", 0606, PLAT_MSI_BAD_CONFIGURATION},
        {"a sound table", "{A} 5 /opt/\n", 0644, 0},
    };
    for (const row &r : rows) {
        use_table(r.text);
        // Set explicitly after writing, so the umask has no say in the mode under test. In 0606
        // the last digit lets others write; 0644 lets them only read.
        ASSERT_EQ(chmod((dir.path() / "products.txt").c_str(), r.mode), 0);
        std::string loc;
        EXPECT_EQ(location("{A}", loc), r.rc) << r.why;
    }
    // 2097152 bytes of # would be a single comment line, so only the size can be the reason for
    // the refusal.
    use_table(std::string(2u << 20, '#'));
    std::string loc;
    EXPECT_EQ(location("{A}", loc), PLAT_MSI_BAD_CONFIGURATION) << "too large";
    env.set(PLAT_MSI_PRODUCT_TABLE_ENV, (dir.path() / "missing.txt").string());
    // A missing file counts as a table without products, not as a bad configuration.
    EXPECT_EQ(location("{A}", loc), PLAT_MSI_UNKNOWN_PRODUCT) << "no table";
    EXPECT_EQ(plat_msi_query_product_state("{A}"), PLAT_MSI_STATE_UNKNOWN);
}

} // namespace
