// Conversion through handles built from small fixtures: the four stateless converters, their
// failures with the cursors left on the failing character, terminated input, measuring,
// argument misuse, and shift states carried across fragments.
#include <functional>

#include "cv_test_util.h"
#include "lc_conv.h"
#include "lc_support.h"

namespace {

using cv_test::convert;
using cv_test::error_of;
using cv_test::fixture;
using cv_test::loaded;

// One conversion and what has to come back from it. On failure, output and consumed still describe
// the characters converted before the failing one, so such a row also fixes where the cursors
// stop.
struct conv_case {
    const char *what;
    std::string input;
    // True passes the length of input. False leaves the converter to find the zero character that
    // ends the text, and the bytes after it must stay unread.
    bool counted;
    int32_t room;
    int32_t rc;
    std::string output;
    // Counts source bytes, not characters, and includes the terminator when terminated input gets
    // that far: the four bytes "AQ\0A" give 3.
    size_t consumed;
    int32_t err;
    int32_t substituted;
};

// Runs one row and compares every part of the result. No conversion state is passed, so the input
// counts as a whole text: it starts in the first set and, where the target has shift states, must
// also end there.
void check(zq_cv_handle *cv, const conv_case &c)
{
    SCOPED_TRACE(c.what);
    cv_test::result r = convert(cv, c.input, c.counted, c.room);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.out, c.output);
    EXPECT_EQ(r.consumed, c.consumed);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.substituted, c.substituted);
    // The room shrinks by exactly the bytes written, in failing rows too: "AWA" with room 2 writes
    // one byte and leaves 1.
    EXPECT_EQ(r.room, c.room - static_cast<int32_t>(c.output.size()));
    // Only counted input has a remaining length to compare. For "AB", which fails on B, it is 2 -
    // 1 = 1.
    if (c.counted) {
        EXPECT_EQ(r.left, static_cast<int32_t>(c.input.size() - c.consumed));
    }
}

// Keeps zero bytes in the text. A std::string made from the bare literal ends at the first zero,
// so "\0A" would become an empty string.
std::string z(const char *s, size_t n) { return std::string(s, n); }

class CvConvert : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so this member is not shared between
    // tests.
    lc_test::isolated_env env;
};

TEST_F(CvConvert, GeneralConverter)
{
    loaded h{fixture{}};
    ASSERT_EQ(h.rc, 0);
    // The rows below describe this one converter, so the test stops here if loading chose another.
    ASSERT_EQ(h.cv->convert, zq_cv_convert_general);
    // Three failures are told apart: ZQ_EILSEQ for bytes that have no conversion, ZQ_EINVAL for a
    // character cut short by the end of the input, ZQ_E2BIG for missing room. So 81 41 gives the
    // first and a lone 81 the second. A character is written whole or not at all: with room 2,
    // "AWA" writes a, has 1 byte left for the two bytes of W, and stops with 1 byte consumed.
    const conv_case cases[] = {
        {"exact", "AQA", true, 64, 0, "aqa", 3, 0, 0},
        {"bit 4 alone marks a conversion", "Q", true, 64, 0, "q", 1, 0, 0},
        {"two source bytes", "A\x81\x40", true, 64, 0, "a\xC1\xC2", 3, 0, 0},
        {"substitute", "AS", true, 64, 0, "as", 2, 0, 1},
        {"counted input passes zero bytes", z("A\0A", 3), true, 64, 0, z("a\0a", 3), 3, 0, 0},
        {"empty input", "", true, 64, 0, "", 0, 0, 0},
        {"no conversion for the character", "AB", true, 64, -1, "a", 1, ZQ_EILSEQ, 0},
        {"not a character of the source", "AC", true, 64, -1, "a", 1, ZQ_EILSEQ, 0},
        {"invalid second byte", "A\x81\x41", true, 64, -1, "a", 1, ZQ_EILSEQ, 0},
        {"input ends inside a character", "A\x81", true, 64, -1, "a", 1, ZQ_EINVAL, 0},
        {"room of 1 for two target bytes", "W", true, 1, -1, "", 0, ZQ_E2BIG, 0},
        {"room used up after one character", "AWA", true, 2, -1, "a", 1, ZQ_E2BIG, 0},
        {"exact room", "AW", true, 3, 0, "aWW", 2, 0, 0},
        {"terminated: through the terminator", z("AQ\0A", 4), false, 64, 0, z("aq\0", 3), 3, 0, 0},
        {"terminated: failure before the end", "AB", false, 64, -1, "a", 1, ZQ_EILSEQ, 0},
    };
    for (const conv_case &c : cases)
        check(h.cv, c);
}

