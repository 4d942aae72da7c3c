// Byte tries: the stored form in both layouts gives the same lookups, malformed stored forms
// fail with their status, insertion conflicts, and the linked list of the character maps.
#include <cstring>

#include "lc_support.h"
#include "lc_test_util.h"
#include "lc_trie.h"

namespace {

// Characters A (value 7) and 81 40 (value 9); 81 is only a prefix.
// Run lists follow each other with nothing between them: an end record skips no space.
constexpr const char *nested_form = R"(2 1 1
0000
1 1
4100100104 8100100101 00000000410010010007 00000000
1 1
4000100104 00000000400010010009 00000000
)";
constexpr const char *shared_form = R"(2 1 3
0000
2 2
4100100104 8100100101 000000004000100104 00000000410010010007 00000000400010010009 00000000
1 1 0 0
1 1 1 1
)";

// The same shared trie with its node records spelled otherwise: on one line, with signs,
// leading zeros, tabs and line ends between the fields, the last one ending the file.
constexpr const char *shared_packed_form = R"(2 1 3
0000
2 2
4100100104 8100100101 000000004000100104 00000000410010010007 00000000400010010009 00000000
1 1 0 0 1 1 1 1
)";
constexpr const char *shared_spelled_form =
    "2 1 3\n0000\n2 2\n4100100104 8100100101 000000004000100104 00000000410010010007 "
    "00000000400010010009 00000000\n+1 01\t0\n\n0 \t1\n1\n01\n1";

struct trie_file {
    explicit trie_file(const std::string &text)
    {
        path = dir.write("trie.txt", text);
        stream = zq_fopen(path.string().c_str(), "r");
        EXPECT_NE(stream, nullptr);
        uint16_t zero = 0;
        trie = zq_mbtree_create(2, 0, &zero);
    }
    ~trie_file()
    {
        zq_mbtree_free(trie);
        if (stream != nullptr)
            zq_fclose(stream);
    }
    int32_t read() { return zq_mbtree_read(stream, trie, ZQ_MB_MAX, zq_read_value16); }

    lc_test::temp_dir dir;
    lc_test::fs::path path;
    FILE *stream = nullptr;
    zq_mbtree *trie = nullptr;
};

// A context only for its error word.
struct err_ctx {
    zq_locale *ctx() { return reinterpret_cast<zq_locale *>(&word); }
    int32_t word = 0;
};

class StoredLayouts : public ::testing::TestWithParam<const char *> {};

