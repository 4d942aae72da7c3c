// The hook table: defaults, dispatch, replacing and restoring single slots, the library's
// allocation helpers and the digit count.
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "lc_support.h"
#include "lc_test_util.h"

namespace {

// Installs counting hooks in the table and checks which of them the dispatchers reach. Each one
// adds to calls at its own slot and then runs the default, so only the count tells the two apart.
// The table is shared by the whole process, so slots have to be restored after each test. The
// remaining suites call the defaults directly, with null arguments and large positions among the
// cases, and check the digit count against a table.
std::array<int, ZQ_EXT_SLOTS> calls;

// Hooks that count their calls and then do what the default does.
char *count_getenv(const char *n) { ++calls[ZQ_EXT_GETENV]; return zq_ext_getenv(n); }
int32_t *count_errno(zq_locale *c) { ++calls[ZQ_EXT_ERRNO]; return zq_ext_errno(c); }
int count_fclose(FILE *f) { ++calls[ZQ_EXT_FCLOSE]; return zq_ext_fclose(f); }
int count_feof(FILE *f) { ++calls[ZQ_EXT_FEOF]; return zq_ext_feof(f); }
int count_ferror(FILE *f) { ++calls[ZQ_EXT_FERROR]; return zq_ext_ferror(f); }
int count_fgetc(FILE *f) { ++calls[ZQ_EXT_FGETC]; return zq_ext_fgetc(f); }
char *count_fgets(char *b, int n, FILE *f) { ++calls[ZQ_EXT_FGETS]; return zq_ext_fgets(b, n, f); }
FILE *count_fopen(const char *p, const char *m)
{
    ++calls[ZQ_EXT_FOPEN];
    return zq_ext_fopen(p, m);
}
void count_free(void *p) { ++calls[ZQ_EXT_FREE]; zq_ext_free(p); }
int count_fseek(FILE *f, int32_t o, int w) { ++calls[ZQ_EXT_FSEEK]; return zq_ext_fseek(f, o, w); }
int32_t count_ftell(FILE *f) { ++calls[ZQ_EXT_FTELL]; return zq_ext_ftell(f); }
size_t count_fwrite(const void *d, size_t s, size_t n, FILE *f)
{
    ++calls[ZQ_EXT_FWRITE];
    return zq_ext_fwrite(d, s, n, f);
}
int count_getc(FILE *f) { ++calls[ZQ_EXT_GETC]; return zq_ext_getc(f); }
void *count_malloc(size_t n) { ++calls[ZQ_EXT_MALLOC]; return zq_ext_malloc(n); }
int count_ungetc(int c, FILE *f) { ++calls[ZQ_EXT_UNGETC]; return zq_ext_ungetc(c, f); }
int count_putenv(const char *a) { ++calls[ZQ_EXT_PUTENV]; return zq_ext_putenv(a); }
int count_currdate(int16_t *d) { ++calls[ZQ_EXT_CURRDATE]; return zq_ext_currdate(d); }
int count_currtime(zq_tm *t) { ++calls[ZQ_EXT_CURRTIME]; return zq_ext_currtime(t); }

// The position is the slot number: tests install counting[slot] at slot, so the order must follow
// the ZQ_EXT_ constants, with getenv at 0 and malloc at 13. The casts hide the signatures, and the
// compiler would not notice two entries exchanged.
const zq_ext_func counting[ZQ_EXT_SLOTS] = {
    reinterpret_cast<zq_ext_func>(count_getenv),   reinterpret_cast<zq_ext_func>(count_errno),
    reinterpret_cast<zq_ext_func>(count_fclose),   reinterpret_cast<zq_ext_func>(count_feof),
    reinterpret_cast<zq_ext_func>(count_ferror),   reinterpret_cast<zq_ext_func>(count_fgetc),
    reinterpret_cast<zq_ext_func>(count_fgets),    reinterpret_cast<zq_ext_func>(count_fopen),
    reinterpret_cast<zq_ext_func>(count_free),     reinterpret_cast<zq_ext_func>(count_fseek),
    reinterpret_cast<zq_ext_func>(count_ftell),    reinterpret_cast<zq_ext_func>(count_fwrite),
    reinterpret_cast<zq_ext_func>(count_getc),     reinterpret_cast<zq_ext_func>(count_malloc),
    reinterpret_cast<zq_ext_func>(count_ungetc),   reinterpret_cast<zq_ext_func>(count_putenv),
    reinterpret_cast<zq_ext_func>(count_currdate), reinterpret_cast<zq_ext_func>(count_currtime),
};

class ExtHooks : public ::testing::Test {
protected:
    void SetUp() override { calls.fill(0); }
    void TearDown() override
    {
        // A null function restores the default, and no context is needed for it. This also runs
        // after a failed assertion, so no hook stays behind for the next test.
        for (int s = 0; s < ZQ_EXT_SLOTS; ++s)
            zq_setextfunc(nullptr, s, nullptr);
    }