TEST_F(CvConvert, TerminatedInputStopsAtTheZeroCharacterWithoutItsFlag)
{
    fixture f;
    // Values are hex text. The first digit holds flags, 1 meaning that a conversion exists; the
    // second is the length, with 8 added to mark the terminator. So 1161 is the single byte 61,
    // and 1100 is a zero byte without the mark that 1900 carries.
    f.chars = {{"A", "1161"}, {z("\0", 1), "1100"}};
    loaded h(f);
    ASSERT_EQ(h.rc, 0);
    // The zero byte itself ends the text even though its value lacks the mark: it is converted and
    // counted, giving 2 bytes consumed, and the second A is not read.
    check(h.cv, {"stops after the zero byte", z("A\0A", 3), false, 64, 0, z("a\0", 2), 2, 0, 0});
}

TEST_F(CvConvert, FailuresAreLogged)
{
    env.env.set("LVXLOG", "on");
    zq_diag_settings();
    loaded h{fixture{}};
    ASSERT_EQ(h.rc, 0);
    // B and C both fail with ZQ_EILSEQ, yet their log lines differ: B is a source character
    // without a conversion and its line names the code, while C is no source character and gets
    // the general line.
    struct log_case {
        std::string input;
        int32_t room;
        const char *line;
    } cases[] = {
        {"B", 8, "Error in Translation (ZQ_EILSEQ)"},
        {"W", 1, "Error in Translation (ZQ_E2BIG)"},
        {"C", 8, "Error in Translation."},
    };
    for (const log_case &c : cases) {
        convert(h.cv, c.input, true, c.room);
        // The file is read again after each conversion and only its last line is compared, so
        // lines from loading or from earlier rows cannot satisfy a row.
        std::vector<std::string> log = lc_test::lines_of(lc_test::read_file(env.log_file()));
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log.back().find(c.line), std::string::npos) << log.back();
    }
    zq_diag_settings();
}

TEST_F(CvConvert, TwoByteUnitConverter)
{
    fixture f;
    // The fifth and sixth numbers, 2 and 2, are what select this converter; with 1 and 2 in their
    // place the general one is chosen.
    f.numbers = "1 2 0 0 2 2 0";
    // Keys are spelled high byte first, while the input is read low byte first: the key 30 42 is
    // matched by the input bytes 42 30. The last entry, 0142, has a path but no conversion flag,
    // which lets the rows tell that case from a unit without a path.
    f.chars = {{z("\0A", 2), "1161"}, {"\x30\x42", "12C1C2"}, {z("\0\0", 2), "1900"},
               {z("\0B", 2), "0142"}};
    loaded h(f);
    ASSERT_EQ(h.rc, 0);
    ASSERT_EQ(h.cv->convert, zq_cv_convert_units16);
    // Input is taken in pairs, so three bytes convert one unit and leave a lone byte, reported as
    // ZQ_EINVAL with 2 consumed. Terminated input ends at a zero unit, not at a zero byte;
    // otherwise "A\0" would already stop after its first byte.
    const conv_case cases[] = {
        {"units low byte first", z("A\0\x42\x30", 4), true, 64, 0, "a\xC1\xC2", 4, 0, 0},
        {"odd length", z("A\0B", 3), true, 64, -1, "a", 2, ZQ_EINVAL, 0},
        {"unit without a path", "AA", true, 64, -1, "", 0, ZQ_EILSEQ, 0},
        {"unit without conversion", z("B\0", 2), true, 64, -1, "", 0, ZQ_EILSEQ, 0},
        {"room", z("\x42\x30", 2), true, 1, -1, "", 0, ZQ_E2BIG, 0},
        {"terminated", z("A\0\0\0A\0", 6), false, 64, 0, z("a\0", 2), 4, 0, 0},
    };
    for (const conv_case &c : cases)
        check(h.cv, c);
}

