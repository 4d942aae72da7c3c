// The texts of a statement description in the client's code set: the owner and type names
// of extended columns, and the table of column names.
#include "sqlrt/sqli_desc.h"

#include "core/lvx_convert.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqli_io.h"

#include <cstring>

namespace {

enum : int32_t { E_NOMEM = -406, E_PROTOCOL = -408, E_NOCONV = -768 };

constexpr int32_t text_max = INT16_MAX;   // a text's length is kept in 16 bits
constexpr int32_t names_max = 0xFFFF;     // name offsets are 16-bit

// Null when the thread has no context or settings; sqli_desc_text then hands the text over as it
// was received.
zq_cv_handle *conv_from_db()
{
    const lvx_context *ctx = lvx_env_current();
    return ctx != nullptr && ctx->settings != nullptr
               ? static_cast<zq_cv_handle *>(ctx->settings->cv_from_db)
               : nullptr;
}

// A code already set on the thread wins over the caller's fallback, which stands in only when that
// code is 0 or there is no thread block.
int32_t locale_error(sqlitcb *s, int32_t otherwise)
{
    const int32_t err = s->back != nullptr ? get_lvxerrno_tcb(s->back) : 0;
    return err != 0 ? err : otherwise;
}

} // namespace

// Reads one length-prefixed text from the current connection's buffer. On success the caller owns
// *text and frees it with crtv_free; a missing buffer, a zero length or an error leaves it null
// with *len 0.
int32_t sqli_desc_text(int16_t *len, char **text, sqlitcb *s)
{
    *len = 0;
    *text = nullptr;
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return 0;
    const int32_t n = sqli_getushort(io);
    if (n == 0)
        return 0;
    // The length can reach 65535 on the wire but *len is signed 16-bit. The refused bytes are
    // still consumed, so that the next read starts at the following item.
    if (n > text_max) {
        sqli_skip(n, io);
        return E_PROTOCOL;
    }
    auto *buf = static_cast<char *>(crtv_malloc(static_cast<size_t>(n) + 1));
    if (buf == nullptr) {
        sqli_skip(n, io);
        return E_NOMEM;
    }
    sqli_getbytes(buf, static_cast<size_t>(n), io);
    buf[n] = '\0';
    // An active translation takes precedence over the locale conversion and keeps the length, so n
    // + 1 bytes suffice.
    if (const sqli_xlat *x = sqli_xlat_get(); x->on != 0) {
        auto *translated = static_cast<char *>(crtv_malloc(static_cast<size_t>(n) + 1));
        if (translated == nullptr) {
            crtv_free(buf);
            return E_NOMEM;
        }
        if (x->in != nullptr)
            x->in(buf, translated, n);
        else
            std::memcpy(translated, buf, static_cast<size_t>(n));
        translated[n] = '\0';
        crtv_free(buf);
        *text = translated;
        *len = static_cast<int16_t>(n);
        return 0;
    }
    if (zq_cv_handle *cv = conv_from_db(); cv != nullptr) {
        char *converted = nullptr;
        // Cleared first so that locale_error cannot report a code left by an earlier call.
        if (s->back != nullptr)
            set_lvxerrno_tcb(0, s->back);
        const int32_t got = lvx_conv_alloc(cv, buf, &n, &converted);
        crtv_free(buf);
        // Conversion can lengthen a text: 20000 one-byte characters that become two bytes each
        // give 40000, past the limit although n passed it.
        if (got < 0 || got > text_max) {
            crtv_free_if(converted);
            return locale_error(s, LVX_CONV_EFAILED);
        }
        *text = converted;
        *len = static_cast<int16_t>(got);
        return 0;
    }
    *text = buf;
    *len = static_cast<int16_t>(n);
    return 0;
}

// Converts into a new table and replaces the old one only when every name has succeeded, so a
// failure leaves the cursor's table and offsets matching.
int32_t sqli_desc_convnames(_vlm_cursor *cursor, int32_t names_len, sqlitcb *s)
{
    const int32_t n = cursor->_SQCnfields;
    auto *fields = static_cast<sqli_coldesc *>(cursor->_SQCfields);
    const auto *table = static_cast<const char *>(cursor->_SQCstrtab);
    zq_cv_handle *cv = conv_from_db();
    if (n <= 0 || fields == nullptr || table == nullptr || names_len <= 0)
        return 0;
    const int32_t size = lvx_conv_len(cv, table, &names_len);
    if (size <= 0)
        return locale_error(s, E_NOCONV);
    // Every converted name must stay reachable by a 16-bit offset.
    if (size > names_max)
        return E_NOCONV;
    auto *out = static_cast<char *>(crtv_malloc(static_cast<size_t>(size)));
    auto *offsets = static_cast<uint16_t *>(crtv_malloc(sizeof(uint16_t) * static_cast<size_t>(n)));
    if (out == nullptr || offsets == nullptr) {
        crtv_free_if(out);
        crtv_free_if(offsets);
        return E_NOMEM;
    }
    // Each name runs from its offset through its terminator (the reader has checked that
    // every offset lies inside the table and that the table ends with a NUL).
    int32_t used = 0;
    int32_t rc = 0;
    for (int32_t i = 0; i < n && rc == 0; ++i) {
        const int32_t at = fields[i].cd_nameoff;
        const void *end = std::memchr(table + at, '\0', static_cast<size_t>(names_len - at));
        // The terminator is counted, so it is converted with the name and keeps neighbours apart.
        const int32_t len = static_cast<int32_t>(static_cast<const char *>(end) - (table + at)) + 1;
        int32_t cut = 0;
        const int32_t got = size - used > 0
                                ? lvx_conv_into(cv, table + at, &len, out + used, size - used, &cut)
                                : -1;
        if (got <= 0 || cut != 0) {
            rc = locale_error(s, E_NOCONV);
            break;
        }
        // The cast loses nothing, as used is below size here and size is at most 65535. If names
        // at 0, 3 and 9 convert to 3, 8 and 2 bytes, their new offsets are 0, 3 and 11.
        offsets[i] = static_cast<uint16_t>(used);
        used += got;
    }
    if (rc != 0) {
        crtv_free(out);
        crtv_free(offsets);
        return rc;
    }
    for (int32_t i = 0; i < n; ++i)
        fields[i].cd_nameoff = offsets[i];
    crtv_free(offsets);
    // Freed only now because the loop above reads the names from it.
    crtv_free(cursor->_SQCstrtab);
    cursor->_SQCstrtab = out;
    return 0;
}