TEST_P(StoredLayouts, LookupsAgree)
{
    trie_file f(GetParam());
    ASSERT_EQ(f.read(), 0);
    EXPECT_EQ(f.trie->status, 0u);
    EXPECT_EQ(zq_mbtree_maxlen(f.trie), 2);
    EXPECT_EQ(zq_mbtree_minlen(f.trie), 1);

    struct lookup {
        std::vector<unsigned char> bytes;
        int32_t limit; // -1: none
        int value;     // -1: fails
        int32_t len;
        int32_t err;
    } cases[] = {
        {{0x41}, -1, 7, 1, 0},
        {{0x81, 0x40}, -1, 9, 2, 0},
        {{0x81, 0x41}, -1, -1, 2, ZQ_EILSEQ},
        {{0x42}, -1, -1, 1, ZQ_EILSEQ},
        {{0x81, 0x40}, 2, 9, 2, 0},
        {{0x81, 0x40}, 1, -1, 1, ZQ_EINVAL},
        {{0x41}, 0, -1, 0, ZQ_EINVAL},
    };
    for (const lookup &c : cases) {
        err_ctx e;
        int32_t len = -5;
        const unsigned char *v =
            c.limit < 0 ? zq_mbtree_value(c.bytes.data(), f.trie, &len, e.ctx())
                        : zq_mbtree_nvalue(c.bytes.data(), f.trie, c.limit, &len, e.ctx());
        SCOPED_TRACE(testing::Message() << "bytes " << int(c.bytes[0]) << " limit " << c.limit);
        EXPECT_EQ(v == nullptr ? -1 : zq_value16(v), c.value);
        EXPECT_EQ(len, c.len);
        EXPECT_EQ(e.word, c.err);
    }
    err_ctx e;
    EXPECT_EQ(zq_value16(zq_mbtree_wvalue(e.ctx(), 0x8140, f.trie)), 9);
    EXPECT_EQ(zq_value16(zq_mbtree_wvalue(e.ctx(), 0x41, f.trie)), 7);
    EXPECT_EQ(zq_value16(zq_mbtree_value16(0x8140, f.trie, 2, e.ctx())), 9);
    EXPECT_EQ(e.word, 0);
    EXPECT_EQ(zq_mbtree_wvalue(e.ctx(), 0x81, f.trie), nullptr);
    EXPECT_EQ(e.word, ZQ_EILSEQ);
    e.word = 0;
    EXPECT_EQ(zq_mbtree_value16(0x8140, f.trie, 1, e.ctx()), nullptr);
    EXPECT_EQ(e.word, ZQ_EINVAL);
    e.word = 0;
    EXPECT_EQ(zq_mbtree_value16(0x4100, f.trie, 2, e.ctx()), nullptr);
    EXPECT_EQ(e.word, ZQ_EILSEQ);
    EXPECT_EQ(zq_mbtree_charlen(reinterpret_cast<const unsigned char *>("\x81\x40"), f.trie, e.ctx()), 2);
    EXPECT_EQ(zq_mbtree_max_value16(f.trie), 9u);
}

INSTANTIATE_TEST_SUITE_P(Trie, StoredLayouts, ::testing::Values(nested_form, shared_form, shared_packed_form,
                                                            shared_spelled_form));

TEST(StoredForm, MinimumLengthTwoFindsSmallWideValuesAsTwoBytes)
{
    trie_file f("2 2 1\n0000\n1 0\n0000100101 00000000\n1 1\n4100100104 00000000"
                "410010010005 00000000\n");
    ASSERT_EQ(f.read(), 0);
    err_ctx e;
    EXPECT_EQ(zq_value16(zq_mbtree_wvalue(e.ctx(), 0x41, f.trie)), 5);
    EXPECT_EQ(zq_value16(zq_mbtree_wvalue(e.ctx(), 0x0041, f.trie)), 5);
    // Above 0xFFFFFF a value always takes four bytes.
    EXPECT_EQ(zq_mbtree_wvalue(e.ctx(), 0x01000041, f.trie), nullptr);
    EXPECT_EQ(e.word, ZQ_EILSEQ);
}

// A shared trie of three-byte characters E0..E3 xx yy (xx 80..84, yy 80 or 81) and the
// one-byte A.  Value block k gives 80 the value k + 1 and 81 the value 0x100 + k; block 13
// gives A 7.  The records below E1 repeat those below E0 across a line end, those below E3
// across tabs; those below E2 begin with the same text, longer than what tells repeated
// records apart at first, but its last number goes on (block 12).
const int repeated_blocks[4][5] = {{0, 1, 2, 3, 1}, {0, 1, 2, 3, 1}, {0, 1, 2, 3, 12}, {0, 1, 2, 3, 1}};

std::string repeated_subtrees_form()
{
    // The lists follow each other with nothing between them.
    std::string text = "3 1 3\n0000\n3 14\n"
                       "4100100104 E000100401 000000008000100501 000000008000100204 00000000";
    char block[64];
    for (int k = 0; k < 13; ++k) {
        snprintf(block, sizeof block, "80002001%04X%04X 00000000", k + 1, 0x100 + k);
        text += block;
    }
    text += "410010010007 00000000\n";
    text += "1 1 0 13 ";
    text += "1 0 1 0 1 1 2 0 1 1 2 1 1 1 2 2 1 1 2 3 1 1 2 1 ";      // E0
    text += "1 0 1 0\n1 1 2 0 1 1 2 1 1 1 2 2\n1 1 2 3 1 1 2 1 ";   // E1
    text += "1 0 1 0 1 1 2 0 1 1 2 1 1 1 2 2 1 1 2 3 1 1 2 12 ";     // E2
    text += "1 0 1 0\t1 1 2 0\t1 1 2 1 1 1 2 2 1 1 2 3\t1 1 2 1\n"; // E3
    return text;
}