TEST_F(CvConvert, SwappedTwoByteConverter)
{
    fixture f;
    // Here the first two numbers, 2 and 2, make the choice. Values are stored high byte first and
    // written reversed: 00 41 comes out as 41 00. The leading 3 of S adds the flag 2 to the
    // conversion flag, and that is what counts it as substituted.
    f.numbers = "2 2 0 0 1 1 0";
    f.chars = {{"A", "120041"}, {"S", "323000"}, {z("\0", 1), "1A0000"}};
    loaded h(f);
    ASSERT_EQ(h.rc, 0);
    ASSERT_EQ(h.cv->convert, zq_cv_convert_swapped16);
    const conv_case cases[] = {
        {"written low byte first", "AS", true, 64, 0, z("A\0\0\x30", 4), 2, 0, 1},
        {"room of 1", "A", true, 1, -1, "", 0, ZQ_E2BIG, 0},
        {"terminated", z("A\0A", 3), false, 64, 0, z("A\0\0\0", 4), 2, 0, 0},
    };
    for (const conv_case &c : cases)
        check(h.cv, c);
}

TEST_F(CvConvert, SingleByteConverter)
{
    fixture f;
    // A last number of 1 turns off the byte table, so these rows go through the converter without
    // one.
    f.numbers = "1 1 0 0 1 1 1";
    f.chars = {{"a", "1141"}, {"b", "3142"}, {"x", "0158"}, {z("\0", 1), "1900"}};
    loaded h(f);
    ASSERT_EQ(h.rc, 0);
    ASSERT_EQ(h.cv->convert, zq_cv_convert_single);
    const conv_case cases[] = {
        {"bytes", "aba", true, 64, 0, "ABA", 3, 0, 1},
        {"byte without a value", "ac", true, 64, -1, "A", 1, ZQ_EILSEQ, 0},
        {"byte without conversion", "ax", true, 64, -1, "A", 1, ZQ_EILSEQ, 0},
        {"room", "aa", true, 1, -1, "A", 1, ZQ_E2BIG, 0},
        {"terminated", z("a\0a", 3), false, 64, 0, z("A\0", 2), 2, 0, 0},
    };
    for (const conv_case &c : cases)
        check(h.cv, c);
}

// A null state and no output cursor: the call reports through room and len only, following the
// same rules as a real conversion.
TEST_F(CvConvert, MeasuringWritesNothing)
{
    loaded h{fixture{}};
    ASSERT_EQ(h.rc, 0);
    const unsigned char *in = reinterpret_cast<const unsigned char *>("AWS");
    int32_t len = 3;
    int32_t room = 10;
    int32_t sub = 0;
    EXPECT_EQ(zq_mconvlen(h.cv, nullptr, &in, &len, &room, &sub), 0);
    // A gives 1 byte, W gives 2 and S gives 1, so 10 - 4 = 6 remain.
    EXPECT_EQ(room, 6);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(sub, 1);

    in = reinterpret_cast<const unsigned char *>("AWS");
    len = 3;
    // A takes 1 of the 2 bytes and W needs 2, so measuring stops in front of W with 1 byte of room
    // and 2 bytes of input left.
    room = 2;
    EXPECT_EQ(zq_mconvlen(h.cv, nullptr, &in, &len, &room, &sub), -1);
    EXPECT_EQ(error_of(h.cv), ZQ_E2BIG);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(room, 1);
}

