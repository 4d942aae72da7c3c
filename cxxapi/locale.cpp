// ITLocale: the language library's services on the runtime's current locale, with the
// single-byte fast paths that read the locale's tables, and the process's one instance.
#include <atomic>
#include <cstring>
#include <mutex>

#include "cxx_internal.h"
#include "typed_value.h"
#include "vlmdate.h"
#include "vlmlocale.h"
#include "zq_api.h"
#include "zq_chars.h"
#include "zq_collate.h"
#include "zq_conv.h"
#include "zq_langinfo.h"
#include "zq_text.h"

// Runs text, character and conversion operations on the runtime's current locale through one
// counted ITLocale instance. Current creates the instance and counts a use, itLocaleRelease gives
// a use back, and the last release deletes it. An operation checks its implementation, fetches the
// zq_locale, clears the error word and then either reads the locale's tables directly or calls the
// language library. GetError reads that same word afterwards, so it must come before the next
// operation resets it.
zq_locale *it_locale_load()
{
    (void)vlm_zq_init();
    // The acquire load makes what was written before the pointer was published visible to this
    // thread.
    return static_cast<zq_locale *>(__atomic_load_n(&lvx_env, __ATOMIC_ACQUIRE));
}

ITLocaleImpl::~ITLocaleImpl() noexcept(false) {}

// ---- the instance ----

namespace {
// Guards instance and, in this code, the writes to the two atomics below, so pointer, count and
// usable flag change together.
std::mutex instance_lock;
ITLocale *instance = nullptr;
} // namespace

// Uses taken by Current and not yet given back. The instance exists while this is above zero.
std::atomic<uint32_t> it_locale_uses{0};
// True while the current instance has an implementation; cleared when the last use goes.
std::atomic<bool> it_locale_usable{false};

// Gives the free functions here a way to construct an ITLocale and to look at its impl_.
struct it_locale_access {
    static ITLocale *make() { return new ITLocale(); }
    static bool usable(const ITLocale *l) { return l != nullptr && l->impl_ != nullptr; }
};

// The implementation may come out null; usable and the check at the start of each operation test
// for that.
ITLocale::ITLocale() : ITErrorManager(it_new<ITLocaleImpl>()) {}

ITLocale::~ITLocale() {}

