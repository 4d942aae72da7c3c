// The create specification and the status record: the accessors on good, null, wrongly
// tagged and freed records, the default specification, and the images in both forms and
// the conversions between them.
#include "complex/lo_records.h"

#include "complex/tests/lo_fixture.h"
#include "int8.h"
#include "vlmlo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vlm_lo;

// Adds nothing to the shared fixture. The tests build most records on the stack and set the tag by
// hand, so one can pass for good, freed or of the other kind; only the default specification comes
// from the library and goes back to it.
class LoRecords : public lo_test::runtime {};

// Narrows an INT8 to 32 bits so that it can be compared. The status of the conversion is dropped,
// so it suits only values known to fit, such as the -1, 99 and 123456 used here.
int32_t lo_int8_value(const vlm_int8_t &v)
{
    int32_t out = 0;
    vlm_int8tolong(&v, &out);
    return out;
}

// Reads each default twice over: through the accessors, and for the reserved words, which no
// accessor here reads, through the long image.
TEST_F(LoRecords, TheDefaultSpecification)
{
    vlm_lo_create_spec_t *spec = nullptr;
    // An assertion that stops the test, since everything below works on the record this call hands
    // out.
    ASSERT_EQ(vlm_lo_def_create_spec(&spec), 0);
    vlm_int8_t est{}, max{};
    EXPECT_EQ(vlm_lo_specget_estbytes(spec, &est), 0);
    EXPECT_EQ(vlm_lo_specget_maxbytes(spec, &max), 0);
    EXPECT_EQ(lo_int8_value(est), -1);
    EXPECT_EQ(lo_int8_value(max), -1);
    EXPECT_EQ(vlm_lo_specget_extsz(spec), -1);
    EXPECT_EQ(vlm_lo_specget_flags(spec), 0);
    EXPECT_EQ(vlm_lo_specget_def_open_flags(spec), 0);
    unsigned char img[spec_long];
    spec_to_image(spec, true, img);
    // The seven reserved words start at 568, so 572 and 576 are the second and third. The bytes at
    // 568 and 580 are checked for zero to show that the -1 fill does not spill into the
    // neighbours.
    EXPECT_EQ(std::memcmp(img + 572, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8), 0) << "the words at 572 and 576";
    EXPECT_EQ(img[568], 0);
    EXPECT_EQ(img[580], 0);
    EXPECT_EQ(vlm_lo_spec_free(spec), 0);
    // A null target gives -1822 here, whereas the accessors on a record answer -1.
    EXPECT_EQ(vlm_lo_def_create_spec(nullptr), -1822);
}