TEST_F(CvConvert, ArgumentMisuse)
{
    loaded h{fixture{}};
    ASSERT_EQ(h.rc, 0);
    const unsigned char *text = reinterpret_cast<const unsigned char *>("A");
    const unsigned char *null_text = nullptr;
    unsigned char buf[8];
    unsigned char *null_out = nullptr;
    // A null out means that the row uses a valid output cursor; counted and has_room choose
    // between passing a pointer and passing null. For the row without a handle err is not looked
    // at.
    struct misuse_case {
        const char *what;
        zq_cv_handle *cv;
        const unsigned char **in;
        int32_t len;
        bool counted;
        unsigned char **out;
        int32_t room;
        bool has_room;
        int32_t err;
    } cases[] = {
        {"no input cursor", h.cv, nullptr, 1, true, nullptr, 8, true, ZQ_ENULL},
        {"input cursor on null", h.cv, &null_text, 1, true, nullptr, 8, true, ZQ_ENULL},
        {"no room", h.cv, &text, 1, true, nullptr, 0, false, ZQ_ENULL},
        {"output cursor on null", h.cv, &text, 1, true, &null_out, 8, true, ZQ_ENULL},
        {"negative length", h.cv, &text, -1, true, nullptr, 8, true, ZQ_EBADARG},
        {"negative room", h.cv, &text, 1, true, nullptr, -1, true, ZQ_EBADARG},
        {"no handle", nullptr, &text, 1, true, nullptr, 8, true, 0},
        {"static handle", zq_cv_static_handle(ZQ_ENOFILE), &text, 1, true, nullptr, 8, true,
         ZQ_ENOFILE},
    };
    for (const misuse_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The handle is shared by the rows, so its error is cleared first; otherwise a ZQ_ENULL
        // from one row could pass for the result of the next. The static handle is left alone and
        // must still report its own error.
        h.cv->cv_errno = 0;
        const unsigned char *before = text;
        int32_t len = c.len;
        int32_t room = c.room;
        unsigned char *out = buf;
        unsigned char **outp = c.out != nullptr ? c.out : &out;
        EXPECT_EQ(zq_cv_mconv(c.cv, nullptr, c.in, c.counted ? &len : nullptr, outp,
                              c.has_room ? &room : nullptr, nullptr),
                  -1);
        if (c.cv != nullptr) {
            EXPECT_EQ(error_of(c.cv), c.err);
        }
        // A refused call must leave the cursor and both counts as they were, so that the caller
        // can correct the argument and call again.
        EXPECT_EQ(text, before);
        EXPECT_EQ(len, c.len);
        EXPECT_EQ(room, c.room);
    }
}

// ---- Shift states --------------------------------------------------------------------

// A target that switches to a second set with ESC $ and back with ESC (: 'A' stays in the
// first set, the two-byte source characters 81 40 and 81 41 go to the second.
fixture shifting_target()
{
    fixture f;
    // The second number gives the target its shift states; the first would do so for the source.
    f.shifts = "0 1";
    // Each sequence is a length digit followed by that many bytes in hex: 2 with 1B 24, 2 with 1B
    // 28, then two empty ones.
    f.sequences = "21B2421B2800";
    f.numbers = "1 2 0 0 1 2 0";
    // The 5 in front of the two-byte values is the conversion flag 1 plus 4, which puts the
    // character in the second set. The zero character has no 4, so the target has to be back in
    // the first set before it is written.
    f.chars = {{"A", "1141"}, {"\x81\x40", "522121"}, {"\x81\x41", "522122"},
               {z("\0", 1), "1900"}};
    return f;
}

