// The call stubs of the C-runtime table: every stub reaches its own slot, passes its
// arguments unchanged and hands back the slot function's result.  Each slot holds a
// recording function of the slot's declared type for the test.
#include "oslib/crt_vector.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Swaps a recorder into the table slots that have a call stub, calls each stub once and checks
// what arrived. SetUp installs the recorders; the test loop clears g_last, runs one row's lambda
// and then compares the slot number, the argument words and the returned word that the recorder
// left in g_last. Everything meets in that single global, so it must be cleared before each call:
// a slot of -1 afterwards means that no recorder ran. TearDown fills the table again so that later
// tests do not call recorders.
struct recorded_call {
    int slot = -1;
    std::vector<uintptr_t> args;
    std::string formatted;   // what a printf-family slot was asked to write
    uintptr_t answer = 0;    // what the slot function returned
};

recorded_call g_last;

// Recorders and expected rows both reduce values to one word type, so a single vector can hold
// pointers, counts and descriptors alike. Integers go through intptr_t first, which sign-extends
// negative values: a 32-bit -8 gives the same word as w(-8), whatever width the slot declares.
template <typename T> uintptr_t as_word(T v)
{
    // Only the branch that suits T is instantiated; the integer branch would not compile for a
    // pointer.
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(v);
    else
        return static_cast<uintptr_t>(static_cast<intptr_t>(v));
}

// The value a slot's recorder returns: distinct per slot, so a stub that reached another
// slot, or dropped the result, is seen.
template <typename R> R answer_of(int slot)
{
    // Slot 35, for example, answers 1035 as an integer and 0x10023 as a pointer. The pointer is
    // never null and never dereferenced.
    if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(uintptr_t{0x10000} + static_cast<uintptr_t>(slot));
    else
        return static_cast<R>(1000 + slot);
}

// The slot number is a template parameter because a plain function pointer cannot carry state:
// each slot gets its own instantiation that knows its number. R and A must spell the slot's
// declared type exactly, since the table stores void pointers and the compiler cannot check the
// match when a stub calls through it.
template <int Slot, typename R, typename... A> R record(A... a)
{
    g_last.slot = Slot;
    // An empty pack, as for getpid, leaves an empty vector, which is what that row expects.
    g_last.args = {as_word(a)...};
    g_last.formatted.clear();
    // A void slot records no answer, so the field keeps the 0 from the loop's reset.
    if constexpr (!std::is_void_v<R>) {
        g_last.answer = as_word(answer_of<R>(Slot));
        return answer_of<R>(Slot);
    }
}

// The printf-family slots take a va_list: the recorder keeps the text it would write.
template <int Slot> int record_vprintf(const char *fmt, va_list ap)
{
    // Replaces the whole record, so nothing from an earlier call survives. The format pointer is
    // the only argument word at this point; the stream and buffer variants add theirs afterwards.
    g_last = {Slot, {as_word(fmt)}, {}};
    char buf[128];
    // Formatting here proves that the stub built a usable va_list from its variadic arguments. The
    // text is cut at 127 characters, far above what the rows produce.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    g_last.formatted = buf;
    g_last.answer = as_word(answer_of<int>(Slot));
    return answer_of<int>(Slot);
}
template <int Slot> int record_vfprintf(FILE *f, const char *fmt, va_list ap)
{
    // The shared recorder must run first because it overwrites g_last; a stream stored before it
    // would be lost. Inserting at the front then restores the declared order, stream before
    // format.
    int r = record_vprintf<Slot>(fmt, ap);
    g_last.args.insert(g_last.args.begin(), as_word(f));
    return r;
}
template <int Slot> int record_vsprintf(char *buf, const char *fmt, va_list ap)
{
    // Same order of steps as for the stream variant. The destination is recorded by address only
    // and nothing is written to it: the text is found in g_last.formatted instead.
    int r = record_vprintf<Slot>(fmt, ap);
    g_last.args.insert(g_last.args.begin(), as_word(buf));
    return r;
}

// Passed to the qsort stub for its address; the recorder never calls it.
int compare_nothing(const void *, const void *) { return 0; }

// Writes straight into the table, bypassing _velmcexp and its checks. The cast drops the
// function's type, so a wrong signature in a put line shows up only when the stub is called.
template <typename F> void put(int slot, F *fn) { crt_vector[slot] = reinterpret_cast<void *>(fn); }

