// The tagged fields: round trips of every item kind with the environment list and client
// information, the reader's edge cases as a table of runs, every cut of a run, and the
// writer's limits.
#include "asfc_fixture.h"

namespace asfc_test {
namespace {

using Tags = Codec;

// Reads a run of tags from the start of b; the bytes consumed through *used.
int32_t read_tags(asf_callctl *ctl, bytes &b, decoded &d, int32_t *used, int32_t cap = -1)
{
    // The codec takes the cursor by address and moves it, so it gets a local copy and b itself
    // stays where it is for the caller.
    unsigned char *pos = b.data();
    *used = 0;
    // A negative cap means the whole vector. Zero is a real limit, which the cut test relies on
    // for its first pass.
    if (cap < 0)
        cap = static_cast<int32_t>(b.size());
    return asfc_tags_codec(ctl, ASFC_READ, &pos, used, &cap, &d.item, &d.env, &d.info);
}

// Encodes one request and returns the run with an end tag added, or an empty vector when the codec
// fails. A success holds at least the two end tag bytes, so empty() is a clear sign of failure.
bytes write_tags(asf_callctl *ctl, asf_connitem *item, evlist *env, asf_clientinfo *info,
                 int32_t cap = 4096)
{
    // Four guard bytes of 0xEE lie beyond cap. The codec is told only about cap, so a refused
    // write that ran over shows up as a changed guard byte.
    bytes out(static_cast<size_t>(cap) + 4, 0xEE);
    unsigned char *pos = out.data();
    int32_t used = 0;
    if (asfc_tags_codec(ctl, ASFC_WRITE, &pos, &used, &cap, &item, &env, info) != 0) {
        for (size_t i = static_cast<size_t>(cap); i < out.size(); ++i)
            EXPECT_EQ(out[i], 0xEE) << "written past the capacity";
        return {};
    }
    // The cursor and the byte count are separate outputs and must agree, because out is cut to
    // length by used alone.
    EXPECT_EQ(pos, out.data() + used);
    out.resize(static_cast<size_t>(used));
    // The codec writes no end tag itself, so these two bytes count neither in used nor against
    // cap.
    out.push_back(0x00);
    out.push_back(0x7F);   // the caller's end tag
    return out;
}

TEST_F(Tags, EveryItemKindRoundTrips)
{
    request r;
    r.opts().kind = 1;
    r.opts().flags = ASFC_OPT_PATH | ASFC_OPT_L | ASFC_OPT_GROUP_R;
    request::set(r.opts().second, "/var/db");
    request::set(r.opts().argument, "arg");
    request::set(r.opts().member, "m1");
    request::set(r.opts().group, "g1");
    r.add_env("DBDATE", "Y4MD-");
    r.info.texts[1] = asfc_strdup("middle");
    r.info.tail[1] = 99;
    bytes run = write_tags(&ctl, r.item, r.env, &r.info);
    decoded d;
    int32_t used = 0;
    ASSERT_EQ(read_tags(&ctl, run, d, &used), 0) << ctl.asfcode;
    // The reader stops in front of the end tag without consuming it, hence the size less 2.
    EXPECT_EQ(size_t(used), run.size() - 2) << "left on the end tag";
    EXPECT_EQ(d.opts().kind, 1);
    EXPECT_EQ(d.opts().flags, r.opts().flags);
    // The first element spells out std::pair, which fixes the type for the bare braces after it.
    // "srv" and "stores" come from the request fixture, not from this test.
    for (auto [got, want] : {std::pair{d.opts().server, "srv"}, {d.opts().primary, "stores"},
                             {d.opts().second, "/var/db"}, {d.opts().argument, "arg"},
                             {d.opts().member, "m1"}, {d.opts().group, "g1"}})
        EXPECT_EQ(str(got), want);
    // One entry was added here and the fixture supplies the other, so DBDATE sits at index 1.
    ASSERT_EQ(d.env->count, 2);
    EXPECT_EQ(d.env_at(1), "DBDATE=Y4MD-");
    EXPECT_EQ(d.info.words[1], 0x1234);
    // A text that was never set comes back as null, not as an empty string.
    EXPECT_EQ(d.info.texts[0], nullptr);
    EXPECT_EQ(str(d.info.texts[1]), "middle");
    EXPECT_EQ(d.info.tail[1], 99);

    // An opaque block goes as it stands.
    asf_connitem *opaque = asf_connitem_new(ASFC_ITEM_OPAQUE);
    auto *block = static_cast<asf_opaque *>(opaque->ptr);
    block->data = static_cast<unsigned char *>(asfc_alloc(3));
    std::memcpy(block->data, "\x00\x7F\xFF", 3);
    block->length = 3;
    run = write_tags(&ctl, opaque, nullptr, nullptr);
    // Tag 0x0069, length 0x0003 with the high byte first, then the data with no padding after the
    // odd length. The data starts with 00 7F, the same bytes as an end tag, so the reader must go
    // by the length and not search for the tag.
    EXPECT_EQ(run, (bytes{0x00, 0x69, 0x00, 0x03, 0x00, 0x7F, 0xFF, 0x00, 0x7F}));
    decoded o;
    ASSERT_EQ(read_tags(&ctl, run, o, &used), 0);
    ASSERT_EQ(o.item->kind, ASFC_ITEM_OPAQUE);
    auto *got = static_cast<asf_opaque *>(o.item->ptr);
    EXPECT_EQ(bytes(got->data, got->data + got->length), (bytes{0x00, 0x7F, 0xFF}));
    EXPECT_EQ(o.env, nullptr);
    asf_connitem_free(opaque);
}

TEST_F(Tags, StatusListIsWrittenAsItsFirst120Texts)
{
    asf_connitem *item = asf_connitem_new(ASFC_ITEM_STATUS);
    auto &s = *static_cast<asf_connstatus *>(item->ptr);
    s.subkind = ASFC_STATUS_TEXTS;
    s.texts = static_cast<char **>(asfc_alloc(130 * sizeof(char *)));
    // Each text is its own index, so the check on entry 119 proves that the first 120 were kept
    // and in order.
    for (int i = 0; i < 130; ++i)
        s.texts[i] = asfc_strdup(std::to_string(i).c_str());
    s.ntexts = 130;
    bytes run = write_tags(&ctl, item, nullptr, nullptr, 8192);
    ASSERT_GE(run.size(), 4u);
    // Bytes 0 and 1 are the tag, 2 and 3 the count. It has to be the shortened 120 and not 130, or
    // the reader would look for ten texts that were not written.
    EXPECT_EQ(run[2] << 8 | run[3], 120) << "the count";
    decoded d;
    int32_t used = 0;
    ASSERT_EQ(read_tags(&ctl, run, d, &used), 0);
    ASSERT_EQ(d.status().ntexts, 120);
    EXPECT_EQ(str(d.status().texts[119]), "119");
    asf_connitem_free(item);
}

TEST_F(Tags, ReaderEdgeCases)
{
    const bytes end = {0x00, 0x7F};
    struct row {
        const char *why;
        bytes run;
        int32_t rc, asfcode, used;
    } rows[] = {
        {"a 116 of length 12: its first 8 bytes, then 12 bytes on",
         {0x00, 0x74, 0x00, 0x0C, 0, 0, 0, 1, 0, 0, 0, 2, 0xAA, 0xBB, 0xCC, 0xDD, 0x00, 0x7F}, 0, 0, 16},
        {"an unknown tag of length 4 is skipped whole",
         {0x00, 0xC8, 0x00, 0x04, 0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x7F}, 0, 0, 8},
        {"the end tag alone", end, 0, 0, 0},
        {"a 116 shorter than its two words", {0x00, 0x74, 0x00, 0x06, 0, 0, 0, 1, 0, 2, 0x00, 0x7F}, -1, -408, 0},
        {"a second item tag", {0x00, 0x69, 0x00, 0x00, 0x00, 0x69, 0x00, 0x00, 0x00, 0x7F}, -1, -408, 0},
        {"a second environment list", {0x00, 0x6A, 0x00, 0x00, 0x00, 0x6A, 0x00, 0x00, 0x00, 0x7F}, -1, -408, 0},
        {"no end tag", {0x00, 0x69, 0x00, 0x00}, -1, -408, 0},
        {"a field that leaves one byte for the next tag", {0x00, 0x69, 0x00, 0x00, 0x00}, -1, -408, 0},
        {"an unknown tag longer than the data", {0x00, 0xC8, 0x00, 0x09, 0, 0, 0x00, 0x7F}, -1, -408, 0},
        {"an error count the data cannot hold",
         {0x00, 0x66, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0xFF, 0x00, 0x7F}, -1, -408, 0},
        {"counts with the top bit set read as empty",
         {0x00, 0x6A, 0x80, 0x01, 0x00, 0x67, 0xFF, 0xFF, 0x00, 0x7F}, 0, 0, 8},
    };
    // For a good row, used is where the end tag starts: the first row has 4 bytes of header and 12
    // of data, so 16.
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        // A fresh control block per row keeps an error code left by one row from deciding the
        // next.
        ctl = asf_callctl{};
        bytes run = r.run;
        decoded d;
        int32_t used = -1;
        EXPECT_EQ(read_tags(&ctl, run, d, &used), r.rc);
        EXPECT_EQ(ctl.asfcode, r.asfcode);
        // After a failure the consumed count is not checked, so the 0 in those rows carries no
        // meaning.
        if (r.rc == 0) {
            EXPECT_EQ(used, r.used);
        }
    }
    // The 116 row's words, and the lengths with the top bit set.
    bytes run = rows[0].run;
    // Rows 0 and 10 are picked by position, so a row inserted ahead of them means changing these
    // indexes.
    decoded d;
    int32_t used = 0;
    ASSERT_EQ(read_tags(&ctl, run, d, &used), 0);
    EXPECT_EQ(d.info.tail[0], 1);
    EXPECT_EQ(d.info.tail[1], 2);
    // A 116 fills only the tail, so the words keep the values the decoder starts from.
    EXPECT_EQ(d.info.words[0], 0) << "decoder defaults";
    EXPECT_EQ(d.info.words[2], -1);
    run = rows[10].run;
    decoded e;
    ASSERT_EQ(read_tags(&ctl, run, e, &used), 0);
    ASSERT_NE(e.env, nullptr);
    // 0x8001 and 0xFFFF are negative as signed 16-bit numbers. Each list is still created, but
    // with no entries, and nothing is read after its count.
    EXPECT_EQ(e.env->count, 0);
    ASSERT_NE(e.item, nullptr);
    EXPECT_EQ(e.status().subkind, ASFC_STATUS_TEXTS);
    EXPECT_EQ(e.status().ntexts, 0);
}

TEST_F(Tags, EveryCutOfARunIsMalformed)
{
    request r;
    bytes run = write_tags(&ctl, r.item, r.env, &r.info);
    for (size_t n = 0; n + 1 < run.size(); ++n) {
        SCOPED_TRACE(n);
        decoded d;
        int32_t used = 0;
        ctl = asf_callctl{};
        // Only the capacity shrinks while the vector keeps all its bytes, so a reader that ignored
        // the limit would find the real end tag and succeed.
        EXPECT_EQ(read_tags(&ctl, run, d, &used, int32_t(n)), -1);
        EXPECT_EQ(ctl.asfcode, -408);
    }
}

TEST_F(Tags, WriterRefusesWhatDoesNotFit)
{
    request r;
    bytes full = write_tags(&ctl, r.item, r.env, &r.info);
    // An empty run would make need -2, and the loop below would then check nothing.
    ASSERT_FALSE(full.empty());
    int32_t need = static_cast<int32_t>(full.size()) - 2;
    for (int32_t cap = 0; cap < need; ++cap) {
        SCOPED_TRACE(cap);
        // Without the reset, the -406 from the previous capacity could satisfy the check for this
        // one.
        ctl = asf_callctl{};
        EXPECT_TRUE(write_tags(&ctl, r.item, r.env, &r.info, cap).empty());
        EXPECT_EQ(ctl.asfcode, -406);
    }
    // The exact size is accepted, which pins the limit to the byte. The equal output also shows
    // that the refused writes left the request unchanged.
    EXPECT_EQ(write_tags(&ctl, r.item, r.env, &r.info, need), full);
}

TEST_F(Tags, ArgumentErrors)
{
    request r;
    r.item->kind = 5;
    EXPECT_TRUE(write_tags(&ctl, r.item, nullptr, nullptr).empty());
    EXPECT_EQ(ctl.asfcode, -25563);
    // The item still holds an options record, so its kind is put back before r goes out of scope.
    r.item->kind = ASFC_ITEM_OPTIONS;

    bytes run = {0x00, 0x7F};
    unsigned char *pos = run.data();
    int32_t used = 0, cap = 2;
    asf_connitem *item = nullptr;
    evlist *env = nullptr;
    // Called directly because read_tags always supplies an information record. The run is a lone
    // end tag, which the table above shows is accepted, so the null record is the only cause of
    // the error.
    EXPECT_EQ(asfc_tags_codec(&ctl, ASFC_READ, &pos, &used, &cap, &item, &env, nullptr), -1);
    EXPECT_EQ(ctl.asfcode, -27003) << "no client information record";
}

} // namespace
} // namespace asfc_test