const std::string esc_in = "\x1B$";
const std::string esc_out = "\x1B(";

// Converts text cut at the given offsets, each fragment with the bytes a cut character left
// over in front; the concatenated output, or the failure.
std::string in_fragments(zq_cv_handle *cv, const std::string &text, std::vector<size_t> cuts)
{
    // The end of the text closes the last fragment. Offsets must not decrease, because each piece
    // is cuts[i] - from bytes long in unsigned arithmetic. Equal offsets, or one at the end of the
    // text, produce an empty fragment.
    cuts.push_back(text.size());
    conv_state st{1, 0, 0, 0, nullptr};
    std::string out;
    std::string carry;
    size_t from = 0;
    for (size_t i = 0; i < cuts.size(); ++i) {
        std::string piece = carry + text.substr(from, cuts[i] - from);
        from = cuts[i];
        st.last_frag = i + 1 == cuts.size() ? 1 : 0;
        unsigned char buf[64];
        unsigned char *o = buf;
        const unsigned char *in = reinterpret_cast<const unsigned char *>(piece.data());
        int32_t len = static_cast<int32_t>(piece.size());
        int32_t room = sizeof buf;
        int32_t rc = zq_cv_mconv(cv, &st, &in, &len, &o, &room, nullptr);
        out.append(reinterpret_cast<char *>(buf), static_cast<size_t>(o - buf));
        // A character cut by a fragment's end is expected, but at the end of the text it is a real
        // failure, so ZQ_EINVAL is accepted only before the last fragment.
        if (rc != 0 && !(error_of(cv) == ZQ_EINVAL && st.last_frag == 0))
            return "failed with " + std::to_string(error_of(cv));
        // The unread bytes go in front of the next piece. With "A\x81\x40" cut at 2, the first
        // piece converts A and leaves 81, and the second piece becomes 81 40.
        carry = piece.substr(piece.size() - static_cast<size_t>(len));
        // From here on the shift state held in st has to be continued, not started afresh.
        st.first_frag = 0;
    }
    return out;
}

TEST_F(CvConvert, TargetShiftSequences)
{
    loaded h(shifting_target());
    ASSERT_EQ(h.rc, 0);
    // The switch is written once for a run of characters from the second set. At the end of the
    // text the last character and the return must fit together: after A, room 6 leaves 5 for 2 + 2
    // + 2 bytes and fails with only A written, while room 7 is just enough.
    const conv_case cases[] = {
        {"first set only", "AA", true, 64, 0, "AA", 2, 0, 0},
        {"into the second set and back", "A\x81\x40\x81\x41" "A", true, 64, 0,
         "A" + esc_in + "!!!\"" + esc_out + "A", 6, 0, 0},
        {"back to the first set after the last character", "A\x81\x40", true, 64, 0,
         "A" + esc_in + "!!" + esc_out, 3, 0, 0},
        {"terminated: back before the terminator", z("\x81\x40\0A", 4), false, 64, 0,
         esc_in + "!!" + esc_out + z("\0", 1), 3, 0, 0},
        {"no room for shift, character and return", "A\x81\x40", true, 6, -1, "A", 1, ZQ_E2BIG,
         0},
        {"exact room", "A\x81\x40", true, 7, 0, "A" + esc_in + "!!" + esc_out, 3, 0, 0},
    };
    for (const conv_case &c : cases)
        check(h.cv, c);
}

TEST_F(CvConvert, FragmentsGiveTheBytesOfOnePass)
{
    loaded h(shifting_target());
    ASSERT_EQ(h.rc, 0);
    // The literal is split after \x41 because a hex escape would otherwise take the following A as
    // another digit.
    const std::string text = "A\x81\x40\x81\x41" "AA\x81\x40";
    const std::string whole = convert(h.cv, text).out;
    ASSERT_EQ(whole, "A" + esc_in + "!!!\"" + esc_out + "AA" + esc_in + "!!" + esc_out);
    // Tries each single cut and each ordered pair over the 9 bytes, so cuts fall inside
    // characters, between sets and at both ends, with empty fragments among them.
    for (size_t a = 0; a <= text.size(); ++a) {
        EXPECT_EQ(in_fragments(h.cv, text, {a}), whole) << "cut at " << a;
        for (size_t b = a; b <= text.size(); ++b) {
            EXPECT_EQ(in_fragments(h.cv, text, {a, b}), whole) << "cuts at " << a << ", " << b;
        }
    }
}