// Each call adds one use and needs one itLocaleRelease to match it. The pointer stays valid only
// until that use is given back.
const ITLocale *ITLocale::Current()
{
    // Made, counted and deleted under one lock: a Current racing the last release either
    // keeps the old instance alive or gets the new one, never a deleted one.
    std::lock_guard<std::mutex> hold(instance_lock);
    if (instance == nullptr) {
        instance = it_locale_access::make();
        it_locale_usable.store(it_locale_access::usable(instance), std::memory_order_release);
    }
    // A separate load and store is enough because the writers hold instance_lock; the release
    // order is for readers that look at the count without the lock.
    it_locale_uses.store(it_locale_uses.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    return instance;
}

// Gives back one use and returns how many remain. With two uses held, the first call returns 1 and
// keeps the instance, the second returns 0 and deletes it.
uint32_t itLocaleRelease()
{
    ITLocale *gone = nullptr;
    uint32_t left = 0;
    {
        std::lock_guard<std::mutex> hold(instance_lock);
        const uint32_t held = it_locale_uses.load(std::memory_order_relaxed);
        // Without this test an unmatched release would wrap the unsigned count from 0 to
        // 4294967295.
        if (held == 0)
            return 0;
        left = held - 1;
        if (left == 0) {
            // The flag is cleared before the count drops to zero, so a reader that acquires the
            // new zero count also sees the flag's change.
            it_locale_usable.store(false, std::memory_order_release);
            gone = instance;
            instance = nullptr;
        }
        it_locale_uses.store(left, std::memory_order_release);
    }
    // The pointer was detached under the lock, so the destructor can run outside it while another
    // thread's Current makes a new instance. While uses remain, gone is null and delete does
    // nothing.
    delete gone;
    return left;
}

// Takes a counted use for this context, or throws when the instance has no implementation.
void it_locale_ctx::take()
{
    const ITLocale *l = ITLocale::Current();
    if (!it_locale_access::usable(l)) {
        // The use is returned before the throw because counted_ is not yet set to record it.
        itLocaleRelease();
        it_throw_null_interface();
    }
    counted_ = true;
}

// Returns the use that take obtained; calling it without one would take away another holder's use.
void it_locale_ctx::give_back()
{
    itLocaleRelease();
}

// ---- the operations ----

namespace {

// The language library works on unsigned bytes while the interface uses plain char. These three
// helpers change only the pointer type, and a null pointer stays null.
const unsigned char *u(const char *s)
{
    return reinterpret_cast<const unsigned char *>(s);
}
unsigned char *u(char *s)
{
    return reinterpret_cast<unsigned char *>(s);
}
char *c(unsigned char *s)
{
    return reinterpret_cast<char *>(s);
}

// Bits of a class_tab entry, also passed as the mask to the library. m_alnum is m_alpha | m_digit,
// 4 + 8 = 12, so either bit is enough for a match.
enum : int32_t {
    m_upper = 1, m_lower = 2, m_alpha = 4, m_digit = 8, m_space = 16, m_cntrl = 32, m_punct = 64,
    m_graph = 128, m_print = 256, m_xdigit = 512, m_blank = 1024, m_alnum = 12
};

// Stores into the locale's own error word, the one GetError returns.
void set_error(zq_locale *loc, int32_t e)
{
    *_zq_ext_errno(loc) = e;
}

// Tests the character at ch against a class mask and answers 1 or 0. With a class table only the
// first byte is examined, and a count below 1 sets error 7 and answers 0, so a 0 can mean either
// "not in the class" or an error.
int mclass(zq_locale *loc, const char *ch, int bytes, int32_t mask)
{
    if (loc->class_tab != nullptr) {
        if (bytes < 1) {
            set_error(loc, 7);
            return 0;
        }
        // The cast keeps the index in 0 to 255: where char is signed, byte 0xE9 would otherwise
        // index at -23 instead of 233.
        return (loc->class_tab[static_cast<unsigned char>(*ch)] & mask) != 0 ? 1 : 0;
    }
    return _vlm_zq_im_ismctype(loc, u(ch), bytes, mask) != 0 ? 1 : 0;
}

// The wide form of mclass. The table path takes codes up to 255; a larger one sets error 1 and
// answers 0 without touching the table.
int wclass(zq_locale *loc, unsigned int ch, int32_t mask)
{
    if (loc->class_tab != nullptr) {
        if (ch > 255) {
            set_error(loc, 1);
            return 0;
        }
        return (loc->class_tab[ch] & mask) != 0 ? 1 : 0;
    }
    return _zq_im_iswctype(loc, ch, mask) != 0 ? 1 : 0;
}

// Converts one character, returning the bytes written to the target and setting from_bytes to the
// bytes consumed. The two can differ for multibyte characters, so a caller walking a text must
// advance each side by its own count. On the table path both are 1, or both 0 with error 7 when
// limit is below 1.
unsigned short mcase(zq_locale *loc, const unsigned char *table, bool upper, char *to, const char *from,
                     unsigned short &from_bytes, int limit)
{
    if (table != nullptr) {
        if (limit < 1) {
            set_error(loc, 7);
            from_bytes = 0;
            return 0;
        }
        *to = static_cast<char>(table[static_cast<unsigned char>(*from)]);
        from_bytes = 1;
        return 1;
    }
    const int32_t r = upper ? _vlm_zq_im_tomupper(loc, u(to), u(from), limit)
                            : _vlm_zq_im_tomlower(loc, u(to), u(from), limit);
    // The library packs both counts into one result: 0x0201 means 2 bytes read and 1 written.
    from_bytes = static_cast<unsigned short>((r >> 8) & 0xff);
    return static_cast<unsigned short>(r & 0xff);
}

// With a table, a code above 255 comes back unchanged and error 1 is set; otherwise the table's
// entry is the answer.
unsigned int wcase(zq_locale *loc, const unsigned char *table, bool upper, unsigned int ch)
{
    if (table != nullptr) {
        if (ch > 255) {
            set_error(loc, 1);
            return ch;
        }
        return table[ch];
    }
    return upper ? _zq_im_towupper(loc, ch) : _zq_im_towlower(loc, ch);
}

// A formatting routine's answer: the text, or the empty text on failure.
ITString formatted(int32_t rc, const char *buf)
{
    return ITString(rc == -1 ? "" : buf);
}

} // namespace

// The locale of an operation: the handle must have an implementation; the error word is
// reset before the language library is called.
#define IT_LOCALE_OP                                                                               \
    if (impl_ == nullptr)                                                                          \
        it_throw_null_interface();                                                                 \
    zq_locale *loc = it_locale_context();                                                          \
    set_error(loc, 0)

// Written without IT_LOCALE_OP, which would clear the very word this returns.
int ITLocale::GetError() const
{
    if (impl_ == nullptr)
        it_throw_null_interface();
    return *_zq_ext_errno(it_locale_context());
}

// Compares two texts in a locale the caller already has. A nonzero code_order selects the plain
// comparison; otherwise the locale's own collation function decides. It resets the error word
// itself, so MCollate does not need to.
int it_ctx_collate(zq_locale *loc, const char *s1, const char *s2, int bytes1, int bytes2)
{
    set_error(loc, 0);
    if (loc->code_order != 0)
        return _vlm_zq_mbscmp(loc, u(s1), bytes1, u(s2), bytes2);
    return loc->coll_mbfscoll(loc, u(s1), bytes1, u(s2), bytes2);
}

int ITLocale::MCollate(const char *s1, const char *s2, int bytes1, int bytes2) const
{
    if (impl_ == nullptr)
        it_throw_null_interface();
    return it_ctx_collate(it_locale_context(), s1, s2, bytes1, bytes2);
}

// The library expects each text followed by its own byte count, so the arguments are reordered
// here and in the other two-text operations.
int ITLocale::MConcatenate(char *to, const char *from, int toBytes, int fromBytes) const
{
    IT_LOCALE_OP;
    return _vlm_zq_mbscat(loc, u(to), toBytes, u(from), fromBytes);
}

// The character limit n comes third in this interface but goes last to the library.
int ITLocale::MNConcatenate(char *to, const char *from, int n, int toBytes, int fromBytes) const
{
    IT_LOCALE_OP;
    return _vlm_zq_mbsncat(loc, u(to), toBytes, u(from), fromBytes, n);
}

int ITLocale::MCopy(char *to, const char *from, int fromBytes) const
{
    IT_LOCALE_OP;
    return _vlm_zq_mbscpy(loc, u(to), u(from), fromBytes);
}

int ITLocale::MNCopy(char *to, const char *from, int n, int fromBytes) const
{
    IT_LOCALE_OP;
    return _vlm_zq_mbsncpy(loc, u(to), u(from), fromBytes, n);
}

char *ITLocale::MScan(const char *s, const char *ch, int sBytes, int cBytes) const
{
    IT_LOCALE_OP;
    return c(_vlm_zq_mbschr(loc, u(s), sBytes, u(ch), cBytes));
}

char *ITLocale::MRScan(const char *s, const char *ch, int sBytes, int cBytes) const
{
    IT_LOCALE_OP;
    return c(_vlm_zq_mbsrchr(loc, u(s), sBytes, u(ch), cBytes));
}

char *ITLocale::MSpan(const char *s, const char *set, int sBytes, int setBytes) const
{
    IT_LOCALE_OP;
    return c(_vlm_zq_mbspbrk(loc, u(s), sBytes, u(set), setBytes));
}

int ITLocale::MSpanSize(const char *s, const char *set, int sBytes, int setBytes) const
{
    IT_LOCALE_OP;
    return _vlm_zq_mbsspn(loc, u(s), sBytes, u(set), setBytes);
}

int ITLocale::MComplSpanSize(const char *s, const char *set, int sBytes, int setBytes) const
{
    IT_LOCALE_OP;
    return _vlm_zq_mbscspn(loc, u(s), sBytes, u(set), setBytes);
}

char *ITLocale::MFindSubstr(const char *s, const char *sub, int sBytes, int subBytes) const
{
    IT_LOCALE_OP;
    return c(_vlm_zq_mbsmbs(loc, u(s), sBytes, u(sub), subBytes));
}

// In a single-byte locale, bytes and characters are the same number, so a given count is returned
// without reading the text. Only -1 makes it measure the text, less the locale's minimum character
// size: 6 measured bytes less 1 give 5.
int ITLocale::MLength(const char *s, int bytes) const
{
    IT_LOCALE_OP;
    if (loc->single_byte != 0)
        return bytes != -1 ? bytes : zq_mbsbytes(loc, u(s)) - zq_mb_loc_min(loc);
    return _vlm_zq_im_mbfslen(loc, u(s), bytes);
}

int ITLocale::MNTSBytes(const char *s, int bytes) const
{
    IT_LOCALE_OP;
    return _vlm_zq_mbsntsbytes(loc, u(s), bytes);
}

int ITLocale::MNTSLength(const char *s, int bytes) const
{
    IT_LOCALE_OP;
    return _vlm_zq_mbsntslen(loc, u(s), bytes);
}

// Follows the same choice as it_ctx_collate, but the plain comparison of wide characters needs no
// locale argument.
int ITLocale::WCollate(const unsigned int *w1, const unsigned int *w2, int length1, int length2) const
{
    IT_LOCALE_OP;
    if (loc->code_order != 0)
        return _vlm_zq_wcfscmp(w1, length1, w2, length2);
    return _vlm_zq_full_wcscoll(loc, w1, length1, w2, length2);
}

// Here the source length comes before the target length, the reverse of MConcatenate. Both are
// ints, so a mix-up compiles silently.
int ITLocale::WConcatenate(unsigned int *to, const unsigned int *from, int fromLength, int toLength) const
{
    IT_LOCALE_OP;
    return _vlm_zq_wcscat(loc, to, toLength, from, fromLength);
}

int ITLocale::WNConcatenate(unsigned int *to, const unsigned int *from, int n, int fromLength, int toLength) const
{
    IT_LOCALE_OP;
    return _vlm_zq_wcsncat(loc, to, toLength, from, fromLength, n);
}

int ITLocale::WCopy(unsigned int *to, const unsigned int *from, int fromLength) const
{
    IT_LOCALE_OP;
    return _vlm_zq_wcscpy(loc, to, from, fromLength);
}

int ITLocale::WNCopy(unsigned int *to, const unsigned int *from, int n, int fromLength) const
{
    IT_LOCALE_OP;
    return _vlm_zq_wcsncpy(loc, to, from, fromLength, n);
}

unsigned int *ITLocale::WScan(const unsigned int *w, unsigned int ch, int length) const
{
    IT_LOCALE_OP;
    return _vlm_zq_wcschr(loc, w, length, ch);
}

unsigned int *ITLocale::WRScan(const unsigned int *w, unsigned int ch, int length) const
{
    IT_LOCALE_OP;
    return _vlm_zq_wcsrchr(loc, w, length, ch);
}

unsigned int *ITLocale::WSpan(const unsigned int *w, const unsigned int *set, int wLength, int setLength) const
{
    IT_LOCALE_OP;
    return _vlm_zq_wcspbrk(loc, w, wLength, set, setLength);
}

int ITLocale::WSpanSize(const unsigned int *w, const unsigned int *set, int wLength, int setLength) const
{
    IT_LOCALE_OP;
    return _vlm_zq_wcsspn(loc, w, wLength, set, setLength);
}

int ITLocale::WComplSpanSize(const unsigned int *w, const unsigned int *set, int wLength, int setLength) const
{
    IT_LOCALE_OP;
    return _vlm_zq_wcscspn(loc, w, wLength, set, setLength);
}

unsigned int *ITLocale::WFindSubstr(const unsigned int *w, const unsigned int *sub, int wLength,
                                    int subLength) const
{
    IT_LOCALE_OP;
    return _vlm_zq_wcswcs(loc, w, wLength, sub, subLength);
}

// The count itself does not depend on the locale; the macro still supplies the null check and the
// error reset.
int ITLocale::WLength(const unsigned int *w) const
{
    IT_LOCALE_OP;
    return zq_wcslen(w);
}

int ITLocale::WNTSLength(const unsigned int *w, int length) const
{
    IT_LOCALE_OP;
    return _vlm_zq_wcsntslen(loc, w, length);
}

// Defines two overloads for a class, one for a character in bytes and one for a wide code. Both
// share one mask, so they cannot drift apart.
#define IT_CLASS_OPS(name, mask)                                                                   \
    int ITLocale::name(const char *ch, int bytes) const                                            \
    {                                                                                              \
        IT_LOCALE_OP;                                                                              \
        return mclass(loc, ch, bytes, mask);                                                       \
    }                                                                                              \
    int ITLocale::name(unsigned int ch) const                                                      \
    {                                                                                              \
        IT_LOCALE_OP;                                                                              \
        return wclass(loc, ch, mask);                                                              \
    }

// These lines expand to whole function definitions, so they take no semicolon.
IT_CLASS_OPS(IsAlnum, m_alnum)
IT_CLASS_OPS(IsAlpha, m_alpha)
IT_CLASS_OPS(IsBlank, m_blank)
IT_CLASS_OPS(IsCntrl, m_cntrl)
IT_CLASS_OPS(IsDigit, m_digit)
IT_CLASS_OPS(IsGraph, m_graph)
IT_CLASS_OPS(IsLower, m_lower)
IT_CLASS_OPS(IsPrint, m_print)
IT_CLASS_OPS(IsPunct, m_punct)
IT_CLASS_OPS(IsSpace, m_space)
IT_CLASS_OPS(IsUpper, m_upper)
IT_CLASS_OPS(IsXDigit, m_xdigit)

unsigned short ITLocale::ToUpper(char *to, const char *from, unsigned short &fromBytes, int limit) const
{
    // A locale without an upper_tab hands a null table to mcase, which then goes to the library.
    IT_LOCALE_OP;
    return mcase(loc, loc->upper_tab, true, to, from, fromBytes, limit);
}

// The form for callers that already hold a zq_locale. It has no handle to check and clears the
// error word itself.
unsigned short it_ctx_tolower(zq_locale *loc, char *to, const char *from, unsigned short &fromBytes, int limit)
{
    set_error(loc, 0);
    return mcase(loc, loc->lower_tab, false, to, from, fromBytes, limit);
}

// Only the handle check is done here; the reset and the conversion are in it_ctx_tolower, so both
// entries behave alike.
unsigned short ITLocale::ToLower(char *to, const char *from, unsigned short &fromBytes, int limit) const
{
    if (impl_ == nullptr)
        it_throw_null_interface();
    return it_ctx_tolower(it_locale_context(), to, from, fromBytes, limit);
}

unsigned int ITLocale::ToUpper(unsigned int ch) const
{
    IT_LOCALE_OP;
    return wcase(loc, loc->upper_tab, true, ch);
}

unsigned int ITLocale::ToLower(unsigned int ch) const
{
    IT_LOCALE_OP;
    return wcase(loc, loc->lower_tab, false, ch);
}

// The converter is chosen by the locale through a function pointer, and the source count goes
// ahead of the target limit.
int ITLocale::MToWString(unsigned int *to, const char *from, int toLimit, int fromBytes) const
{
    IT_LOCALE_OP;
    return loc->to_wcfs_fn(loc, to, u(from), fromBytes, toLimit);
}

unsigned int ITLocale::MToWChar(const char *ch, int bytes) const
{
    IT_LOCALE_OP;
    zq_wchar w = 0;
    // Only a positive byte count yields the character. An empty character and a failed conversion
    // both answer 0, so GetError is the place to look for a difference.
    return _vlm_zq_full_mbtowc(loc, &w, u(ch), bytes) > 0 ? w : 0;
}

int ITLocale::WToMString(char *to, const unsigned int *from, int toLimit, int fromLength) const
{
    IT_LOCALE_OP;
    // Both converters take the same arguments; the locale's character width alone decides which is
    // called.
    if (loc->single_byte != 0)
        return _vlm_zq_is_wcstombs(loc, u(to), from, fromLength, toLimit);
    return _vlm_zq_full_wcstombs(loc, u(to), from, fromLength, toLimit);
}

int ITLocale::WToMChar(char *to, unsigned int ch) const
{
    IT_LOCALE_OP;
    // The low eight bits are stored and no terminator is added, so a caller building a string must
    // end it itself.
    if (loc->single_byte != 0) {
        *to = static_cast<char>(ch & 0xff);
        return 1;
    }
    return zq_full_wctomb(loc, u(to), ch);
}

int ITLocale::MCharBytes() const
{
    IT_LOCALE_OP;
    return zq_mb_loc_max(loc);
}

// Checks the handle, then leaves the work and the error reset to it_ctx_charlen.
int ITLocale::MCharLen(const char *s, int bytes) const
{
    if (impl_ == nullptr)
        it_throw_null_interface();
    return it_ctx_charlen(it_locale_context(), s, bytes);
}

// For single-byte locales the order of the tests matters: a null text answers 0 whatever the
// count, then a count of at least 1 answers 1, and anything else sets error 7 and answers -1.
int it_ctx_charlen(zq_locale *loc, const char *s, int bytes)
{
    set_error(loc, 0);
    if (loc->single_byte != 0) {
        if (s == nullptr)
            return 0;
        if (bytes >= 1)
            return 1;
        set_error(loc, 7);
        return -1;
    }
    return _vlm_zq_full_mblen(loc, u(s), bytes);
}

// Steps one byte in a single-byte locale. With no bytes left it sets error 7 and returns null, so
// a loop must test the result before using it.
char *ITLocale::MNextChar(const char *s, int bytes) const
{
    IT_LOCALE_OP;
    if (loc->single_byte != 0) {
        if (bytes > 0)
            return const_cast<char *>(s + 1);
        set_error(loc, 7);
        return nullptr;
    }
    return c(_vlm_zq_full_mbsnext(loc, u(s), bytes));
}

// In a single-byte locale, a null argument sets error 2, and a position at or before start sets
// error 5; both return null. The second case is how a backward walk ends.
char *ITLocale::MPrevChar(const char *start, const char *position) const
{
    IT_LOCALE_OP;
    if (loc->single_byte != 0) {
        if (start == nullptr || position == nullptr) {
            set_error(loc, 2);
            return nullptr;
        }
        if (position > start)
            return const_cast<char *>(position - 1);
        set_error(loc, 5);
        return nullptr;
    }
    return c(zq_full_mbsprev(loc, u(start), u(position)));
}

int ITLocale::ConvertCodeset(char *to, const char *from, const char *toLocale, const char *fromLocale) const
{
    IT_LOCALE_OP;
    conv_state state = {};
    // First and last fragment are both marked because the whole text is converted in one call,
    // with no state carried to another.
    state.first_frag = 1;
    state.last_frag = 1;
    // The converter is given the addresses of these local pointers, so any advance it makes does
    // not reach the caller's own.
    unsigned char *out = u(to);
    const unsigned char *in = u(from);
    return vlm_zq_cv_mconv(&state, &out, nullptr, toLocale, &in, nullptr, fromLocale);
}

int ITLocale::NeedToConvertCodeset(const char *locale1, const char *locale2) const
{
    IT_LOCALE_OP;
    return vlm_zq_conv_needed(locale1, locale2);
}

int ITLocale::SizeForCodesetConversion(const char *toLocale, const char *fromLocale, int bytes) const
{
    IT_LOCALE_OP;
    return vlm_zq_cv_outbuflen(toLocale, fromLocale, bytes);
}

// The name comes from the CLIENT_LOCALE setting, not from the zq_locale in use, and the error word
// is left as it was.
const char *ITLocale::LocaleName() const
{
    if (impl_ == nullptr)
        it_throw_null_interface();
    return _zq_ext_getenv("CLIENT_LOCALE");
}

long ITLocale::ConvertDate(const ITString &text, const ITString &format) const
{
    IT_LOCALE_OP;
    int32_t day = 0;
    // A failed conversion answers 0, whatever the converter may have left in day.
    return vlm_zq_convert_date(&day, text.Data(), format.Data()) == -1 ? 0 : day;
}

ITString ITLocale::FormatDate(const long *date, const ITString &format) const
{
    IT_LOCALE_OP;
    char buf[50] = {};
    // The library takes a 32-bit day number, so the long is narrowed into a local whose address
    // can be passed.
    const int32_t day = static_cast<int32_t>(*date);
    return formatted(vlm_zq_format_date(buf, 50, &day, format.Data()), buf);
}

dtime_t ITLocale::ConvertDatetime(const ITString &text, const ITString &format) const
{
    IT_LOCALE_OP;
    dtime_t value;
    std::memset(&value, 0, sizeof value);
    // The record is cleared a second time on failure, so a partly filled value does not reach the
    // caller.
    if (vlm_zq_convert_datetime(&value, text.Data(), format.Data()) == -1)
        std::memset(&value, 0, sizeof value);
    return value;
}

ITString ITLocale::FormatDatetime(const dtime_t *value, const ITString &format) const
{
    IT_LOCALE_OP;
    // The size passed below must match this buffer; a result of -1 becomes the empty text through
    // formatted.
    char buf[50] = {};
    return formatted(vlm_zq_format_datetime(buf, 50, value, format.Data()), buf);
}

// Works like ConvertDatetime: a failure returns an all-zero record, not an exception.
dec_t ITLocale::ConvertNumber(const ITString &text, const ITString &format) const
{
    IT_LOCALE_OP;
    dec_t value;
    std::memset(&value, 0, sizeof value);
    if (vlm_zq_convert_number(&value, text.Data(), format.Data()) == -1)
        std::memset(&value, 0, sizeof value);
    return value;
}

ITString ITLocale::FormatNumber(const dec_t *value, const ITString &format) const
{
    IT_LOCALE_OP;
    char buf[50] = {};
    return formatted(vlm_zq_format_number(buf, 50, value, format.Data()), buf);
}

dec_t ITLocale::ConvertMoney(const ITString &text, const ITString &format) const
{
    // The number parser, as for numbers.
    return ConvertNumber(text, format);
}

// Unlike ConvertMoney, which shares the number parser, formatting has its own money routine in the
// library.
ITString ITLocale::FormatMoney(const dec_t *value, const ITString &format) const
{
    IT_LOCALE_OP;
    char buf[50] = {};
    return formatted(vlm_zq_format_money(buf, 50, value, format.Data()), buf);
}
