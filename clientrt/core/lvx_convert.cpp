// The runtime's code-set conversion services: a text converted with a locale context's
// conversion handle into a caller buffer, in place, into a new block or a growable buffer,
// or only measured.  The output size comes from the handle's expansion factor, so each
// service converts in one pass.
#include "core/lvx_convert.h"

#include "core/lvx_env.h"
#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "zq_api.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// The 4 spare bytes of every block absorb the terminator and the raising to a whole
// number; a size must leave room for them.
constexpr int64_t size_limit = INT32_MAX - 4;

int32_t lvx_fail(int32_t code)
{
    set_lvxerrno(code);
    return -1;
}

// n input bytes times the handle's factor, raised to the next whole number.
int64_t needed_for(zq_cv_handle *cv, int64_t n)
{
    if (cv == nullptr)
        return n;
    const double v = static_cast<double>(n) * static_cast<double>(zq_iconv_expansion(cv));
    auto whole = static_cast<int64_t>(v);
    return static_cast<double>(whole) < v ? whole + 1 : whole;
}

// The bytes a text occupies: the given length, or the string with its terminator.  -1 when
// a terminated text is longer than a 32-bit length can say.
int64_t text_bytes(const char *text, const int32_t *len)
{
    if (len != nullptr)
        return *len;
    const size_t n = std::strlen(text);
    return n < static_cast<size_t>(size_limit) ? static_cast<int64_t>(n) + 1 : -1;
}

// The code of a failed conversion from the handle's error.
int32_t conversion_code(zq_cv_handle *cv)
{
    const int32_t err = lvx_cv_error(cv);
    return err == ZQ_EILSEQ || err == ZQ_EINVAL ? LVX_CONV_EILSEQ : LVX_CONV_EFAILED;
}

// Converts n input bytes (len null: through the terminator) into out with room bytes.
// 0 with the bytes written in *written, 1 when the output was too small (what fits is
// written), or -1 with the code set.
int32_t convert(zq_cv_handle *cv, const char *text, const int32_t *len, char *out,
                int32_t room, int32_t *written)
{
    const auto *in = reinterpret_cast<const unsigned char *>(text);
    int32_t left = len != nullptr ? *len : 0;
    auto *o = reinterpret_cast<unsigned char *>(out);
    int32_t free_room = room;
    lvx_cv_clear_error(cv);
    const int32_t rc = zq_miconv(cv, &in, len != nullptr ? &left : nullptr, &o, &free_room,
                                 nullptr);
    *written = room - free_room;
    if (rc == 0)
        return 0;
    if (lvx_cv_error(cv) == ZQ_E2BIG)
        return 1;
    return lvx_fail(conversion_code(cv));
}

// The bytes of the text (as text_bytes) into *n and the room its conversion needs; -1 with
// the code set for a text too long or a room too large.
int64_t measure(zq_cv_handle *cv, const char *text, const int32_t *len, int64_t *n)
{
    *n = text_bytes(text, len);
    if (*n < 0)
        return lvx_fail(LVX_CONV_EBADARG);
    const int64_t need = needed_for(cv, *n);
    return need <= size_limit ? need : lvx_fail(LVX_CONV_ENOMEM);
}

// Converts into the need bytes measure gave: the bytes written, or -1 with the code set.
// The factor promises the room: running out of it is a failed conversion.
int32_t convert_measured(zq_cv_handle *cv, const char *text, const int32_t *len, char *out,
                         int64_t need)
{
    int32_t written = 0;
    const int32_t rc = convert(cv, text, len, out, static_cast<int32_t>(need), &written);
    if (rc != 0)
        return rc < 0 ? -1 : lvx_fail(LVX_CONV_EFAILED);
    return written;
}

} // namespace

int32_t lvx_cv_error(zq_cv_handle *cv)
{
    if (cv == nullptr)
        return 0;
    const int32_t *word = _zq_ext_errno(reinterpret_cast<zq_locale *>(cv));
    return word != nullptr && *word != 0 ? *word : cv->cv_errno;
}

void lvx_cv_clear_error(zq_cv_handle *cv)
{
    if (cv == nullptr)
        return;
    if (int32_t *word = _zq_ext_errno(reinterpret_cast<zq_locale *>(cv)); word != nullptr)
        *word = 0;
}

int32_t lvx_conv_into(zq_cv_handle *cv, const char *text, const int32_t *len, char *out,
                      int32_t size, int32_t *cut)
{
    if (cut != nullptr)
        *cut = 0;
    if (text == nullptr || out == nullptr || size <= 0 || (len != nullptr && *len <= 0))
        return lvx_fail(LVX_CONV_EBADARG);
    if (cv == nullptr) {
        const int64_t n = text_bytes(text, len);
        if (n < 0)
            return lvx_fail(LVX_CONV_EBADARG);
        const int64_t take = n < size ? n : size;
        std::memcpy(out, text, static_cast<size_t>(take));
        // A copy cut short is as cut as a conversion cut short.
        if (take < n && cut != nullptr)
            *cut = 1;
        return 0;
    }
    int32_t written = 0;
    const int32_t rc = convert(cv, text, len, out, size, &written);
    if (rc < 0)
        return -1;
    if (rc == 1 && cut != nullptr)
        *cut = 1;
    return written;
}