TEST_F(CvConvert, StateLeftAsItWasWhenTheRoomRunsOut)
{
    loaded h(shifting_target());
    ASSERT_EQ(h.rc, 0);
    conv_state st{1, 1, 0, 0, nullptr};
    // The first character needs 2 + 2 bytes and fits in 5; no return is due yet because more text
    // follows. The second finds 1 byte left, so the target stays in the second set with no return
    // written.
    cv_test::result r = convert(h.cv, "\x81\x40\x81\x40", true, 5, &st);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.err, ZQ_E2BIG);
    EXPECT_EQ(r.out, esc_in + "!!");
    EXPECT_EQ(r.consumed, 2u);
    EXPECT_EQ(st.target_state, 1);
    // The rest, with room, ends the text in the first set.
    st.first_frag = 0;
    r = convert(h.cv, "\x81\x40", true, 8, &st);
    EXPECT_EQ(r.out, "!!" + esc_out);
    EXPECT_EQ(st.target_state, 0);
}

TEST_F(CvConvert, AnEmptyLastFragmentStillEndsInTheFirstSet)
{
    loaded h(shifting_target());
    ASSERT_EQ(h.rc, 0);
    // Neither flag but the first is set, so the text is not finished and the conversion stops in
    // the second set without writing the return.
    conv_state st{1, 0, 0, 0, nullptr};
    EXPECT_EQ(convert(h.cv, "\x81\x40", true, 8, &st).out, esc_in + "!!");
    EXPECT_EQ(st.target_state, 1);
    st.first_frag = 0;
    st.last_frag = 1;
    cv_test::result r = convert(h.cv, "", true, 8, &st);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, esc_out);
    EXPECT_EQ(st.target_state, 0);
}

TEST_F(CvConvert, SourceShiftStatesSelectTheSecondTrie)
{
    // SO (0E) and SI (0F) switch the source; 'A' is 'A' before SO and 'a' after it.
    fixture f;
    f.shifts = "1 0";
    // The value 90 has length 0: the character is consumed, writes nothing and switches to the
    // other trie. SO is therefore listed only in the first trie and SI only in the second.
    f.chars = {{"A", "1141"}, {"\x0E", "90"}};
    f.second = {{"A", "1161"}, {"\x0F", "90"}};
    loaded h(f);
    ASSERT_EQ(h.rc, 0);
    ASSERT_NE(h.cv->second_trie, nullptr);
    EXPECT_EQ(convert(h.cv, "A\x0E" "AA\x0F" "A").out, "AaaA");
    check(h.cv, {"SI is no character before SO", "A\x0F", true, 64, -1, "A", 1, ZQ_EILSEQ, 0});

    conv_state st{1, 0, 0, 0, nullptr};
    EXPECT_EQ(convert(h.cv, "A\x0E", true, 8, &st).out, "A");
    // The fragment ended after SO, so the next one must look up its A in the second trie and give
    // a.
    EXPECT_EQ(st.source_state, 1);
    st.first_frag = 0;
    st.last_frag = 1;
    EXPECT_EQ(convert(h.cv, "A\x0F" "A", true, 8, &st).out, "aA");
    // A first fragment starts from the first state whatever the state held.
    st.first_frag = 1;
    st.source_state = 1;
    EXPECT_EQ(convert(h.cv, "A", true, 8, &st).out, "A");
}

} // namespace
