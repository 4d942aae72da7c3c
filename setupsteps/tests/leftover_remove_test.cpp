// CARemoveRemainingFiles: the leftovers of the product's location go, in order, reached
// without following links; nothing else is touched.
#include "setup_fixture.h"

#include <unistd.h>

namespace setup_test {
namespace {

// Runs CARemoveRemainingFiles on a scratch tree that SetUp fills with the leftovers and a few
// files to keep, each holding its own relative path as its content. The session gives only a
// ProductCode; the location comes from a product table file named through an environment variable.
// The tests then look at which files are gone, which still hold their content, and what remains
// when the run is blocked, meets links or gets no usable location.
const char *const msg = "msg/en_us/04e4/";
// The leftovers in their order (the message files as the kit's ranges table names them).
const std::vector<std::string> leftovers = {
    "lib/libclientrt07.so", "bin/odbcdrv.gid", "bin/linkset32.gid",
    std::string(msg) + "itoxmsg.pam", std::string(msg) + "sqlrt.iem",
    std::string(msg) + "runtime.iem", std::string(msg) + "csm.iem",
    std::string(msg) + "complex.iem", std::string(msg) + "odbc.iem",
    std::string(msg) + "locale.iem", std::string(msg) + "net.iem",
    std::string(msg) + "os.iem", std::string(msg) + "tarnc.iem",
    std::string(msg) + "tarnmf.iem", std::string(msg) + "iem.gid"};
// What no leftover names: it stays.
const std::vector<std::string> kept = {"lib/libclientrt.so", "bin/setupsteps",
                                       std::string(msg) + "citoxmsg.pam", "msg/notes.txt"};

// Keeps the product table in a scratch folder of its own, apart from the tree whose files are
// counted.
class LeftoverRemove : public SetupTree {
protected:
    kit_test::scratch_dir etc{"setup_products"};

