// Text of the server's code set converted into a host buffer of the client's, as a fetched
// CHAR or VARCHAR value is.
#include "sqlrt/sqli_row_conv.h"

#include "core/layer_services.h"
#include "core/lvx_convert.h"
#include "core/tcb.h"
#include "zq_locale.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t cut_max = 32767;   // a cut is told in a 16-bit indicator

// Fills what conversion left of dst: pad bytes, or a single NUL for a pad of 0.
void conv_fill(char *dst, int32_t written, int32_t size, char pad)
{
    if (written >= size)
        return;
    if (pad != '\0')
        std::memset(dst + written, pad, static_cast<size_t>(size - written));
    else
        dst[written] = '\0';
}

} // namespace

int32_t sqli_conv_text(zq_cv_handle *cv, const char *src, int32_t len, char *dst, int32_t size,
                       int32_t *cut, char pad, sqlitcb *s)
{
    *cut = 0;
    len = std::max(len, 0);
    size = std::max(size, 0);
    if (cv == nullptr) {
        const int32_t take = std::min(len, size);
        if (take > 0)
            std::memcpy(dst, src, static_cast<size_t>(take));
        *cut = std::min(len - take, cut_max);
        conv_fill(dst, take, size, pad);
        return take;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(src);
    auto *out = reinterpret_cast<unsigned char *>(dst);
    int32_t left = len;
    int32_t room = size;
    int32_t rc = 0;
    lvx_cv_clear_error(cv);
    if (left > 0)
        rc = zq_miconv(cv, &in, &left, &out, &room, nullptr);
    const int32_t written = size - room;
    if (rc != 0) {
        const int32_t word = lvx_cv_error(cv);
        if (word == ZQ_E2BIG && left > 0) {
            *cut = std::min(left, cut_max);
        } else {
            const int32_t code = word == ZQ_EILSEQ || word == ZQ_EINVAL || word == ZQ_E2BIG
                                     ? LVX_CONV_EILSEQ
                                     : LVX_CONV_EFAILED;
            if (s != nullptr && s->back != nullptr) {
                set_lvxerrno_tcb(code, s->back);
                _iqseterr_tcb(code, s->back);
            } else {
                set_lvxerrno(code);
            }
            return -1;
        }
    }
    conv_fill(dst, written, size, pad);
    return written;
}
