// Varying-length values: owned and lent areas, the terminator rule, copies, text forms and
// the refusals of negative sizes and null data.
#include "dkw_fixture.h"

namespace {

using dkw_test::dkw_fixture;
using dkw_test::seen;

// Checks who owns the bytes of a varying-length value and when they move. A value either has its
// own area, one byte larger than its length for the terminator, or points at memory lent by the
// caller. The tests follow the pointer, length, maxsize and flags through setting, growing,
// copying and conversion to text. SetUp brings the library up before recording events, which the
// refusal tests then read through seen() and last_code().
class DkwVarlen : public dkw_fixture {
protected:
    void SetUp() override
    {
        dkw_fixture::SetUp();
        // Accepts 0 for a first initialisation and 1 for a library that is already up; only -1 is
        // a failure.
        ASSERT_GE(tq_init_library(0), 0);
        record_thread_events();
    }
};

TEST_F(DkwVarlen, NewValuesOfSizeZeroAndFive)
{
    TQ_LVARCHAR *empty = tq_new_var(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(tq_get_varlen(empty), 0);
    EXPECT_EQ(tq_get_vardata(empty), nullptr);
    EXPECT_EQ(empty->maxsize, 0);
    // Setting data on a value of length 0 copies nothing.
    tq_set_vardata(empty, "abc");
    EXPECT_EQ(tq_get_vardata(empty), nullptr);
    EXPECT_EQ(tq_var_free(empty), 0);

    TQ_LVARCHAR *five = tq_new_var(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(tq_get_varlen(five), 5);
    EXPECT_EQ(five->maxsize, 6);
    // A new area is zeroed, so its five bytes can be read before any data is set.
    EXPECT_EQ(std::string(tq_get_vardata(five), 5), std::string(5, '\0'));
    EXPECT_EQ(tq_get_vardata_align(five, 8), tq_get_vardata(five));
    // Data of the value's length goes into its own area, terminated.
    tq_set_vardata(five, "hello, world");
    // The value's length decides how much is taken: of "hello, world" only 5 bytes are copied.
    EXPECT_EQ(std::string(tq_get_vardata(five)), "hello");
    EXPECT_NE(five->flags & DKW_VAR_TERMINATED, 0u);
    // Seven x's and a terminator. Copying 5 bytes must leave the last two x's, which shows that no
    // terminator is written to the buffer.
    char buf[8] = "xxxxxxx";
    tq_var_to_buffer(five, buf);
    EXPECT_EQ(std::string(buf, 7), "helloxx") << "no terminator";
    // A longer length moves the data into a larger area.
    tq_set_varlen(five, 8);
    tq_set_vardata(five, "12345678");
    // Length 8 plus one byte for the terminator.
    EXPECT_EQ(five->maxsize, 9);
    EXPECT_STREQ(tq_get_vardata(five), "12345678");
    EXPECT_EQ(tq_var_free(five), 0);
}

TEST_F(DkwVarlen, ALentAreaBecomesAnOwnedTerminatedCopy)
{
    char lent[] = {'a', 'b', 'c', 'd', 'e'};
    TQ_LVARCHAR *v = tq_new_var(2);
    tq_set_varptr(v, lent);
    EXPECT_EQ(v->flags & DKW_VAR_OWNED, 0u);
    EXPECT_EQ(tq_get_varlen(v), 2) << "the length stays";
    // Changing the length of a lent value does not detach it; the pointer is still the lender's.
    tq_set_varlen(v, 3);
    EXPECT_EQ(tq_get_vardata(v), lent);
    // The text form needs a terminator, but in the lent area 'c' is followed by 'd'. The value
    // therefore moves to an owned area of 3 + 1 bytes instead of writing over the lender's byte.
    char *text = tq_lvarchar_to_string(v);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abc");
    tq_free(text);
    EXPECT_NE(tq_get_vardata(v), lent);
    EXPECT_EQ(v->maxsize, 4);
    EXPECT_NE(v->flags & DKW_VAR_OWNED, 0u);
    EXPECT_STREQ(tq_get_vardata(v), "abc");
    EXPECT_EQ(std::string(lent, 5), "abcde") << "the lender's bytes are untouched";
    // Data set on a lent area goes into an owned one, never into the lent bytes.
    tq_set_varptr(v, lent);
    tq_set_vardata(v, "XYZ");
    EXPECT_EQ(std::string(lent, 5), "abcde");
    EXPECT_STREQ(tq_get_vardata(v), "XYZ");
    tq_var_free(v);
}

TEST_F(DkwVarlen, CopiesOfOwnedAndLentValues)
{
    TQ_LVARCHAR *owned = tq_string_to_lvarchar("value");
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(tq_get_varlen(owned), 5);
    TQ_LVARCHAR *copy = tq_var_copy(owned);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(tq_get_vardata(copy), tq_get_vardata(owned));
    EXPECT_STREQ(tq_get_vardata(copy), "value");
    // The original goes first, so the check after it reads bytes that only the copy can still
    // hold.
    tq_var_free(owned);
    EXPECT_STREQ(tq_get_vardata(copy), "value") << "the copy owns its bytes";
    tq_var_free(copy);

    char lent[] = "shared";
    TQ_LVARCHAR *v = tq_new_var(0);
    tq_set_varptr(v, lent);
    tq_set_varlen(v, 6);
    // Copying a lent value copies the pointer, not the bytes, so the lent area must outlive both
    // handles.
    TQ_LVARCHAR *share = tq_var_copy(v);
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(tq_get_vardata(share), lent);
    EXPECT_EQ(tq_get_varlen(share), 6);
    EXPECT_EQ(tq_var_free(share), 0);
    EXPECT_STREQ(lent, "shared") << "freeing the copy leaves the lent area";
    EXPECT_EQ(tq_get_vardata(v), lent);
    tq_var_free(v);
}

TEST_F(DkwVarlen, NegativeSizesNullDataAndOtherHandles)
{
    // A negative size is an internal error here but a bad argument in tq_set_varlen below, with
    // the same code -7400.
    EXPECT_EQ(tq_new_var(-1), nullptr);
    ASSERT_FALSE(seen().empty());
    EXPECT_EQ(seen().back().code, -7400);
    EXPECT_EQ(seen().back().level, TQ_LIB_INTERR);
    TQ_LVARCHAR *v = tq_string_to_lvarchar("abc");
    seen().clear();
    tq_set_varlen(v, -1);
    EXPECT_EQ(tq_get_varlen(v), 3) << "unchanged";
    ASSERT_FALSE(seen().empty());
    EXPECT_EQ(seen().back().code, -7400);
    EXPECT_EQ(seen().back().level, TQ_LIB_BADARG);
    EXPECT_NE(seen().back().text.find("size is negative"), std::string::npos) << seen().back().text;
    // The value already has a length of 3, so null data is reported as -7520 rather than passed
    // over as nothing to copy.
    tq_set_vardata(v, nullptr);
    EXPECT_EQ(last_code(), -7520);
    tq_var_to_buffer(v, nullptr);
    EXPECT_EQ(last_code(), -7520);
    EXPECT_EQ(tq_string_to_lvarchar(nullptr), nullptr);
    EXPECT_EQ(last_code(), -7520);
    tq_var_free(v);
    // A block marked as a live connection stands where a value is expected. The calls must notice
    // the wrong kind of handle and report -7401 instead of using its words as a length or pointer.
    uint32_t other[8] = {DKW_CONNECTION | DKW_ALIVE};
    auto *wrong = reinterpret_cast<TQ_LVARCHAR *>(other);
    EXPECT_EQ(tq_get_varlen(wrong), -1);
    EXPECT_EQ(last_code(), -7401);
    EXPECT_EQ(tq_get_vardata(wrong), nullptr);
    EXPECT_EQ(tq_var_free(wrong), -1);
    EXPECT_EQ(tq_lvarchar_to_string(nullptr), nullptr);
}

} // namespace