    // Calls every dispatcher once and checks that each behaved as the C runtime does.
    void exercise_all()
    {
        lc_test::env_guard env;
        env.set("LVXTEST_GET", "value");
        EXPECT_STREQ(_zq_ext_getenv("LVXTEST_GET"), "value");
        // The default hands out the address of the context's own error word.
        EXPECT_EQ(_zq_ext_errno(&ctx), &ctx.lc_errno);

        std::string path = dir.write("data.txt", "ab\ncd\n").string();
        FILE *f = _zq_ext_fopen(path.c_str(), "r+");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(_zq_ext_fgetc(f), 'a');
        EXPECT_EQ(_zq_ext_getc(f), 'b');
        // Pushes back a character other than the one read, so the line below proves that it came
        // from here. The file keeps its 'b', as the final comparison shows.
        EXPECT_EQ(_zq_ext_ungetc('B', f), 'B');
        char line[8];
        EXPECT_STREQ(_zq_ext_fgets(line, sizeof line, f), "B\n");
        // The 'B' took the place of the 'b' just read, so after "a", "b" and the line end the
        // position is 3.
        EXPECT_EQ(_zq_ext_ftell(f), 3);
        // Besides moving to offset 6, the seek is required by C between reading and writing on an
        // update stream.
        EXPECT_EQ(_zq_ext_fseek(f, 0, SEEK_END), 0);
        EXPECT_EQ(_zq_ext_fwrite("e", 1, 1, f), 1u);
        EXPECT_EQ(_zq_ext_feof(f), 0);
        EXPECT_EQ(_zq_ext_ferror(f), 0);
        EXPECT_EQ(_zq_ext_fclose(f), 0);
        // Read only after the close, which flushes the added byte.
        EXPECT_EQ(lc_test::read_file(path), "ab\ncd\ne");

        void *block = _zq_ext_malloc(32);
        ASSERT_NE(block, nullptr);
        memset(block, 0, 32);
        // The dispatcher returns a status although the hook itself returns nothing.
        EXPECT_EQ(_zq_ext_free(block), 0);

        // Cleared first, so that the value read back can only come from the call below.
        env.unset("LVXTEST_PUT");
        EXPECT_EQ(_zq_ext_putenv("LVXTEST_PUT=set"), 0);
        EXPECT_STREQ(getenv("LVXTEST_PUT"), "set");

        int16_t mdy[3] = {};
        EXPECT_EQ(_zq_ext_currdate(mdy), 0);
        EXPECT_GE(mdy[0], 1);
        zq_tm tm{};
        EXPECT_EQ(_zq_ext_currtime(&tm), 0);
    }