// Every accessor refuses a null record, a record of the other kind's tag and a freed one
// (its tag replaced), without touching the sqlca.
TEST_F(LoRecords, AccessorsRefuseRecordsThatAreNotValid)
{
    // The three records differ in nothing but the tag, so a refusal of one and not of another can
    // come only from the tag check.
    vlm_lo_create_spec_t good{};
    good.tag = VLM_LO_SPEC_TAG;
    vlm_lo_create_spec_t freed{};
    freed.tag = VLM_LO_SPEC_FREED;
    vlm_lo_create_spec_t other{};
    other.tag = VLM_LO_STAT_TAG;
    vlm_int8_t v{};
    vlm_int8cvint(7, &v);
    char buf[8];
    // One signature serves all accessors, each lambda ignoring the parameters it has no use for.
    // The lambdas capture nothing, which is what lets them convert to a plain function pointer.
    struct row {
        const char *what;
        int32_t (*call)(vlm_lo_create_spec_t *, vlm_int8_t *, char *);
    } rows[] = {
        {"set flags", [](vlm_lo_create_spec_t *s, vlm_int8_t *, char *) { return vlm_lo_specset_flags(s, 3); }},
        {"set open flags",
         [](vlm_lo_create_spec_t *s, vlm_int8_t *, char *) { return vlm_lo_specset_def_open_flags(s, 3); }},
        {"set extent", [](vlm_lo_create_spec_t *s, vlm_int8_t *, char *) { return vlm_lo_specset_extsz(s, 3); }},
        {"set estimate", [](vlm_lo_create_spec_t *s, vlm_int8_t *n, char *) { return vlm_lo_specset_estbytes(s, n); }},
        {"set maximum", [](vlm_lo_create_spec_t *s, vlm_int8_t *n, char *) { return vlm_lo_specset_maxbytes(s, n); }},
        {"get estimate", [](vlm_lo_create_spec_t *s, vlm_int8_t *n, char *) { return vlm_lo_specget_estbytes(s, n); }},
        {"get maximum", [](vlm_lo_create_spec_t *s, vlm_int8_t *n, char *) { return vlm_lo_specget_maxbytes(s, n); }},
        {"set space", [](vlm_lo_create_spec_t *s, vlm_int8_t *, char *) { return vlm_lo_specset_sbspace(s, "abc"); }},
        {"get space", [](vlm_lo_create_spec_t *s, vlm_int8_t *, char *b) { return vlm_lo_specget_sbspace(s, b, 8); }},
    };
    for (const row &r : rows) {
        // The good record goes first with the same arguments: its 0 proves the arguments
        // acceptable, so the three -1 results below are due to the record alone.
        EXPECT_EQ(r.call(&good, &v, buf), 0) << r.what;
        EXPECT_EQ(r.call(nullptr, &v, buf), -1) << r.what;
        EXPECT_EQ(r.call(&freed, &v, buf), -1) << r.what << " on a freed record";
        EXPECT_EQ(r.call(&other, &v, buf), -1) << r.what << " on a status record's tag";
    }
    // The targets and sources: a null one is refused.
    EXPECT_EQ(vlm_lo_specset_estbytes(&good, nullptr), -1);
    EXPECT_EQ(vlm_lo_specget_maxbytes(&good, nullptr), -1);
    EXPECT_EQ(vlm_lo_specset_sbspace(&good, nullptr), -1);
    EXPECT_EQ(vlm_lo_specget_sbspace(&good, nullptr, 8), -1);
    // These getters return the value itself, so -1 is both the refusal and a possible value: the
    // extent size of a default specification is -1 as well.
    for (auto get : {vlm_lo_specget_flags, vlm_lo_specget_def_open_flags, vlm_lo_specget_extsz}) {
        EXPECT_EQ(get(&freed), -1);
        EXPECT_EQ(get(nullptr), -1);
    }
    EXPECT_EQ(vlm_lo_spec_free(nullptr), -1);

    vlm_lo_stat_t st{};
    st.tag = VLM_LO_STAT_TAG;
    // The values run from 11 to 16 in the order of the accessor table below, so an accessor that
    // reads its neighbour's field gives a wrong number. Keep the two in step.
    st.uid = 11;
    st.atime = 12;
    st.mtime_sec = 13;
    st.mtime_usec = 14;
    st.ctime = 15;
    st.refcnt = 16;
    vlm_int8cvint(99, &st.size);
    // Copied once every field is set, so a -1 from the stale record cannot be mistaken for
    // something it holds.
    vlm_lo_stat_t stale = st;
    stale.tag = VLM_LO_STAT_FREED;
    int32_t (*const words[])(const vlm_lo_stat_t *) = {vlm_lo_stat_uid,        vlm_lo_stat_atime,
                                                       vlm_lo_stat_mtime_sec,  vlm_lo_stat_mtime_usec,
                                                       vlm_lo_stat_ctime,      vlm_lo_stat_refcnt};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(words[i](&st), 11 + i);
        EXPECT_EQ(words[i](&stale), -1);
        EXPECT_EQ(words[i](nullptr), -1);
    }
    vlm_int8_t size{};
    EXPECT_EQ(vlm_lo_stat_size(&st, &size), 0);
    EXPECT_EQ(lo_int8_value(size), 99);
    EXPECT_EQ(vlm_lo_stat_size(&stale, &size), -1);
    EXPECT_EQ(vlm_lo_stat_size(&st, nullptr), -1);
    // The accessor gives the address of the specification inside the status record, not a copy, so
    // the pointer is good only as long as that record. Its refusal is therefore a null pointer
    // rather than -1.
    EXPECT_EQ(vlm_lo_stat_cspec(&st), &st.cspec);
    EXPECT_EQ(vlm_lo_stat_cspec(&stale), nullptr);
    EXPECT_EQ(vlm_lo_stat_free(nullptr), -1);
}