    void SetUp() override
    {
        env.set(PLAT_MSI_PRODUCT_TABLE_ENV, (etc.path() / "products.txt").string());
        // Both products have the same location and differ in the number, 5 against 1.
        products("{KIT} 5 " + dir() + "\n{ADV} 1 " + dir() + "\n");
        for (const auto &f : leftovers)
            tree.write(f, f);
        for (const auto &f : kept)
            tree.write(f, f);
    }
    void products(const std::string &text) { etc.write("products.txt", text); }
    action_run remove(const std::string &code)
    {
        return run(CARemoveRemainingFiles, session({"ProductCode=" + code}));
    }
    void expect_kept(const char *why)
    {
        // Comparing the content shows that a file was neither removed nor altered.
        for (const auto &f : kept)
            EXPECT_EQ(kit_test::slurp(tree.path() / f), f) << why << ": " << f;
    }
};

TEST_F(LeftoverRemove, RemovesTheListAndNothingElse)
{
    action_run got = remove("{KIT}");
    EXPECT_EQ(got.rc, 0u);
    EXPECT_EQ(got.shown, "");
    for (const auto &f : leftovers)
        EXPECT_FALSE(exists(f)) << f;
    expect_kept("first run");
    // Every leftover is missing by now, and a missing file must not count as a failure.
    got = remove("{KIT}");
    EXPECT_EQ(got.rc, 0u) << "nothing left to remove";
    expect_kept("second run");
}

TEST_F(LeftoverRemove, AnAdvertisedProductIsLeftAlone)
{
    products("{ADV} 1 " + dir() + "\n");
    action_run got = remove("{ADV}");
    // The run succeeds without removing anything, so this product is no error either.
    EXPECT_EQ(got.rc, 0u);
    for (const auto &f : leftovers)
        EXPECT_TRUE(exists(f)) << f;
}

TEST_F(LeftoverRemove, AFolderInALeftoversPlaceStopsTheRun)
{
    // Mode bits would not stop root; a folder stops anyone.
    const std::string blocked = std::string(msg) + "csm.iem";
    // The file has to go first, since the next write needs a folder of that name.
    fs::remove(tree.path() / blocked);
    tree.write(blocked + "/inside", "x");
    action_run got = remove("{KIT}");
    EXPECT_EQ(got.rc, 1603u);
    EXPECT_EQ(got.shown, error_box("Could not remove file"));
    // csm.iem has index 6 in the list of 15, so the six entries before it must be gone, while it
    // and the eight after it must still be there.
    auto at = std::find(leftovers.begin(), leftovers.end(), blocked);
    for (auto it = leftovers.begin(); it != leftovers.end(); ++it)
        EXPECT_EQ(exists(*it), it >= at) << *it;
    // The folder is not emptied on the way to the failure.
    EXPECT_TRUE(exists(blocked + "/inside"));
}

TEST_F(LeftoverRemove, LinksAreNeverFollowed)
{
    // msg/en_us is a link to a folder outside the installation: what lies beyond it stays.
    kit_test::scratch_dir outside{"setup_outside"};
    // A rename cannot cross file systems, so both scratch folders have to be on the same one.
    fs::rename(tree.path() / "msg/en_us", outside.path() / "en_us");
    fs::create_symlink(outside.path() / "en_us", tree.path() / "msg/en_us");
    // A leftover that is itself a link: the link goes, what it leads to stays.
    fs::remove(tree.path() / "lib/libclientrt07.so");
    tree.write("lib/libclientrt07.so.0", "library");
    fs::create_symlink("libclientrt07.so.0", tree.path() / "lib/libclientrt07.so");
    action_run got = remove("{KIT}");
    // A link in the path to the message files is no failure: they are passed over silently.
    EXPECT_EQ(got.rc, 0u);
    EXPECT_EQ(got.shown, "");
    EXPECT_FALSE(exists("lib/libclientrt07.so"));
    EXPECT_EQ(kit_test::slurp(tree.path() / "lib/libclientrt07.so.0"), "library");
    // This entry follows the linked library in the list, so removing a link does not end the run.
    EXPECT_FALSE(exists("bin/odbcdrv.gid"));
    for (const auto &f : leftovers) {
        // substr(4) drops the leading "msg/", so msg/en_us/04e4/os.iem is looked for as
        // en_us/04e4/os.iem in the outside folder.
        if (f.rfind(msg, 0) == 0) {
            EXPECT_TRUE(fs::exists(outside.path() / f.substr(4))) << f;
        }
    }
}

TEST_F(LeftoverRemove, LocationAndCodeFailures)
{
    const std::string long_code(300, 'C');
    // A failed read of the code returns its own error, 6, 87 or 234, with a text that ends in a
    // full stop. An empty code and the failures of the location return 1603, with texts that have
    // none. The comparison is exact, so the two similar "invalid parameter" texts are told apart.
    struct row {
        const char *why;
        std::string table;
        std::string code;
        uint32_t read_error;
        uint32_t rc;
        std::string shown;
    } rows[] = {
        {"code: bad handle", "", "{KIT}", 6, 6,
         error_box("An invalid or inactive handle was supplied.")},
        {"code: bad parameter", "", "{KIT}", 87, 87,
         error_box("An invalid parameter was passed to the function.")},
        {"code: too long for its buffer", "", long_code, 0, 234,
         error_box("A buffer was too small to hold the entire value.")},
        {"an empty code", "", "", 0, 1603,
         error_box("An invalid parameter was passed to the function")},
        {"a location too long", "{KIT} 5 /" + std::string(300, 'd') + "/\n", "{KIT}", 0, 1603,
         error_box("A buffer is too small to hold the requested data")},
        {"an unknown product", "", "{OTHER}", 0, 1603,
         error_box("The product is unadvertised or uninstalled")},
        {"a damaged table", "{KIT} 5 " + dir() + "\n{BAD}\n", "{KIT}", 0, 1603,
         error_box("The configuration data is corrupt")},
        {"a relative location", "{KIT} 5 tree/\n", "{KIT}", 0, 1603,
         error_box("The installation directory is not an absolute path")},
        {"no location", "{KIT} 5\n", "{KIT}", 0, 1603,
         error_box("The installation directory is not an absolute path")},
    };
    for (const row &r : rows) {
        // A row with an empty table runs on the one written last: SetUp's for the first four rows,
        // and the overlong location's for the unknown product, whose code is in neither.
        if (!r.table.empty())
            products(r.table);
        // Used in place of remove(), which has no way to make the read of the code fail.
        action_run got = run_with(CARemoveRemainingFiles, "ProductCode", r.code, r.read_error);
        EXPECT_EQ(got.rc, r.rc) << r.why;
        EXPECT_EQ(got.shown, r.shown) << r.why;
        // The tree is not refilled between rows, so a file wrongly removed in one row is also
        // reported in those after it.
        for (const auto &f : leftovers)
            EXPECT_TRUE(exists(f)) << r.why << ": " << f;
    }
}

TEST_F(LeftoverRemove, AMissingLocationHasNothingLeft)
{
    // An absolute path to a folder that was never made, unlike the relative and absent locations
    // above, counts as success.
    products("{KIT} 5 " + dir() + "gone/\n");
    action_run got = remove("{KIT}");
    EXPECT_EQ(got.rc, 0u);
    EXPECT_EQ(got.shown, "");
}

} // namespace
} // namespace setup_test
