// Reading and writing characters in the client locale: bytes in a single-byte locale, wide
// characters otherwise, with the push-back stack and the line counter on the reading side.
#include "kwshield.h"

#include "zq_api.h"
#include "zq_text.h"

#include <cerrno>

namespace {

// Ends the input after a read error with its message; reading is then marked as failed.
void read_error(kw_reader &r, int32_t number, long long value = 0, bool has_value = false)
{
    kw_io_msg(number, r.line, value, has_value);
    r.ended = true;
    r.failed = true;
}

long read_one(kw_reader &r)
{
    if (r.loc == nullptr || r.loc->single_byte != 0) {
        const int c = _zq_ext_fgetc(r.in);
        if (c != EOF)
            return c;
        if (std::ferror(r.in))
            read_error(r, -33078);
        return -1;
    }
    int32_t *err = _zq_ext_errno(r.loc);
    if (err != nullptr)
        *err = 0;
    const zq_wchar wc = zq_full_fgetwc(r.loc, r.in);
    if (wc != ZQ_WEOF)
        return static_cast<long>(wc);
    const int32_t e = err != nullptr ? *err : 16;
    if (e == 16)
        return -1;
    if (e == 1)
        read_error(r, -33076);
    else if (e == 7)
        read_error(r, -33077);
    else if (e == 13 || e == 17)
        read_error(r, -33078);
    else
        read_error(r, -33079, e, true);
    return -1;
}

} // namespace

long kw_getc(kw_reader &r)
{
    long c = -1;
    if (!r.pushed.empty()) {
        c = static_cast<long>(r.pushed.back());
        r.pushed.pop_back();
    } else if (!r.ended) {
        c = read_one(r);
        if (c < 0)
            r.ended = true;
    }
    if (c == '\n')
        ++r.line;
    return c;
}

void kw_ungetc(kw_reader &r, long c)
{
    if (c < 0)
        return;
    if (c == '\n')
        --r.line;
    r.pushed.push_back(static_cast<zq_wchar>(c));
}

void kw_putc(kw_writer &w, zq_wchar c)
{
    errno = 0;
    if (zq_fputwc(w.loc, c, w.out) != ZQ_WEOF)
        return;
    const int e = errno;
    kw_io_msg(-33056, w.reader != nullptr ? w.reader->line : 0, e, true);
    kw_exit(1);
}

bool kw_word_char(zq_locale *loc, zq_wchar c, bool alnum)
{
    if (c == '_')
        return true;
    // Letters 4, digits 8.
    return loc != nullptr && _zq_im_iswctype(loc, c, alnum ? 12 : 4) != 0;
}