class CrtStubs : public ::testing::Test {
protected:
    // Each line names its slot twice, once as the index and once as the template argument. The two
    // must agree, or the recorder would report a number other than the slot it sits in.
    void SetUp() override
    {
        put(CRTV_ACCESS, &record<CRTV_ACCESS, int, const char *, int>);
        put(CRTV_ATOI, &record<CRTV_ATOI, int, const char *>);
        put(CRTV_CALLOC, &record<CRTV_CALLOC, void *, size_t, size_t>);
        put(CRTV_CHDIR, &record<CRTV_CHDIR, int, const char *>);
        put(CRTV_CLOSE, &record<CRTV_CLOSE, int, int>);
        put(CRTV_CREAT, &record<CRTV_CREAT, int, const char *, int>);
        put(CRTV_EXIT, &record<CRTV_EXIT, void, int>);
        put(CRTV_FCLOSE, &record<CRTV_FCLOSE, int, FILE *>);
        put(CRTV_FFLUSH, &record<CRTV_FFLUSH, int, FILE *>);
        put(CRTV_FOPEN, &record<CRTV_FOPEN, FILE *, const char *, const char *>);
        // The variadic printf stubs end in slots that take a va_list, so crtv_fprintf is checked
        // against CRTV_VFPRINTF, and likewise crtv_printf and crtv_sprintf against their v forms.
        put(CRTV_VFPRINTF, &record_vfprintf<CRTV_VFPRINTF>);
        put(CRTV_FREAD, &record<CRTV_FREAD, size_t, void *, size_t, size_t, FILE *>);
        put(CRTV_FREE, &record<CRTV_FREE, void, void *>);
        put(CRTV_FSEEK, &record<CRTV_FSEEK, int, FILE *, long, int>);
        put(CRTV_FWRITE, &record<CRTV_FWRITE, size_t, const void *, size_t, size_t, FILE *>);
        put(CRTV_GETC, &record<CRTV_GETC, int, FILE *>);
        put(CRTV_GETCWD, &record<CRTV_GETCWD, char *, char *, int>);
        put(CRTV_GETENV, &record<CRTV_GETENV, char *, const char *>);
        put(CRTV_GETPID, &record<CRTV_GETPID, int>);
        put(CRTV_LSEEK, &record<CRTV_LSEEK, int32_t, int, int32_t, int>);
        put(CRTV_MALLOC, &record<CRTV_MALLOC, void *, size_t>);
        put(CRTV_MEMCPY, &record<CRTV_MEMCPY, void *, void *, const void *, size_t>);
        put(CRTV_MEMSET, &record<CRTV_MEMSET, void *, void *, int, size_t>);
        // The record template would give a fixed three-argument function, which is not the
        // variadic type this slot is called through.
        put(CRTV_OPEN, &open_recorder);
        put(CRTV_PIPE, &record<CRTV_PIPE, int, int *, unsigned int, int>);
        put(CRTV_VPRINTF, &record_vprintf<CRTV_VPRINTF>);
        put(CRTV_PUTENV, &record<CRTV_PUTENV, int, const char *>);
        put(CRTV_QSORT, &record<CRTV_QSORT, void, void *, size_t, size_t, int (*)(const void *, const void *)>);
        put(CRTV_READ, &record<CRTV_READ, int, int, void *, unsigned int>);
        put(CRTV_REALLOC, &record<CRTV_REALLOC, void *, void *, size_t>);
        put(CRTV_RENAME, &record<CRTV_RENAME, int, const char *, const char *>);
        put(CRTV_SETLOCALE, &record<CRTV_SETLOCALE, char *, int, const char *>);
        put(CRTV_SETMODE, &record<CRTV_SETMODE, int, int, int>);
        put(CRTV_VSPRINTF, &record_vsprintf<CRTV_VSPRINTF>);
        put(CRTV_STRCAT, &record<CRTV_STRCAT, char *, char *, const char *>);
        put(CRTV_STRCHR, &record<CRTV_STRCHR, char *, const char *, int>);
        put(CRTV_STRCMP, &record<CRTV_STRCMP, int, const char *, const char *>);
        put(CRTV_STRCOLL, &record<CRTV_STRCOLL, int, const char *, const char *>);
        put(CRTV_STRCPY, &record<CRTV_STRCPY, char *, char *, const char *>);
        put(CRTV_STRICMP, &record<CRTV_STRICMP, int, const char *, const char *>);
        put(CRTV_STRLEN, &record<CRTV_STRLEN, size_t, const char *>);
        put(CRTV_STRNCAT, &record<CRTV_STRNCAT, char *, char *, const char *, size_t>);
        put(CRTV_STRNCMP, &record<CRTV_STRNCMP, int, const char *, const char *, size_t>);
        put(CRTV_STRNCPY, &record<CRTV_STRNCPY, char *, char *, const char *, size_t>);
        put(CRTV_STRRCHR, &record<CRTV_STRRCHR, char *, const char *, int>);
        put(CRTV_STRSTR, &record<CRTV_STRSTR, char *, const char *, const char *>);
        put(CRTV_STRTOK, &record<CRTV_STRTOK, char *, char *, const char *>);
        put(CRTV_TOLOWER, &record<CRTV_TOLOWER, int, int>);
        put(CRTV_TOUPPER, &record<CRTV_TOUPPER, int, int>);
        put(CRTV_UNLINK, &record<CRTV_UNLINK, int, const char *>);
        put(CRTV_WRITE, &record<CRTV_WRITE, int, int, const void *, unsigned int>);
    }
    // The table is shared by the whole process, so recorders left in it would answer for every
    // later test.
    void TearDown() override { crtv_fill(); }

