// Case conversion of a text in place in the client locale.
#include "core/text_helpers.h"

#include "core/lvx_env.h"
#include "oslib/crt_vector.h"
#include "zq_api.h"
#include "zq_text.h"

#include <cstring>

namespace {

using uchar = unsigned char;

// The language library's error word of a locale, cleared.
int32_t *case_error_word(zq_locale *loc)
{
    int32_t *word = _zq_ext_errno(loc);
    if (word != nullptr)
        *word = 0;
    return word;
}

// Converts the characters of text[0, n) into out, which may be text itself when no
// character grows.  Stops at an invalid character (-941) or at the first character whose
// converted form would pass n bytes (0); the bytes written go to *written.
int32_t convert_chars(zq_locale *loc, bool upper, const uchar *text, int32_t n, uchar *out,
                      int32_t *written)
{
    const uchar *table = upper ? loc->upper_tab : loc->lower_tab;
    int32_t in = 0;
    int32_t at = 0;
    if (loc->single_byte && table != nullptr) {
        for (; in < n; ++in)
            out[in] = table[text[in]];
        *written = n;
        return 0;
    }
    int32_t *err = case_error_word(loc);
    int32_t rc = 0;
    while (in < n) {
        uchar one[4];
        int32_t r = upper ? _vlm_zq_im_tomupper(loc, one, text + in, n - in)
                          : _vlm_zq_im_tomlower(loc, one, text + in, n - in);
        int32_t used = (r >> 8) & 0xFF;
        int32_t made = r & 0xFF;
        if ((err != nullptr && *err == ZQ_EILSEQ) || used == 0) {
            rc = LVX_BAD_CASE_CHAR;
            break;
        }
        // In place, a longer form would overwrite what is still to be read.
        if (at + made > n || (out == text && at + made > in + used))
            break;
        std::memcpy(out + at, one, static_cast<size_t>(made));
        at += made;
        in += used;
    }
    *written = at;
    return rc;
}

int32_t convert_case(bool upper, char *text)
{
    if (text == nullptr)
        return -1;
    if (int32_t rc = lvx_init(); rc != 0)
        return rc;
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    if (loc == nullptr)
        return -1;
    auto *bytes = reinterpret_cast<uchar *>(text);
    auto n = static_cast<int32_t>(std::strlen(text));
    if (n == 0)
        return 0;
    uchar *out = bytes;
    if (zq_case_conv_outbuflen(loc, 1) != 1) {
        int32_t room = zq_case_conv_outbuflen(loc, n);
        if (room < n)
            room = n;
        out = static_cast<uchar *>(crtv_malloc(static_cast<size_t>(room)));
        if (out == nullptr)
            return -406;
    }
    int32_t written = 0;
    int32_t rc = convert_chars(loc, upper, bytes, n, out, &written);
    if (written < n)
        std::memset(out + written, 0, static_cast<size_t>(n - written));
    if (out != bytes) {
        std::memcpy(bytes, out, static_cast<size_t>(n));
        bytes[n] = '\0';
        crtv_free(out);
    }
    return rc;
}

// The OS-layer status tells a null text from a conversion that ran.
int32_t checked_case(bool upper, char *text)
{
    if (text == nullptr) {
        *crtv_errno() = -7;
        return -1;
    }
    int32_t rc = convert_case(upper, text);
    *crtv_errno() = 0;
    return rc;
}

} // namespace

extern "C" {

VLM_API void rdownshift(char *text) { convert_case(false, text); }

VLM_API void rupshift(char *text) { convert_case(true, text); }

VLM_API int32_t lvx_downshift(char *text) { return checked_case(false, text); }

VLM_API int32_t lvx_upshift(char *text) { return checked_case(true, text); }

VLM_API int32_t lvx_casecvt(int32_t mode, char *text)
{
    if (mode != LVX_TO_UPPER && mode != LVX_TO_LOWER)
        return -1;
    return convert_case(mode == LVX_TO_UPPER, text);
}

} // extern "C"