    zq_locale ctx{};
    lc_test::temp_dir dir;
};

TEST_F(ExtHooks, DispatchUsesDefaultsBeforeAnyInstall)
{
    exercise_all();
    for (int s = 0; s < ZQ_EXT_SLOTS; ++s)
        EXPECT_EQ(calls[s], 0) << "slot " << s;
}

TEST_F(ExtHooks, EachReplacedSlotLeavesTheOthersOnTheirDefaults)
{
    for (int slot = 0; slot < ZQ_EXT_SLOTS; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        calls.fill(0);
        ASSERT_EQ(zq_setextfunc(&ctx, slot, counting[slot]), 0);
        exercise_all();
        // exercise_all calls each dispatcher once, so the replaced slot must show exactly 1. A
        // default that went through another dispatcher would show up as a count in a second slot.
        for (int s = 0; s < ZQ_EXT_SLOTS; ++s)
            EXPECT_EQ(calls[s], s == slot ? 1 : 0) << "slot " << s;

        // A null function puts the default back.
        ASSERT_EQ(zq_setextfunc(&ctx, slot, nullptr), 0);
        calls.fill(0);
        exercise_all();
        EXPECT_EQ(calls[slot], 0);
    }
}

int32_t scratch_word;
int32_t *scratch_errno(zq_locale *) { return &scratch_word; }

TEST_F(ExtHooks, ErrnoHookChoosesTheErrorWord)
{
    // Without a context the default has no error word to give and returns null.
    EXPECT_EQ(_zq_ext_errno(nullptr), nullptr);
    ASSERT_EQ(zq_setextfunc(&ctx, ZQ_EXT_ERRNO, reinterpret_cast<zq_ext_func>(scratch_errno)), 0);
    EXPECT_EQ(_zq_ext_errno(&ctx), &scratch_word);
    scratch_word = 0;
    // ZQ_EXT_SLOTS is one past the last slot, so the call must fail. Its error goes through the
    // installed hook into scratch_word, and the context's own word stays 0.
    EXPECT_EQ(zq_setextfunc(&ctx, ZQ_EXT_SLOTS, nullptr), -1);
    EXPECT_EQ(scratch_word, ZQ_EBADARG);
    EXPECT_EQ(ctx.lc_errno, 0);
}

TEST_F(ExtHooks, SlotsOutsideTheTableAreRejected)
{
    for (int32_t slot : {-1, ZQ_EXT_SLOTS, 1000}) {
        // Reset for each slot, so that every rejection has to store the error anew.
        ctx.lc_errno = 0;
        EXPECT_EQ(zq_setextfunc(&ctx, slot, counting[0]), -1) << slot;
        EXPECT_EQ(ctx.lc_errno, ZQ_EBADARG) << slot;
        EXPECT_EQ(zq_setextfunc(nullptr, slot, counting[0]), -1) << slot;
    }
    // After the rejected calls the table must be unchanged, so no counting hook may be reached.
    exercise_all();
    for (int s = 0; s < ZQ_EXT_SLOTS; ++s)
        EXPECT_EQ(calls[s], 0) << "slot " << s;
}

TEST_F(ExtHooks, AllocationHelpersGoThroughTheHooks)
{
    ASSERT_EQ(zq_setextfunc(&ctx, ZQ_EXT_MALLOC, counting[ZQ_EXT_MALLOC]), 0);
    ASSERT_EQ(zq_setextfunc(&ctx, ZQ_EXT_FREE, counting[ZQ_EXT_FREE]), 0);

    // A size of zero gives null without asking the hook, and null pointers below are likewise
    // stopped before the free hook.
    EXPECT_EQ(zq_mem_alloc(0), nullptr);
    EXPECT_EQ(calls[ZQ_EXT_MALLOC], 0);
    zq_destroystring(nullptr);
    zq_mem_free(nullptr);
    EXPECT_EQ(calls[ZQ_EXT_FREE], 0);

    void *block = zq_mem_alloc(10);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(calls[ZQ_EXT_MALLOC], 1);
    zq_destroystring(block);
    EXPECT_EQ(calls[ZQ_EXT_FREE], 1);

    // Slot 13 with a null function: the C runtime's allocator again.
    ASSERT_EQ(zq_setextfunc(&ctx, ZQ_EXT_MALLOC, nullptr), 0);
    block = zq_mem_alloc(10);
    EXPECT_EQ(calls[ZQ_EXT_MALLOC], 1);
    // The counting free hook is still installed here; it passes the block on to the default, which
    // matches the default allocation.
    zq_mem_free(block);
}

TEST_F(ExtHooks, ErrorsForANullContextAreNotStored)
{
    ASSERT_EQ(zq_setextfunc(&ctx, ZQ_EXT_ERRNO, counting[ZQ_EXT_ERRNO]), 0);
    zq_set_error(nullptr, ZQ_EINVAL);
    // A null context ends the call before the errno hook is asked; a real one asks it exactly
    // once.
    EXPECT_EQ(calls[ZQ_EXT_ERRNO], 0);
    zq_set_error(&ctx, ZQ_EINVAL);
    EXPECT_EQ(calls[ZQ_EXT_ERRNO], 1);
    EXPECT_EQ(ctx.lc_errno, ZQ_EINVAL);
}

TEST(ExtDefaults, CurrentDateAndTimeAreLocalTime)
{
    int16_t mdy[3] = {};
    zq_tm tm{};
    // Filled with a value that is not zero, so the zeros checked below prove that the call wrote
    // these fields.
    tm.tm_spare[0] = tm.tm_spare[1] = tm.tm_fraction = 77;
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    ASSERT_EQ(zq_ext_currdate(mdy), 0);
    ASSERT_EQ(zq_ext_currtime(&tm), 0);
    // Month counted from 1, the year with its century (unless midnight passed meanwhile).
    EXPECT_EQ(mdy[0], local.tm_mon + 1);
    EXPECT_EQ(mdy[1], local.tm_mday);
    // The date carries the full year, while tm_year in zq_tm counts from 1900 as in the C library.
    EXPECT_EQ(mdy[2], local.tm_year + 1900);
    EXPECT_EQ(tm.tm_fraction, 0);
    EXPECT_EQ(tm.tm_mon, local.tm_mon);
    EXPECT_EQ(tm.tm_year, local.tm_year);
    EXPECT_EQ(tm.tm_yday, local.tm_yday);
    EXPECT_EQ(tm.tm_spare[0], 0);
    EXPECT_EQ(tm.tm_spare[1], 0);
    EXPECT_EQ(zq_ext_currdate(nullptr), -1);
    EXPECT_EQ(zq_ext_currtime(nullptr), -1);
}

TEST(ExtDefaults, NullStreamsFailWithoutCrashing)
{
    char buf[4];
    EXPECT_EQ(zq_ext_fclose(nullptr), EOF);
    // End of file and error both read as true for a null stream, so a loop that waits for either
    // one ends.
    EXPECT_NE(zq_ext_feof(nullptr), 0);
    EXPECT_NE(zq_ext_ferror(nullptr), 0);
    EXPECT_EQ(zq_ext_fgetc(nullptr), EOF);
    EXPECT_EQ(zq_ext_getc(nullptr), EOF);
    EXPECT_EQ(zq_ext_ungetc('a', nullptr), EOF);
    EXPECT_EQ(zq_ext_fgets(buf, sizeof buf, nullptr), nullptr);
    EXPECT_EQ(zq_ext_fopen(nullptr, "r"), nullptr);
    EXPECT_EQ(zq_ext_fseek(nullptr, 0, SEEK_SET), -1);
    EXPECT_EQ(zq_ext_ftell(nullptr), -1);
    EXPECT_EQ(zq_ext_fwrite("a", 1, 1, nullptr), 0u);
    EXPECT_EQ(zq_ext_putenv(nullptr), -1);
}

TEST(ExtDefaults, PositionsBeyond32BitsAreNotTruncated)
{
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    // 3 << 30 is 3221225472, above the 32-bit maximum of 2147483647. Cut to 32 bits it would read
    // as -1073741824, so -1 shows a reported failure and not a truncated position.
    ASSERT_EQ(ftruncate(fileno(f), 3LL << 30), 0); // sparse
    ASSERT_EQ(fseeko(f, 0, SEEK_END), 0);
    EXPECT_EQ(zq_ext_ftell(f), -1);
    fclose(f);
}

TEST(DigitCount, Table)
{
    // The sign is not counted, so -5 has one digit. The smallest value has 10, though its
    // magnitude does not fit in an int32_t. 256 is 100 in base 16 and has three. Bases below 2
    // give 1, since dividing by them would never end or not be defined.
    struct row {
        int32_t value, base, digits;
    } rows[] = {
        {0, 10, 1},     {9, 10, 1},         {10, 10, 2},       {999999, 10, 6},
        {2147483647, 10, 10}, {-2147483647 - 1, 10, 10}, {-5, 10, 1},
        {255, 16, 2},   {256, 16, 3},       {1, 2, 1},         {8, 2, 4},
        {12345, 1, 1},  {12345, 0, 1},
    };
    for (const row &r : rows)
        EXPECT_EQ(zq_digit_count(r.value, r.base), r.digits) << r.value << " base " << r.base;
}

} // namespace
