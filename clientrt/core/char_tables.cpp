// The runtime's character-class and case tables: the classic ASCII classes from the start,
// the national classes of the system's locale once rldctype finds DBNLS asking for them.
#include "core/char_tables.h"

#include "vlmenv.h"

#include <atomic>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace {

constexpr uint8_t default_class_of(int c)
{
    uint8_t k = 0;
    if (c >= 'A' && c <= 'Z')
        k |= RT_UPPER;
    if (c >= 'a' && c <= 'z')
        k |= RT_LOWER;
    if (c >= '0' && c <= '9')
        k |= RT_DIGIT;
    if ((c >= '\t' && c <= '\r') || c == ' ')
        k |= RT_SPACE;
    if (c > ' ' && c < 127 && k == 0)
        k |= RT_PUNCT;
    if (c < ' ' || c == 127)
        k |= RT_CNTRL;
    if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
        k |= RT_XDIGIT;
    if (c == ' ')
        k |= RT_BLANK_OR_PRINT;
    // The high half: the first part counts as lower-case letters, the rest as punctuation.
    if (c >= 128 && c <= 173)
        k = RT_LOWER;
    if (c >= 174)
        k = RT_PUNCT;
    return k;
}

constexpr rt_char_tables default_tables()
{
    rt_char_tables t{};
    t.classes[0] = 0;
    for (int c = 0; c < 256; ++c) {
        t.classes[c + 1] = default_class_of(c);
        t.lower[c] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        t.upper[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return t;
}

constexpr rt_char_tables ascii = default_tables();

std::atomic<bool> loaded{false};
std::atomic<int32_t> national_level{0};

// The national classes of byte c in the C runtime's current character-type locale.  Where a
// character may take more than one byte, the byte is classified as the wide character it
// stands for alone (none when it does not stand alone).
uint8_t national_class_of(int c, bool multibyte)
{
    bool up, low, dig, spc, pun, cnt, hex, prn;
    if (multibyte) {
        wint_t w = std::btowc(c);
        if (w == WEOF)
            return 0;
        up = std::iswupper(w) != 0;
        low = std::iswlower(w) != 0;
        dig = std::iswdigit(w) != 0;
        spc = std::iswspace(w) != 0;
        pun = std::iswpunct(w) != 0;
        cnt = std::iswcntrl(w) != 0;
        hex = std::iswxdigit(w) != 0;
        prn = std::iswalnum(w) != 0 || pun || std::iswblank(w) != 0;
    } else {
        up = std::isupper(c) != 0;
        low = std::islower(c) != 0;
        dig = std::isdigit(c) != 0;
        spc = std::isspace(c) != 0;
        pun = std::ispunct(c) != 0;
        cnt = std::iscntrl(c) != 0;
        hex = std::isxdigit(c) != 0;
        prn = std::isalnum(c) != 0 || pun || std::isblank(c) != 0;
    }
    return static_cast<uint8_t>((up ? RT_UPPER : 0) | (low ? RT_LOWER : 0) |
                                (dig ? RT_DIGIT : 0) | (spc ? RT_SPACE : 0) |
                                (pun ? RT_PUNCT : 0) | (cnt ? RT_CNTRL : 0) |
                                (hex ? RT_XDIGIT : 0) | (prn ? RT_BLANK_OR_PRINT : 0));
}

void build_national()
{
    bool multibyte = MB_CUR_MAX > 1;
    rt_ctab.classes[0] = 0;
    for (int c = 0; c < 256; ++c) {
        rt_ctab.classes[c + 1] = national_class_of(c, multibyte);
        rt_ctab.lower[c] = static_cast<uint8_t>(std::tolower(c));
        rt_ctab.upper[c] = static_cast<uint8_t>(std::toupper(c));
    }
}

} // namespace

// Constant-initialised: the tables are ASCII before any code runs.
rt_char_tables rt_ctab = ascii;

int32_t rt_char_tables_level() { return national_level.load(std::memory_order_acquire); }

void rt_char_tables_copy(ostcb *os)
{
    if (os == nullptr)
        return;
    std::memcpy(os->char_class, rt_ctab.classes, sizeof os->char_class);
    std::memcpy(os->lower_case, rt_ctab.lower, sizeof os->lower_case);
    std::memcpy(os->upper_case, rt_ctab.upper, sizeof os->upper_case);
    os->dbnls_mode = static_cast<uint8_t>(rt_char_tables_level());
}

void rt_char_tables_reset()
{
    rt_ctab = ascii;
    national_level.store(0, std::memory_order_release);
    loaded.store(false, std::memory_order_release);
}

extern "C" VLM_API int32_t rldctype(void)
{
    if (loaded.exchange(true, std::memory_order_acq_rel))
        return 0;
    const char *nls = vlm_getenv("DBNLS");
    if (nls != nullptr && (std::strcmp(nls, "1") == 0 || std::strcmp(nls, "2") == 0)) {
        // The national classes are those of the system's default character-type locale.
        if (std::setlocale(LC_CTYPE, "") == nullptr)
            return -1;
        build_national();
        national_level.store(nls[0] - '0', std::memory_order_release);
        return 0;
    }
    std::memcpy(rt_ctab.classes + 129, ascii.classes + 129, 128);
    return 0;
}
