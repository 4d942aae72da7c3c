// The tag-101 block and the binary replies, from the accepting reply fixture and a table of
// changes to it: the float-format text, the markers, the tags the block requires.
#include "asfc_fixture.h"

namespace asfc_test {
namespace {

using Block = Codec;

// Offsets in reply_accept: the marker, then the block's tag 101, version and float format.
constexpr size_t at_format = 8;   // the str16 float format "IEEEI" (8 bytes)
constexpr size_t at_tag108 = 16;

bytes changed(size_t at, size_t drop, const bytes &put)
{
    bytes b = load_fixture("reply_accept");
    b.erase(b.begin() + long(at), b.begin() + long(at + drop));
    b.insert(b.begin() + long(at), put.begin(), put.end());
    return b;
}

TEST_F(Block, FloatFormatTextGivesTheCode)
{
    struct row {
        const char *why;
        bytes format;
        int32_t code;
    } rows[] = {
        {"IEEEI", {0x00, 0x06, 'I', 'E', 'E', 'E', 'I', 0x00}, 0},
        {"IEEEM", {0x00, 0x06, 'I', 'E', 'E', 'E', 'M', 0x00}, 16},
        {"empty text", {0x00, 0x01, 0x00}, 1},
        {"absent", {0x00, 0x00}, 1},
        {"IEEEI without its NUL is still IEEEI", {0x00, 0x05, 'I', 'E', 'E', 'E', 'I'}, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        decoded d;
        ASSERT_EQ(read_reply(changed(at_format, 8, r.format), d), 0) << ctl.asfcode;
        EXPECT_EQ(d.df.float_code, r.code);
        EXPECT_EQ(d.df.text_code, 0) << "set by the text form only";
        EXPECT_EQ(d.df.format[0], 16);
        EXPECT_EQ(d.df.format[1], 16);
    }
}

TEST_F(Block, MarkersAndRequiredTags)
{
    struct row {
        const char *why;
        bytes in;
        int32_t rc, asfcode, marker;
    } rows[] = {
        {"a first reply", changed(0, 2, {0x00, 0x6E}), 0, 0, ASFC_MARK_FIRST},
        {"a final reply, accepted", changed(0, 2, {0x00, 0x6F, 0x00, 0x00}), 0, 0, ASFC_MARK_FINAL},
        {"a final reply, refused", changed(0, 2, {0x00, 0x6F, 0x00, 0x01}), -1, ASF_REFUSED, ASFC_MARK_FINAL},
        {"a final reply with another word", changed(0, 2, {0x00, 0x6F, 0x00, 0x02}), -1, -408, ASFC_MARK_FINAL},
        {"tag 101 missing", changed(2, 2, {0x00, 0x66}), -1, -408, ASFC_MARK_ONE_STEP},
        {"tag 108 missing", changed(at_tag108, 2, {0x00, 0x6B}), -1, -408, ASFC_MARK_ONE_STEP},
        {"no end tag after the block", changed(0, 0, {}), 0, 0, ASFC_MARK_ONE_STEP},
        {"an options item where the status goes", changed(0, 0, {}), 0, 0, ASFC_MARK_ONE_STEP},
    };
    rows[6].in.resize(rows[6].in.size() - 1);
    rows[6].rc = -1;
    rows[6].asfcode = -408;
    // Tag 102 and its 14 bytes become an opaque options item of kind -1.
    bytes &opt = rows[7].in;
    size_t at102 = opt.size() - 2 - 16;
    opt.erase(opt.begin() + long(at102), opt.end() - 2);
    opt.insert(opt.begin() + long(at102), {0x00, 0x69, 0x00, 0x00});
    rows[7].rc = -1;
    rows[7].asfcode = -408;
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        ctl = asf_callctl{};
        decoded d;
        int32_t marker = -1;
        EXPECT_EQ(read_reply(r.in, d, 2, &marker), r.rc);
        EXPECT_EQ(ctl.asfcode, r.asfcode);
        EXPECT_EQ(marker, r.marker);
    }
}

TEST_F(Block, CodecReportsWhereTheEndTagIs)
{
    bytes reply = load_fixture("reply_accept");
    rscbufctl buf = view(reply);
    buf.p += 2;   // past the marker
    buf.size -= 2;
    decoded d;
    ASSERT_EQ(asfc_bin_codec(&ctl, ASFC_READ, &buf, &d.version, &d.ci, &d.item, &d.env, &d.info, &d.df), 0);
    EXPECT_EQ(size_t(buf.size), reply.size() - 4) << "the offset of the end tag";

    // Writing: the block without marker and end tag, or nothing useful without conninfo.
    bytes out(512);
    rscbufctl w = view(out);
    int32_t version = 61;
    ASSERT_EQ(asfc_bin_codec(&ctl, ASFC_WRITE, &w, &version, &d.ci, &d.item, &d.env, nullptr, nullptr), 0);
    out.resize(size_t(w.size));
    EXPECT_EQ(out, bytes(reply.begin() + 2, reply.end() - 2));
    asf_conninfo *none = nullptr;
    w = view(out);
    EXPECT_EQ(asfc_bin_codec(&ctl, ASFC_WRITE, &w, &version, &none, &d.item, &d.env, nullptr, nullptr), -1);
    EXPECT_EQ(ctl.asfcode, -25563);
    EXPECT_EQ(asfc_bin_codec(&ctl, ASFC_READ, &buf, &d.version, nullptr, &d.item, &d.env, &d.info, &d.df), -1);
    EXPECT_EQ(ctl.asfcode, -27003);
}

} // namespace
} // namespace asfc_test