TEST(StoredForm, RepeatedRecordsAreReadAsTheSameNodes)
{
    trie_file f(repeated_subtrees_form());
    ASSERT_EQ(f.read(), 0);
    err_ctx e;
    EXPECT_EQ(zq_value16(zq_mbtree_wvalue(e.ctx(), 0x41, f.trie)), 7);
    for (uint32_t lead = 0xE0; lead <= 0xE3; ++lead) {
        for (uint32_t mid = 0x80; mid <= 0x84; ++mid) {
            int k = repeated_blocks[lead - 0xE0][mid - 0x80];
            uint32_t wc = lead << 16 | mid << 8;
            SCOPED_TRACE(testing::Message() << std::hex << wc);
            EXPECT_EQ(zq_value16(zq_mbtree_wvalue(e.ctx(), wc | 0x80, f.trie)), k + 1);
            EXPECT_EQ(zq_value16(zq_mbtree_wvalue(e.ctx(), wc | 0x81, f.trie)), 0x100 + k);
            EXPECT_EQ(zq_mbtree_wvalue(e.ctx(), wc | 0x82, f.trie), nullptr);
        }
    }
    EXPECT_EQ(e.word, ZQ_EILSEQ);
    // Every character once, in byte order.
    std::vector<uint32_t> seen;
    zq_mbtree_walk(
        f.trie,
        [](void *arg, const unsigned char *bytes, int32_t len, const unsigned char *) {
            uint32_t wc = 0;
            for (int32_t i = 0; i < len; ++i)
                wc = wc << 8 | bytes[i];
            static_cast<std::vector<uint32_t> *>(arg)->push_back(wc);
            return true;
        },
        &seen);
    ASSERT_EQ(seen.size(), 41u);
    EXPECT_EQ(seen.front(), 0x41u);
    EXPECT_EQ(seen.back(), 0xE38481u);
    EXPECT_EQ(zq_mbtree_max_value16(f.trie), 0x10Cu);
}

struct bad_form {
    const char *name;
    const char *text;
    uint32_t status;
};

class MalformedForms : public ::testing::TestWithParam<bad_form> {};