    // open is variadic in its slot: the recorder reads the mode argument as open does.
    static int open_recorder(const char *path, int flags, ...)
    {
        va_list ap;
        va_start(ap, flags);
        // va_arg cannot tell whether a mode was passed, so the caller must always supply an int as
        // third argument, as crtv_open(s1, 0101, 0644) does.
        int mode = va_arg(ap, int);
        va_end(ap);
        // Fills all four fields in declaration order; the empty braces are the formatted text,
        // which open does not have.
        g_last = {CRTV_OPEN, {as_word(path), as_word(flags), as_word(mode)}, {},
                  as_word(answer_of<int>(CRTV_OPEN))};
        return answer_of<int>(CRTV_OPEN);
    }
};

// Distinct stand-in arguments: never dereferenced by the recorders.
const char *const s1 = "first";
const char *const s2 = "second";
// Only the address matters: the recorders for strcpy, read and the others never write here.
char buf[16];
int fds[2];
// Must not be null, because the fclose and fprintf stubs answer a null stream themselves and their
// slots would never be reached.
FILE *const f = reinterpret_cast<FILE *>(uintptr_t{0x7000});
void *const p = reinterpret_cast<void *>(uintptr_t{0x7100});

// Two overloads let a row list pointers and negative numbers alike. The results match as_word, so
// w(-12) equals the word recorded for a long of -12.
uintptr_t w(const void *v) { return reinterpret_cast<uintptr_t>(v); }
uintptr_t w(intptr_t v) { return static_cast<uintptr_t>(v); }

// One row of the table. The defaults at the end let an ordinary row stop after its arguments; void
// stubs add false, and printf rows add true and the expected text.
struct stub_case {
    const char *name;
    int slot;
    std::function<uintptr_t()> call;   // the stub's result as a word (0 for void stubs)
    std::vector<uintptr_t> args;
    // False for void stubs, whose lambda returns a made-up 0 that must not be compared with an
    // answer.
    bool returns = true;
    // A non-empty text also marks the row as printf-family, which changes how its last argument is
    // compared.
    const char *formatted = "";
};

// Deduces the stub's own return type and converts it just as the recorder converts its answer, so
// the two words can be compared directly.
template <typename R> uintptr_t result(R r) { return as_word(r); }

