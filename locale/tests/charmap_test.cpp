// Character maps: loading by file name and by code-set number, symbols and ranges in the
// trie and the tables, the static error objects, and malformed maps.
#include <cstring>

#include "lc_charmap.h"
#include "lc_support.h"
#include "lc_test_util.h"
#include "zq_api.h"
#include "zq_charmap.h"

namespace {

std::string map_dir() { return (lc_test::fixtures() / "charmap").string(); }

// The error accessor is declared for a locale, so the map goes in under a cast. The length table
// below clears cm->error and reads the result back through here, so both must reach the same
// number.
int32_t error_of(zq_charmap *cm) { return *_zq_ext_errno(reinterpret_cast<zq_locale *>(cm)); }

const unsigned char *u(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

// The code-set lookups read the registry of the build tree.
void use_build_registry(lc_test::env_guard &env)
{
    // Without KIT_BUILD_DIR the registry is looked up from the current directory, so the tests
    // must then be started in the build tree.
    const char *build = std::getenv("KIT_BUILD_DIR");
    env.set("VELMORTADIR", build != nullptr ? build : ".");
}

class Charmap : public ::testing::Test {
protected:
    void SetUp() override { use_build_registry(env.env); }
    // Runs after a failed assertion too, and before env is destroyed, so a map is released while
    // its environment still stands. It is also reached with cm still null.
    void TearDown() override { zq_cm_unload(cm); }
    lc_test::isolated_env env;
    zq_charmap *cm = nullptr;
};

TEST_F(Charmap, SymbolsRangesAndConflicts)
{
    ASSERT_EQ(zq_cm_load(&cm, "good.cmo", nullptr, map_dir().c_str()), 0);
    EXPECT_STREQ(zq_cm_csname(cm), "tstset");
    EXPECT_EQ(zq_cm_srcver(cm), 7);
    EXPECT_EQ(zq_cm_cmpver(cm), 3);
    // Loading by file name leaves the code-set number unset; compare the load by code set further
    // down, which records one.
    EXPECT_EQ(cm->csnum, ZQ_CS_NONE);
    EXPECT_EQ(zq_mb_cm_max(cm), 2);
    EXPECT_EQ(zq_mb_cm_min(cm), 1);

    // Each row gives the bytes, how many of them may be read, and the expected length and error.
    // The range starts at 0x3021 and counts 94, so its last member is 0x3021 + 93 = 0x307E and
    // 0x307F falls just outside. A lone 0x30 is a valid start cut short, which gives ZQ_EINVAL
    // instead of ZQ_EILSEQ.
    struct len_case {
        const char *bytes;
        int32_t n;
        int32_t len;
        int32_t err;
    } cases[] = {
        {"A", 1, 1, 0},
        {"\x81\x40", 2, 1, 0}, // 0x81 came first as a character: 81 40 added nothing
        {"\x30\x21", 2, 2, 0}, // first of the range
        {"\x30\x7E", 2, 2, 0}, // its 94th
        {"\x30\x7F", 2, -1, ZQ_EILSEQ},
        {"\x30", 1, -1, ZQ_EINVAL},
        {"A", 0, -1, ZQ_EINVAL},
        {"C", 1, -1, ZQ_EILSEQ},
    };
    for (const len_case &c : cases) {
        // Rows that succeed expect 0, so an error left by the row before must not show through.
        cm->error = 0;
        EXPECT_EQ(zq_cm_mblen(cm, u(c.bytes), c.n), c.len) << c.bytes;
        EXPECT_EQ(error_of(cm), c.err) << c.bytes;
    }
    EXPECT_EQ(zq_cm_mblen(cm, nullptr, 4), 0);

    // The range's name entry holds its record; the redefined bytes 41 find the later line
    // first in their bucket.
    zq_dlist &names = cm->name_table[zq_sym_name_hash("j0000")];
    const zq_symentry *range = nullptr;
    // Other names can share the hash bucket, so each entry's name is compared.
    for (zq_dlist_node *n = names.last; n != nullptr; n = n->prev)
        if (strcmp(static_cast<zq_symentry *>(n->payload)->name, "j0000") == 0)
            range = static_cast<zq_symentry *>(n->payload);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->kind, ZQ_SYM_RANGE);
    ASSERT_NE(range->ranges.first, nullptr);
    auto *r = static_cast<zq_symrange *>(range->ranges.first->payload);
    EXPECT_EQ(r->count, 94);
    EXPECT_EQ(r->first_number, 101);
    EXPECT_EQ(zq_bytes_value(&r->first), 0x3021u);
    zq_bytes a{1, {0x41}};
    zq_dlist &bucket = cm->byte_table[zq_sym_bytes_hash(&a)];
    const zq_symentry *newest = nullptr;
    // Walks from the tail and stops at the first entry with equal bytes, so the definition nearest
    // the tail wins; finding A2 shows that the later line is the one there.
    for (zq_dlist_node *n = bucket.last; n != nullptr && newest == nullptr; n = n->prev) {
        auto *e = static_cast<zq_symentry *>(n->payload);
        if (zq_bytes_equal(&e->bytes, &a))
            newest = e;
    }
    ASSERT_NE(newest, nullptr);
    EXPECT_STREQ(newest->name, "A2");
}

TEST_F(Charmap, CodeSetNumberNamesTheFile)
{
    // The setting has to be in the environment before zq_diag_settings runs, and both before the
    // load, whose line is then expected last in the log.
    env.env.set("LVXLOG", "on");
    zq_diag_settings();
    ASSERT_EQ(zq_cm_load(&cm, "en_us.8859-1", nullptr, map_dir().c_str()), 0);
    // 0x0333 is 819 in decimal (3*256 + 3*16 + 3), and the same four hex digits form the file name
    // 0333.cmo.
    EXPECT_EQ(cm->csnum, 0x0333);
    std::vector<std::string> log = lc_test::lines_of(lc_test::read_file(env.log_file()));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Opened: " + map_dir() + "/0333.cmo");
}

TEST_F(Charmap, FoundByTheSearchInTheMapDirectory)
{
    // Builds a small tree of its own: the registry line gives 8859-1 the number 819, which is
    // 0x0333, so the search must arrive at 0333.cmo beside it.
    env.dir.write("root/lvx/cm3/0333.cmo", lc_test::read_file(lc_test::fixtures() / "charmap" / "0333.cmo"));
    env.dir.write("root/lvx/cm3/registry", "8859-1 819\n");
    // Replaces the build tree chosen in SetUp. With a null directory passed to the load, this root
    // decides where the map is found.
    env.env.set("VELMORTADIR", env.dir.str() + "/root");
    ASSERT_EQ(zq_cm_load(&cm, "en_us.8859-1", nullptr, nullptr), 0);
    EXPECT_EQ(zq_mb_cm_max(cm), 2);
}

TEST_F(Charmap, NotFoundGivesTheStaticObject)
{
    // Failure still sets cm to an object that carries the error, so a caller tells failure by the
    // return value and not by a null pointer.
    EXPECT_EQ(zq_cm_load(&cm, "missing.cmo", nullptr, map_dir().c_str()), -1);
    ASSERT_NE(cm, nullptr);
    EXPECT_EQ(error_of(cm), ZQ_ENOFILE);
    zq_cm_unload(cm); // ignored: the object is static
    EXPECT_EQ(error_of(cm), ZQ_ENOFILE);
}

TEST_F(Charmap, EmptyAndTwoByteMaps)
{
    ASSERT_EQ(zq_cm_load(&cm, "empty.cmo", nullptr, map_dir().c_str()), 0);
    // A map without characters has a maximum of 0 and a minimum of 4, so code that uses both
    // cannot assume that the minimum is the smaller.
    EXPECT_EQ(zq_mb_cm_max(cm), 0);
    EXPECT_EQ(zq_mb_cm_min(cm), 4);
    zq_cm_unload(cm);
    // Cleared so that TearDown cannot release the first map a second time if the next load leaves
    // the pointer alone.
    cm = nullptr;
    ASSERT_EQ(zq_cm_load(&cm, "twobyte.cmo", nullptr, map_dir().c_str()), 0);
    EXPECT_EQ(zq_mb_cm_max(cm), 2);
    EXPECT_EQ(zq_mb_cm_min(cm), 2);
    EXPECT_EQ(zq_cm_mblen(cm, u("\x81\x7E"), 2), 2);
    EXPECT_EQ(zq_cm_mblen(cm, u("\x81\x7F"), 2), -1);
    // The zero first byte belongs to the character: the length is given as 2, so it does not end
    // the text.
    EXPECT_EQ(zq_cm_mblen(cm, u("\x00\x41"), 2), 2);
}

struct bad_map {
    const char *file;
    int32_t err;
};

class MalformedMaps : public ::testing::TestWithParam<bad_map> {};

TEST_P(MalformedMaps, FailWithTheirNumberAndUnloadOnce)
{
    lc_test::isolated_env env;
    zq_charmap *cm = nullptr;
    // The malformed files sit in a directory of their own, which is passed explicitly, so this
    // test does not point the environment at the build registry.
    std::string dir = map_dir() + "/bad";
    EXPECT_EQ(zq_cm_load(&cm, GetParam().file, nullptr, dir.c_str()), -1);
    ASSERT_NE(cm, nullptr);
    EXPECT_EQ(error_of(cm), GetParam().err);
    // A failed map no longer holds its trie; its accessors still answer.
    EXPECT_EQ(zq_mb_cm_max(cm), 0);
    EXPECT_EQ(zq_cm_mblen(cm, u("A"), 1), -1);
    zq_cm_unload(cm);
}

INSTANTIATE_TEST_SUITE_P(
    Charmap, MalformedMaps,
    ::testing::Values(bad_map{"wrong_type.cmo", ZQ_EBADOBJ},
                      bad_map{"wrong_version.cmo", ZQ_EVERSION},
                      bad_map{"ends_in_header.cmo", ZQ_EBADOBJ},
                      bad_map{"count.cmo", ZQ_EBADOBJ}, bad_map{"kind.cmo", ZQ_EBADOBJ},
                      bad_map{"long_name.cmo", ZQ_EBADOBJ},
                      bad_map{"range_wraps.cmo", ZQ_EBADOBJ},
                      bad_map{"truncated.cmo", ZQ_EBADOBJ}),
    [](const auto &info) {
        std::string n = info.param.file;
        // Test names may not hold dots, so the name is cut at the first one and underscores become
        // X: wrong_type.cmo runs as wrongXtype.
        n = n.substr(0, n.find('.'));
        for (char &c : n)
            if (c == '_')
                c = 'X';
        return n;
    });

} // namespace