int32_t lvx_conv_inplace(zq_cv_handle *cv, char *text, const int32_t *len, int32_t room,
                         int32_t *cut)
{
    if (cut != nullptr)
        *cut = 0;
    if (text == nullptr || room <= 0 || (len != nullptr && *len <= 0))
        return lvx_fail(LVX_CONV_EBADARG);
    if (cv == nullptr)
        return 0;
    // The terminator is not converted: the caller terminates the result.
    const size_t slen = len != nullptr ? static_cast<size_t>(*len) : std::strlen(text);
    if (slen > static_cast<size_t>(size_limit))
        return lvx_fail(LVX_CONV_EBADARG);
    int32_t n = static_cast<int32_t>(slen);
    const int64_t need = needed_for(cv, n);
    if (need > size_limit)
        return lvx_fail(LVX_CONV_ENOMEM);
    auto *tmp = static_cast<char *>(crtv_malloc(static_cast<size_t>(need) + 4));
    if (tmp == nullptr)
        return lvx_fail(LVX_CONV_ENOMEM);
    const int32_t out_room = need + 4 < room ? static_cast<int32_t>(need + 4) : room;
    int32_t written = 0;
    const int32_t rc = n == 0 ? 0 : convert(cv, text, &n, tmp, out_room, &written);
    if (rc >= 0) {
        std::memcpy(text, tmp, static_cast<size_t>(written));
        if (rc == 1 && cut != nullptr)
            *cut = 1;
    }
    crtv_free(tmp);
    return rc < 0 ? -1 : written;
}

int32_t lvx_conv_alloc(zq_cv_handle *cv, const char *text, const int32_t *len, char **out)
{
    if (out != nullptr)
        *out = nullptr;
    if (text == nullptr || out == nullptr || (len != nullptr && *len <= 0))
        return lvx_fail(LVX_CONV_EBADARG);
    int64_t n;
    const int64_t need = measure(cv, text, len, &n);
    if (need < 0)
        return -1;
    auto *block = static_cast<char *>(crtv_malloc(static_cast<size_t>(need) + 4));
    if (block == nullptr)
        return lvx_fail(LVX_CONV_ENOMEM);
    if (cv == nullptr) {
        std::memcpy(block, text, static_cast<size_t>(n));
        block[n] = '\0';
        *out = block;
        return 0;
    }
    const int32_t written = convert_measured(cv, text, len, block, need);
    if (written < 0) {
        crtv_free(block);
        return -1;
    }
    block[written] = '\0';
    *out = block;
    return written;
}

int32_t lvx_conv_outlen(zq_cv_handle *cv, int32_t n)
{
    if (n < 0)
        return lvx_fail(LVX_CONV_EBADARG);
    const int64_t need = needed_for(cv, n);
    return need <= size_limit ? static_cast<int32_t>(need) : lvx_fail(LVX_CONV_ENOMEM);
}

int32_t lvx_conv_len(zq_cv_handle *cv, const char *text, const int32_t *len)
{
    set_lvxerrno(0);
    if (cv != nullptr) {
        char *block = nullptr;
        const int32_t n = lvx_conv_alloc(cv, text, len, &block);
        crtv_free(block);
        return n;
    }
    if (text == nullptr || (len != nullptr && *len < 0))
        return lvx_fail(LVX_CONV_EBADARG);
    const int64_t n = text_bytes(text, len);
    return n >= 0 ? static_cast<int32_t>(n) : lvx_fail(LVX_CONV_EBADARG);
}

int32_t lvx_conv_tobuf(zq_cv_handle *cv, const char *text, const int32_t *len,
                       lvx_growbuf *buf)
{
    if (text == nullptr || buf == nullptr || (len != nullptr && *len < 1))
        return lvx_fail(LVX_CONV_EBADARG);
    int64_t n;
    const int64_t need = measure(cv, text, len, &n);
    if (need < 0)
        return -1;
    if (buf->data == nullptr || buf->size < need) {
        void *p = crtv_realloc(buf->data, static_cast<size_t>(need) + 4);
        if (p == nullptr)
            return lvx_fail(LVX_CONV_ENOMEM);
        buf->data = static_cast<char *>(p);
        buf->size = static_cast<int32_t>(need);
    }
    if (cv == nullptr) {
        std::memcpy(buf->data, text, static_cast<size_t>(n));
        return 0;
    }
    return convert_measured(cv, text, len, buf->data, need);
}

int32_t lvx_convert_path(const char *path, char *out, int32_t room)
{
    lvx_context *ctx = lvx_env_current();
    auto *cv = ctx != nullptr && ctx->settings != nullptr
                   ? static_cast<zq_cv_handle *>(ctx->settings->cv_filename)
                   : nullptr;
    if (cv == nullptr || path[0] == '\0')
        return 0;
    const size_t slen = std::strlen(path);
    if (slen > static_cast<size_t>(size_limit)) {
        *crtv_errno() = ENAMETOOLONG;
        return -1;
    }
    const auto n = static_cast<int32_t>(slen);
    int32_t cut = 0;
    const int32_t written = lvx_conv_into(cv, path, &n, out, room - 1, &cut);
    if (written < 0 || cut != 0) {
        *crtv_errno() = written < 0 ? EILSEQ : ENAMETOOLONG;
        return -1;
    }
    out[written] = '\0';
    return 1;
}