// Adding a stub takes two edits: a put line in SetUp and a row here. Without the put line the real
// function would run with made-up pointers.
TEST_F(CrtStubs, EveryStubReachesItsSlotWithItsArguments)
{
    // The arguments within a row differ from one another, so a stub that swaps two of them fails:
    // fread expects p, 2, 5, f in that order. The 0 that ends each printf row only holds the place
    // of the format pointer.
    const stub_case cases[] = {
        {"access", CRTV_ACCESS, [] { return result(crtv_access(s1, 6)); }, {w(s1), 6}},
        {"atoi", CRTV_ATOI, [] { return result(crtv_atoi(s1)); }, {w(s1)}},
        {"calloc", CRTV_CALLOC, [] { return result(crtv_calloc(3, 40)); }, {3, 40}},
        {"chdir", CRTV_CHDIR, [] { return result(crtv_chdir(s2)); }, {w(s2)}},
        {"close", CRTV_CLOSE, [] { return result(crtv_close(9)); }, {9}},
        {"creat", CRTV_CREAT, [] { return result(crtv_creat(s1, 0600)); }, {w(s1), 0600}},
        {"exit", CRTV_EXIT, [] { crtv_exit(3); return uintptr_t{0}; }, {3}, false},
        {"fclose", CRTV_FCLOSE, [] { return result(crtv_fclose(f)); }, {w(f)}},
        {"fflush", CRTV_FFLUSH, [] { return result(crtv_fflush(f)); }, {w(f)}},
        {"fopen", CRTV_FOPEN, [] { return result(crtv_fopen(s1, s2)); }, {w(s1), w(s2)}},
        {"fprintf", CRTV_VFPRINTF, [] { return result(crtv_fprintf(f, "%d-%s", 7, "x")); },
         {w(f), 0}, true, "7-x"},
        {"fread", CRTV_FREAD, [] { return result(crtv_fread(p, 2, 5, f)); }, {w(p), 2, 5, w(f)}},
        {"free", CRTV_FREE, [] { crtv_free(p); return uintptr_t{0}; }, {w(p)}, false},
        {"fseek", CRTV_FSEEK, [] { return result(crtv_fseek(f, -12, 2)); }, {w(f), w(-12), 2}},
        {"fwrite", CRTV_FWRITE, [] { return result(crtv_fwrite(p, 4, 6, f)); }, {w(p), 4, 6, w(f)}},
        {"getc", CRTV_GETC, [] { return result(crtv_getc(f)); }, {w(f)}},
        {"getcwd", CRTV_GETCWD, [] { return result(crtv_getcwd(buf, 16)); }, {w(buf), 16}},
        {"getenv", CRTV_GETENV, [] { return result(crtv_getenv(s1)); }, {w(s1)}},
        {"getpid", CRTV_GETPID, [] { return result(crtv_getpid()); }, {}},
        {"lseek", CRTV_LSEEK, [] { return result(crtv_lseek(4, -8, 1)); }, {4, w(-8), 1}},
        {"malloc", CRTV_MALLOC, [] { return result(crtv_malloc(77)); }, {77}},
        {"memcpy", CRTV_MEMCPY, [] { return result(crtv_memcpy(buf, s1, 5)); }, {w(buf), w(s1), 5}},
        {"memset", CRTV_MEMSET, [] { return result(crtv_memset(buf, 'z', 8)); }, {w(buf), 'z', 8}},
        {"open", CRTV_OPEN, [] { return result(crtv_open(s1, 0101, 0644)); }, {w(s1), 0101, 0644}},
        {"pipe", CRTV_PIPE, [] { return result(crtv_pipe(fds, 512, 1)); }, {w(fds), 512, 1}},
        {"printf", CRTV_VPRINTF, [] { return result(crtv_printf("<%s>", "y")); }, {0}, true, "<y>"},
        {"putenv", CRTV_PUTENV, [] { return result(crtv_putenv(s1)); }, {w(s1)}},
        {"qsort", CRTV_QSORT, [] { crtv_qsort(p, 9, 4, &compare_nothing); return uintptr_t{0}; },
         {w(p), 9, 4, reinterpret_cast<uintptr_t>(&compare_nothing)}, false},
        {"read", CRTV_READ, [] { return result(crtv_read(5, buf, 16)); }, {5, w(buf), 16}},
        {"realloc", CRTV_REALLOC, [] { return result(crtv_realloc(p, 99)); }, {w(p), 99}},
        {"rename", CRTV_RENAME, [] { return result(crtv_rename(s1, s2)); }, {w(s1), w(s2)}},
        {"setlocale", CRTV_SETLOCALE, [] { return result(crtv_setlocale(2, s1)); }, {2, w(s1)}},
        {"setmode", CRTV_SETMODE, [] { return result(crtv_setmode(1, 0x8000)); }, {1, 0x8000}},
        {"sprintf", CRTV_VSPRINTF, [] { return result(crtv_sprintf(buf, "%03d", 5)); }, {w(buf), 0},
         true, "005"},
        {"strcat", CRTV_STRCAT, [] { return result(crtv_strcat(buf, s1)); }, {w(buf), w(s1)}},
        {"strchr", CRTV_STRCHR, [] { return result(crtv_strchr(s1, 'r')); }, {w(s1), 'r'}},
        {"strcmp", CRTV_STRCMP, [] { return result(crtv_strcmp(s1, s2)); }, {w(s1), w(s2)}},
        {"strcoll", CRTV_STRCOLL, [] { return result(crtv_strcoll(s2, s1)); }, {w(s2), w(s1)}},
        {"strcpy", CRTV_STRCPY, [] { return result(crtv_strcpy(buf, s2)); }, {w(buf), w(s2)}},
        {"stricmp", CRTV_STRICMP, [] { return result(crtv_stricmp(s1, s2)); }, {w(s1), w(s2)}},
        {"strlen", CRTV_STRLEN, [] { return result(crtv_strlen(s2)); }, {w(s2)}},
        {"strncat", CRTV_STRNCAT, [] { return result(crtv_strncat(buf, s1, 3)); }, {w(buf), w(s1), 3}},
        {"strncmp", CRTV_STRNCMP, [] { return result(crtv_strncmp(s1, s2, 4)); }, {w(s1), w(s2), 4}},
        {"strncpy", CRTV_STRNCPY, [] { return result(crtv_strncpy(buf, s2, 6)); }, {w(buf), w(s2), 6}},
        {"strrchr", CRTV_STRRCHR, [] { return result(crtv_strrchr(s2, 'o')); }, {w(s2), 'o'}},
        {"strstr", CRTV_STRSTR, [] { return result(crtv_strstr(s1, s2)); }, {w(s1), w(s2)}},
        {"strtok", CRTV_STRTOK, [] { return result(crtv_strtok(buf, s1)); }, {w(buf), w(s1)}},
        {"tolower", CRTV_TOLOWER, [] { return result(crtv_tolower('Q')); }, {'Q'}},
        {"toupper", CRTV_TOUPPER, [] { return result(crtv_toupper('q')); }, {'q'}},
        {"unlink", CRTV_UNLINK, [] { return result(crtv_unlink(s2)); }, {w(s2)}},
        {"write", CRTV_WRITE, [] { return result(crtv_write(2, s1, 5)); }, {2, w(s1), 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset, a stub that reached no slot would be judged by the previous row's
        // record.
        g_last = {};
        uintptr_t got = c.call();
        EXPECT_EQ(g_last.slot, c.slot);
        // A copy, because the rows are const and a printf row needs its last word replaced.
        std::vector<uintptr_t> want = c.args;
        if (*c.formatted != '\0') {
            // The format pointer is the stub's own: compared through the text it produced.
            ASSERT_FALSE(g_last.args.empty());
            // The format is the last word in all three printf shapes. For fprintf the expected
            // list {w(f), 0} becomes the stream followed by the recorded pointer, so the stream is
            // still compared strictly.
            want.back() = g_last.args.back();
            EXPECT_EQ(g_last.formatted, c.formatted);
        }
        EXPECT_EQ(g_last.args, want);
        // Without this check a void row would compare its made-up 0 with an answer that no
        // recorder set.
        if (c.returns) {
            EXPECT_EQ(got, g_last.answer) << "the slot's result is handed back";
        }
    }
}

// Two stubs answer for themselves rather than pass a null stream on.
TEST_F(CrtStubs, NullStreamsAreNotPassedOn)
{
    // Starting from slot -1 lets one check at the end cover both calls: any recorder that ran
    // would have left its own number there.
    g_last = {};
    EXPECT_EQ(crtv_fclose(nullptr), -1);
    EXPECT_EQ(crtv_fprintf(nullptr, "%d", 1), 0);
    EXPECT_EQ(g_last.slot, -1);
}

} // namespace
