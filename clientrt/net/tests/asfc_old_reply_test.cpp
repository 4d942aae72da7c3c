// The older reply: the client's reading by option kind as a table, the server's writing of
// each status shape, and the two sides against each other.
#include "asfc_fixture.h"

namespace asfc_test {
namespace {

using OldReply = Codec;

// Joins message fragments in the order given, so a row can spell a reply out of whole messages:
// cat({done, eot}) is 16 + 2 = 18 bytes.
bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Numbers are big-endian. The 2-byte code 15 is followed by the 2-byte warning (5, the value
// ServerWritesEachShape puts into the status) and three 4-byte words: 2 + 2 + 12 = 16 bytes. The
// cut row keeps 9 of them and so ends inside the second word.
const bytes done = {0x00, 0x0F, 0x00, 0x05, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
const bytes cost = {0x00, 0x37, 0, 0, 0, 9, 0, 0, 0, 8};
const bytes eot = {0x00, 0x0C};
// The trailing underscore keeps the name apart from the C library's exit.
const bytes exit_ = {0x00, 0x38};

TEST_F(OldReply, ClientReadsByOptionKind)
{
    struct row {
        const char *why;
        int32_t option_kind;
        bytes in;
        // The return value, the code left in ctl and the subkind of the status handed out. A text
        // list gives -1 with code 7 and subkind 1; the other shapes leave subkind 2, whether they
        // were read or not.
        int32_t rc, asfcode, subkind;
        std::vector<std::string> texts;
    } rows[] = {
        {"kind 6 takes any reply as success", 6, {0x00, 0x63}, 0, 0, 2, {}},
        {"kind 6, empty", 6, {}, 0, 0, 2, {}},
        {"kind 11, empty", 11, {}, 0, 0, 2, {}},
        {"kind 11 reads a non-empty reply", 11, cat({done, eot}), 0, 0, 2, {}},
        {"empty otherwise", 2, {}, -1, -408, 2, {}},
        {"SQ_DONE, SQ_EOT", 2, cat({done, eot}), 0, 0, 2, {}},
        {"SQ_DONE, SQ_COST, SQ_EOT", 2, cat({done, cost, eot}), 0, 0, 2, {}},
        {"SQ_DONE, SQ_EXIT refuses", 2, cat({done, exit_}), -1, 7, 2, {}},
        {"SQ_DONE alone", 2, done, -1, -408, 2, {}},
        {"SQ_DONE cut", 2, bytes(done.begin(), done.begin() + 9), -1, -408, 2, {}},
        {"an SQ_EOT first", 2, eot, -1, -408, 2, {}},
        {"SQ_DONE then another code", 2, cat({done, {0x00, 0x63}}), -1, -408, 2, {}},
        {"kind 7: a text list", 7, {0x00, 0x03, 'a', 'b', 'c', 0x00, 0x00, 0x02, 'd', 'e', 0x00, 0x00}, -1, 7, 1,
         {"abc", "de"}},
        {"kind 7: the list ends with the data", 7, {0x00, 0x02, 'd', 'e'}, -1, 7, 1, {"de"}},
        {"kind 7: the writer's empty text", 7, {0xFF, 0xFF, 0x00, 0x01, 'x', 0x00}, -1, 7, 1, {"", "x"}},
        {"kind 7: a text cut", 7, {0x00, 0x05, 'd', 'e'}, -1, -408, 1, {}},
        {"kind 7: a text of length 13 (the SQ_ERR code) whose words at 6 and 8 are set", 7,
         {0x00, 0x0D, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 0x00}, -1, 7, 1,
         {"abcdefghijklm"}},
        {"kind 7: an SQ_ERR", 7, {0x00, 0x0D, 0xFF, 0x9C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, -1, -408, 2, {}},
        {"SQ_ERR cut in its message", 2, {0x00, 0x0D, 0xFF, 0x9C, 0, 0, 0, 0, 0x00, 0x09, 'a'}, -1, -408, 2, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        // ctl belongs to the fixture and outlives the row, so it is cleared here; a code left by
        // the row before could otherwise pass for this row's result.
        ctl = asf_callctl{};
        decoded d;
        EXPECT_EQ(read_reply(r.in, d, r.option_kind), r.rc);
        EXPECT_EQ(ctl.asfcode, r.asfcode);
        // The status item is expected after a failed reading too, and status() below goes through
        // it, so a missing one has to end the test here.
        ASSERT_NE(d.item, nullptr);
        EXPECT_EQ(d.status().subkind, r.subkind);
        // Code 7 alone does not mean a text list: the SQ_DONE, SQ_EXIT row gives 7 as well, but
        // with subkind 2 and no texts.
        if (r.asfcode == 7 && r.subkind == 1) {
            ASSERT_EQ(d.status().ntexts, int32_t(r.texts.size()));
            for (size_t i = 0; i < r.texts.size(); ++i)
                EXPECT_EQ(str(d.status().texts[i]), r.texts[i]);
        }
    }
    // The SQ_ERR of -100 without offset and message leaves no entry.
    decoded d;
    // The ten bytes are five 16-bit words: code 13, SQL error 0xFF9C (-100), then the second
    // error, the offset and the message length, each 0.
    EXPECT_EQ(read_reply({0x00, 0x0D, 0xFF, 0x9C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, d), -1);
    EXPECT_EQ(ctl.oserr, -100);
    EXPECT_EQ(d.status().sql_error, -100);
    EXPECT_EQ(d.status().nentries, 0);
    // At most 120 texts are kept.
    bytes many;
    // Each text takes 4 bytes: the length 2 and two characters, with no padding because the length
    // is even. The ten texts above the limit are dropped without turning the reading into an
    // error.
    for (int i = 0; i < 130; ++i)
        many.insert(many.end(), {0x00, 0x02, 'n', 'n'});
    decoded m;
    EXPECT_EQ(read_reply(many, m, 7), -1);
    EXPECT_EQ(ctl.asfcode, 7);
    EXPECT_EQ(m.status().ntexts, 120);
}

// A status of one shape, freed with the holder.
struct status_holder {
    asf_connitem *item = asf_connitem_new(ASFC_ITEM_STATUS);
    asf_connstatus &s() { return *static_cast<asf_connstatus *>(item->ptr); }
    ~status_holder() { asf_connitem_free(item); }
};

TEST_F(OldReply, ServerWritesEachShape)
{
    // Writes the item into a zeroed buffer of cap bytes. On success buf.size holds the number of
    // bytes written and out is cut to it, so out can be compared whole; on failure out keeps its
    // cap bytes.
    auto write = [&](asf_connitem *item, int32_t option_kind, bytes *out, int32_t cap = 256) {
        out->assign(size_t(cap), 0);
        rscbufctl buf = view(*out);
        int32_t r = asfc_old_reply_codec(&ctl, option_kind, ASFC_WRITE, &buf, nullptr, nullptr,
                                         &item, nullptr, nullptr, nullptr);
        if (r == 0)
            out->resize(size_t(buf.size));
        return r;
    };
    bytes out;
    status_holder ok;
    ok.s().subkind = ASFC_STATUS_ERRORS;
    ok.s().warning = 5;
    ASSERT_EQ(write(ok.item, 6, &out), 0);
    EXPECT_TRUE(out.empty()) << "nothing for option kind 6";
    ASSERT_EQ(write(ok.item, 2, &out), 0);
    // 18 bytes: the code 15 with the warning 5, three zero words and the closing code 12.
    EXPECT_EQ(out, cat({{0x00, 0x0F, 0x00, 0x05}, bytes(12, 0), eot}));

    status_holder list;
    list.s().subkind = ASFC_STATUS_TEXTS;
    list.s().texts = static_cast<char **>(asfc_alloc(3 * sizeof(char *)));
    list.s().texts[0] = asfc_strdup("abc");
    list.s().texts[1] = asfc_strdup("");
    list.s().texts[2] = asfc_strdup("de");
    list.s().ntexts = 3;
    ASSERT_EQ(write(list.item, 7, &out), 0);
    // "abc" has an odd length and gets one zero byte after it. The empty text goes out as length
    // 0xFFFF because the reader takes a zero length as the end of the list. Nothing follows "de":
    // the list ends with the data.
    EXPECT_EQ(out, (bytes{0x00, 0x03, 'a', 'b', 'c', 0x00, 0xFF, 0xFF, 0x00, 0x02, 'd', 'e'}));
    decoded d;
    // A list read correctly still returns -1 with code 7, so the content has to be checked through
    // the status.
    EXPECT_EQ(read_reply(out, d, 7), -1);
    EXPECT_EQ(ctl.asfcode, 7);
    ASSERT_EQ(d.status().ntexts, 3);
    EXPECT_EQ(str(d.status().texts[1]), "");

    status_holder err;
    err.s().subkind = ASFC_STATUS_ERRORS;
    err.s().sql_error = -100;
    err.s().isam_error = -1;
    ASSERT_EQ(write(err.item, 2, &out), 0);
    EXPECT_EQ(out, (bytes{0x00, 0x0D, 0xFF, 0x9C, 0xFF, 0xFF, 0, 0, 0, 0, 0x00, 0x0C}));

    // A subkind that is neither errors nor texts is no failure: the writer returns 0 and writes
    // nothing.
    status_holder other;
    other.s().subkind = 3;
    ASSERT_EQ(write(other.item, 2, &out), 0);
    EXPECT_TRUE(out.empty());

    // Only a status item is written; a buffer too small fails.
    request r;
    EXPECT_EQ(write(r.item, 2, &out), -1);
    EXPECT_EQ(ctl.asfcode, -25569);
    EXPECT_EQ(write(nullptr, 2, &out), -1);
    EXPECT_EQ(ctl.asfcode, -25569);
    // This status takes 18 bytes for option kind 2, as compared above, so 17 is one byte too few.
    EXPECT_EQ(write(ok.item, 2, &out, 17), -1);
    EXPECT_EQ(ctl.asfcode, -406);
}

TEST_F(OldReply, MessageRoundTripsThroughBothSides)
{
    // Lengths 1, 2 and 12 cover a message that needs a padding byte and ones that do not.
    for (const char *message : {"a", "ab", "no such user"}) {
        SCOPED_TRACE(message);
        status_holder err;
        err.s().subkind = ASFC_STATUS_ERRORS;
        err.s().sql_error = -951;
        err.s().entries = static_cast<asf_errentry *>(asfc_alloc(sizeof(asf_errentry)));
        // The fields are offset, length and message. The length is the true one, without the
        // padding byte, and the reading must give it back unchanged.
        err.s().entries[0] = {7, int32_t(std::strlen(message)), asfc_strdup(message)};
        err.s().nentries = 1;
        bytes out(256);
        rscbufctl buf = view(out);
        // The zeros for the versions make this an older peer, so asfc_reply_write takes the older
        // form in spite of the marker passed.
        ASSERT_EQ(asfc_reply_write(&ctl, ASFC_MARK_ONE_STEP, 0, 0, 2, 0, nullptr, err.item, nullptr,
                                   nullptr, &buf), 0);
        out.resize(size_t(buf.size));
        EXPECT_EQ(out.size() % 2, 0u) << "padded to even length";
        decoded d;
        EXPECT_EQ(read_reply(out, d), -1);
        // In the older form an error reply reads as -408, with the SQL error itself in oserr.
        EXPECT_EQ(ctl.asfcode, -408);
        EXPECT_EQ(ctl.oserr, -951);
        ASSERT_EQ(d.status().nentries, 1);
        EXPECT_EQ(d.status().entries[0].offset, 7);
        EXPECT_EQ(std::string(d.status().entries[0].message, size_t(d.status().entries[0].length)), message);
    }
}

} // namespace
} // namespace asfc_test