TEST_F(LoRecords, TheStorageSpaceName)
{
    vlm_lo_create_spec_t spec{};
    spec.tag = VLM_LO_SPEC_TAG;
    struct row {
        const char *what;
        std::string name;
        // Compared with an explicit length of 128, because a name that fills the field leaves no
        // room for a terminator.
        std::string field;   // the 128 bytes stored
    } rows[] = {
        {"a name of 200 bytes keeps its first 128, unterminated", std::string(200, 'n'), std::string(128, 'n')},
        {"a name of 3 letters is padded with blanks", "abc", "abc" + std::string(125, ' ')},
        {"an empty name is all blanks", "", std::string(128, ' ')},
    };
    for (const row &r : rows) {
        ASSERT_EQ(vlm_lo_specset_sbspace(&spec, r.name.c_str()), 0) << r.what;
        EXPECT_EQ(std::string(spec.sbspace, 128), r.field) << r.what;
        EXPECT_EQ(spec.reserved_word1, 0) << r.what << ": nothing past the field";
    }
    // Set again because the last row left the field all blanks.
    vlm_lo_specset_sbspace(&spec, "abc");
    char buf[200];
    // The marker shows how far the getter writes. With a length of 10 it fills indexes 0 to 9,
    // that is "abc", six blanks and the terminator, and index 10 keeps its mark.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(vlm_lo_specget_sbspace(&spec, buf, 10), 0);
    EXPECT_STREQ(buf, "abc      ") << "9 bytes of the field and a terminator; blanks kept";
    EXPECT_EQ(buf[10], '#');
    std::memset(buf, '#', sizeof buf);
    // The length is larger than the field, so the field sets the limit: 127 bytes, the terminator
    // at index 127, and index 128 untouched.
    EXPECT_EQ(vlm_lo_specget_sbspace(&spec, buf, 200), 0);
    EXPECT_EQ(std::strlen(buf), 127u) << "at most the field, its last byte the terminator";
    EXPECT_EQ(buf[128], '#');
    EXPECT_EQ(vlm_lo_specget_sbspace(nullptr, buf, 0), -1) << "a length below 1 first";
    EXPECT_EQ(vlm_lo_specget_sbspace(&spec, buf, -3), -1);
}