TEST_P(MalformedForms, FailWithStatus)
{
    trie_file f(GetParam().text);
    EXPECT_EQ(f.read(), -1);
    EXPECT_EQ(f.trie->status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Trie, MalformedForms,
    ::testing::Values(
        bad_form{"TooLong", "5 1 1\n0000\n1 0\n00000000\n", ZQ_ECHARLEN},
        bad_form{"NoMinimum", "2 0 1\n0000\n1 0\n00000000\n", ZQ_ECHARLEN},
        bad_form{"DeeperThanDeclared", "1 1 1\n0000\n1 0\n8100100101 00000000\n1 0\n00000000\n",
                 ZQ_ECHARLEN},
        bad_form{"RunPastEnd", "1 1 1\n0000\n1 0\nF00010200004 00000000\n", ZQ_ENOMEM},
        bad_form{"BadHex", "1 1 1\n0000\n1 0\n00001100ZZ 00000000\n", ZQ_ENOMEM},
        bad_form{"Truncated", "2 1 1\n0000\n1 0\n8100100101 00000000\n", ZQ_ENOMEM},
        bad_form{"NoHeader", "x", ZQ_ENOMEM},
        bad_form{"SpaceAfterEndRecord", "1 1 1\n0000\n1 1\n0000110004 00000000 410010010001 00000000\n",
                 ZQ_ENOMEM},
        bad_form{"SharedStateOutOfRange", "1 1 3\n0000\n1 0\n0000110004 00000000\n1 0 1 0\n",
                 ZQ_ENOMEM},
        bad_form{"SharedValueOutOfRange",
                 "1 1 3\n0000\n1 1\n0000110004 00000000410010010001 00000000\n1 1 0 2\n",
                 ZQ_ENOMEM},
        bad_form{"SharedNegativeCount", "1 1 3\n0000\n-1 0\n", ZQ_ENOMEM},
        // The records below E1's child repeat those below E0, one byte deeper than allowed.
        bad_form{"SharedRepeatedDeeperThanDeclared",
                 "3 1 3\n0000\n4 0\nE000100201 000000008000100501 000000008000100204 00000000"
                 "8000100101 00000000\n1 0 0 0 1 0 1 0 1 0 2 0 1 0 2 0 1 0 2 0 1 0 2 0 1 0 2 0 "
                 "1 0 3 0 1 0 1 0 1 0 2 0 1 0 2 0 1 0 2 0 1 0 2 0 1 0 2 0\n",
                 ZQ_ECHARLEN}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Insert, ConflictsAndLengths)
{
    zq_mbtree *t = zq_mbtree_create(2, 0, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(zq_mbtree_maxlen(t), 0);
    EXPECT_EQ(zq_mbtree_minlen(t), 4);
    EXPECT_TRUE(zq_mbtree_empty(t));
    const unsigned char a[] = {0x41};
    const unsigned char ab[] = {0x41, 0x42};
    const unsigned char lead[] = {0x81};
    const unsigned char two[] = {0x81, 0x40};
    uint16_t v = 3;
    EXPECT_EQ(zq_mbtree_insert(t, two, 2, &v), 0);
    EXPECT_EQ(zq_mbtree_insert(t, a, 1, nullptr), 0);
    EXPECT_EQ(zq_mbtree_insert(t, a, 1, nullptr), 0); // twice is allowed
    EXPECT_EQ(zq_mbtree_insert(t, ab, 2, nullptr), -1); // a shorter character is its prefix
    EXPECT_EQ(zq_mbtree_insert(t, lead, 1, nullptr), -1); // the prefix of a longer one
    EXPECT_EQ(t->status, 0u);
    EXPECT_EQ(zq_mbtree_insert(t, a, 5, nullptr), -1);
    EXPECT_EQ(zq_mbtree_maxlen(t), 2);
    EXPECT_EQ(zq_mbtree_minlen(t), 1);
    err_ctx e;
    EXPECT_EQ(zq_value16(zq_mbtree_value(two, t, nullptr, e.ctx())), 3);
    EXPECT_EQ(zq_value16(zq_mbtree_value(a, t, nullptr, e.ctx())), 0); // the default
    EXPECT_FALSE(zq_mbtree_empty(t));
    zq_mbtree_free(t);
    zq_mbtree_free(nullptr);
}

TEST(DoublyLinkedList, InsertRemoveAndWalkOrder)
{
    zq_dlist list{};
    int values[] = {1, 2, 3, 4};
    // Filled at the front: walked from the last node back, in insertion order.
    for (int &v : values)
        ASSERT_NE(zq_dlist_insert(&list, nullptr, &v, sizeof v), nullptr);
    std::vector<int> seen;
    for (zq_dlist_node *n = list.last; n != nullptr; n = n->prev)
        seen.push_back(*static_cast<int *>(n->payload));
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
    int five = 5;
    zq_dlist_node *after_last = zq_dlist_insert(&list, list.last, &five, sizeof five);
    EXPECT_EQ(list.last, after_last);
    zq_dlist_remove(&list, list.first);
    zq_dlist_remove(&list, after_last);
    seen.clear();
    for (zq_dlist_node *n = list.first; n != nullptr; n = n->next)
        seen.push_back(*static_cast<int *>(n->payload));
    EXPECT_EQ(seen, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(list.first->prev, nullptr);
    zq_dlist_free(&list);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
}

} // namespace