// A specification and a status record with every field set, through the long and the short
// image and back: the short form keeps 18 bytes of each name, widened again with zeros.
TEST_F(LoRecords, LongAndShortImages)
{
    vlm_lo_create_spec_t spec;
    std::memset(&spec, 0, sizeof spec);   // compared byte for byte, padding too
    spec.tag = VLM_LO_SPEC_TAG;
    spec.flags = 0x11;
    spec.def_open_flags = 0x10008;
    // A negative value, so that the sign word of the image is seen apart from the magnitude.
    vlm_int8cvint(-5, &spec.estbytes);
    vlm_int8cvlong(1 << 30, &spec.maxbytes);
    spec.extsz = 4096;
    char *names[] = {spec.sbspace, spec.reserved_name2, spec.reserved_name3, spec.reserved_name4};
    int32_t *slot_words[] = {&spec.reserved_word1, &spec.reserved_word2, &spec.reserved_word3, &spec.reserved_word4};
    // The names start with A, H, O and V and the words are 100 to 103, so swapped slots show up.
    // No name holds a zero byte, so zeros found later can come only from widening.
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 128; ++k)
            names[i][k] = static_cast<char>('A' + (i * 7 + k) % 26);
        *slot_words[i] = 100 + i;
    }
    for (int i = 0; i < 7; ++i)
        spec.reserved[i] = -20 - i;

    unsigned char wide[spec_long];
    spec_to_image(&spec, true, wide);
    EXPECT_EQ(std::memcmp(wide, "\xED\xFE\xDA\xDA\x11\0\0\0\x08\0\x01\0", 12), 0) << "little-endian words";
    EXPECT_EQ(std::memcmp(wide + 12, "\x05\0\0\0\0\0\0\0\xFF\xFF\0\0", 12), 0) << "an INT8: magnitude words, sign, pad";
    vlm_lo_create_spec_t back;
    std::memset(&back, 0, sizeof back);   // compared byte for byte, padding too
    spec_from_image(wide, true, &back);
    EXPECT_EQ(std::memcmp(&back, &spec, sizeof spec), 0) << "the long image keeps everything";

    unsigned char narrow[spec_short];
    spec_long_to_short(wide, narrow);
    unsigned char narrow_direct[spec_short];
    // The short form is reached in two ways, by cutting the long image and straight from the
    // record, and both must give the same bytes.
    spec_to_image(&spec, false, narrow_direct);
    EXPECT_EQ(std::memcmp(narrow, narrow_direct, spec_short), 0);
    EXPECT_EQ(std::memcmp(narrow, wide, 40), 0) << "the first 40 bytes as they are";
    for (int i = 0; i < 4; ++i) {
        // A short slot is 24 bytes: 18 of the name, 2 zeros and the word. Slot 1 starts at 64 with
        // its word at 84, and the four slots end at 136, where the reserved words begin.
        const size_t slot = 40 + 24 * static_cast<size_t>(i);
        EXPECT_EQ(std::memcmp(narrow + slot, names[i], 18), 0) << "slot " << i;
        EXPECT_EQ(narrow[slot + 18], 0);
        EXPECT_EQ(narrow[slot + 19], 0);
        EXPECT_EQ(narrow[slot + 20], 100 + i);
    }
    // The words are little-endian, so the first byte is enough to tell small values apart. The
    // seventh word is at 136 + 6 * 4 = 160.
    EXPECT_EQ(narrow[136], static_cast<unsigned char>(-20));
    EXPECT_EQ(narrow[160], static_cast<unsigned char>(-26));

    unsigned char widened[spec_long];
    spec_short_to_long(narrow, widened);
    vlm_lo_create_spec_t from_short;
    std::memset(&from_short, 0, sizeof from_short);   // compared byte for byte, padding too
    spec_from_image(widened, true, &from_short);
    for (int i = 0; i < 4; ++i) {
        // The earlier array of names points into the original record, so the fields of this one
        // are picked out by hand.
        const char *n = i == 0 ? from_short.sbspace : i == 1 ? from_short.reserved_name2
                                                    : i == 2 ? from_short.reserved_name3
                                                             : from_short.reserved_name4;
        EXPECT_EQ(std::memcmp(n, names[i], 18), 0);
        EXPECT_EQ(std::string(n + 18, 110), std::string(110, '\0')) << "zeros after the 18 bytes";
    }
    EXPECT_EQ(from_short.reserved_word3, 102);
    EXPECT_EQ(from_short.reserved[6], -26);
    EXPECT_EQ(from_short.extsz, 4096);

    vlm_lo_stat_t st;
    std::memset(&st, 0, sizeof st);   // compared byte for byte, padding too
    st.tag = VLM_LO_STAT_TAG;
    vlm_int8cvint(123456, &st.size);
    st.uid = 1;
    st.atime = 2;
    st.mtime_sec = 3;
    st.mtime_usec = 4;
    st.ctime = 5;
    st.refcnt = 6;
    st.cspec = spec;
    st.reserved[0] = 77;
    st.reserved[1] = 78;
    unsigned char swide[stat_long];
    stat_to_image(&st, true, swide);
    // After the 596 bytes of the long specification come the two reserved words, at 40 + 596 = 636
    // and 640. In the short form they follow 164 bytes, at 204 and 208.
    EXPECT_EQ(std::memcmp(swide + 40, wide, spec_long), 0) << "the embedded specification at 40";
    EXPECT_EQ(swide[636], 77);
    EXPECT_EQ(swide[640], 78);
    unsigned char snarrow[stat_short];
    stat_long_to_short(swide, snarrow);
    EXPECT_EQ(std::memcmp(snarrow, swide, 40), 0);
    EXPECT_EQ(std::memcmp(snarrow + 40, narrow, spec_short), 0);
    EXPECT_EQ(snarrow[204], 77);
    EXPECT_EQ(snarrow[208], 78);
    unsigned char swidened[stat_long];
    stat_short_to_long(snarrow, swidened);
    vlm_lo_stat_t sback;
    std::memset(&sback, 0, sizeof sback);   // compared byte for byte, padding too
    stat_from_image(swidened, true, &sback);
    EXPECT_EQ(sback.refcnt, 6);
    EXPECT_EQ(lo_int8_value(sback.size), 123456);
    EXPECT_EQ(sback.reserved[1], 78);
    // Compared with the specification that was itself narrowed and widened, not with the original,
    // whose names are longer than the 18 bytes the short form keeps.
    EXPECT_EQ(std::memcmp(&sback.cspec, &from_short, sizeof from_short), 0);
}

} // namespace
