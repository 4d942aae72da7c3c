// Texts into application buffers: the narrow and wide copies with their cut and reported
// length, the widening of stored texts, and the narrow text return of the wide driver's
// narrow entry points.
#include "desc.h"
#include "desc/desc_text.h"
#include "wide_text.h"
#include "xlat/xlat.h"

#include <cstring>
#include <string>
#include <vector>

// Copies a text with its terminator into n bytes and reports the full length even when it is cut
// or buf is null. "COLUMN" with n = 4 stores "COL", reports 6 and posts the cut; it needs n = 7 to
// fit. A negative n is refused before the length is written.
SQLRETURN cli_copy_str_out(cli_handle *h, const char *text, char *buf, int32_t n, int32_t *length, int32_t *warn)
{
    if (n < 0)
        return cli_post_error(h, CLI_E_BUFFER_LENGTH, warn);
    if (text == nullptr)
        text = "";
    const auto len = static_cast<int32_t>(std::strlen(text));
    if (length != nullptr)
        *length = len;
    if (buf == nullptr)
        return CLI_OK;
    if (len < n) {
        std::memcpy(buf, text, static_cast<size_t>(len) + 1);
        return CLI_OK;
    }
    // With n = 0 there is no room even for the terminator, so nothing is written, yet the cut is
    // still posted.
    if (n > 0) {
        std::memcpy(buf, text, static_cast<size_t>(n) - 1);
        buf[n - 1] = 0;
    }
    return cli_post_error(h, CLI_E_TEXT_CUT, warn);
}

#if defined(CLI_WIDE)

// Follows the rules of cli_copy_str_out, but n and the reported length count SQLWCHAR units, not
// bytes.
SQLRETURN cli_copy_wstr_out(cli_handle *h, const SQLWCHAR *text, SQLWCHAR *buf, int32_t n, int32_t *length,
                            int32_t *warn)
{
    if (n < 0)
        return cli_post_error(h, CLI_E_BUFFER_LENGTH, warn);
    static const SQLWCHAR empty[1] = {0};
    if (text == nullptr)
        text = empty;
    const int32_t len = cli_wlen(text);
    if (length != nullptr)
        *length = len;
    if (buf == nullptr)
        return CLI_OK;
    if (len < n) {
        std::memcpy(buf, text, (static_cast<size_t>(len) + 1) * sizeof(SQLWCHAR));
        return CLI_OK;
    }
    if (n > 0)
        cli_wcopy(buf, static_cast<size_t>(n), text, n - 1);
    return cli_post_error(h, CLI_E_TEXT_CUT, warn);
}

// Here cap counts units including the terminator. The output is made an empty string first, so a
// null or empty text still leaves it terminated.
void cli_desc_widen(cli_dbc *dbc, const char *text, SQLWCHAR *out, size_t cap)
{
    if (cap == 0)
        return;
    out[0] = 0;
    if (text == nullptr || text[0] == 0)
        return;
    if (dbc != nullptr && dbc->xlat.module != nullptr) {
        int32_t in = static_cast<int32_t>(std::strlen(text));
        // The translation takes its room in bytes, unlike cap. If it fails, the text is decoded as
        // UTF-8 instead.
        int32_t room = static_cast<int32_t>(cap * sizeof(SQLWCHAR));
        if (cli_dsn_to_wide(dbc, text, &in, out, &room) == 0)
            return;
    }
    // Without a translation library the stored texts are UTF-8.
    cli_utf8_to_utf16(text, out, cap, nullptr, true);
}

// Runs the wide call into a temporary buffer and converts the result to the application's narrow
// text. Either step can cut the text, so cut records whether the warning has already been posted
// and keeps it from being posted twice.
SQLRETURN cli_narrow_text_return(cli_handle *h, cli_dbc *dbc, char *buf, int32_t buflen, int32_t *outlen,
                                 bool counts_bytes, const cli_wide_text_call &wide, int32_t *warn)
{
    if (buflen < 0)
        return cli_post_error(h, CLI_E_BUFFER_LENGTH, warn);
    // One unit more than the wide call is told about, and zero-filled, so the text stays
    // terminated and the buffer is never empty.
    std::vector<SQLWCHAR> wbuf(static_cast<size_t>(buflen) + 1, 0);
    int32_t wlen = 0;
    const int32_t given = counts_bytes ? 2 * buflen : buflen;
    SQLRETURN rc = wide(buf != nullptr ? wbuf.data() : nullptr, given, &wlen);
    if (rc == CLI_ERROR || rc == SQL_NO_DATA || buf == nullptr) {
        // Nothing is converted on this path, so the length reported is the wide text's character
        // count, not a count of narrow bytes.
        if (outlen != nullptr && rc != CLI_ERROR)
            *outlen = counts_bytes && (dbc == nullptr || dbc->text_marker != 1) ? wlen / 2 : wlen;
        return rc;
    }
    const int32_t units = cli_wlen(wbuf.data(), buflen + 1);
    // The wide form's full length, in characters; more than it stored means it cut the text
    // (and posted the warning).
    const int32_t whole = counts_bytes && (dbc == nullptr || dbc->text_marker != 1) ? wlen / 2 : wlen;
    // If a 10-character text meets buflen 5, the wide call stores 4 characters, so whole is 10,
    // units is 4 and the text counts as cut.
    bool cut = whole > units;
    int32_t produced = 0;
    if (dbc != nullptr && dbc->xlat.module != nullptr) {
        int32_t in = units * 2;
        produced = buflen;
        const int32_t xrc = cli_wide_to_client(dbc, wbuf.data(), &in, buf, &produced);
        if (xrc == CLI_XLAT_FULL) {
            if (!cut)
                cli_post_error(h, CLI_E_TEXT_CUT, warn);
            cut = true;
        } else if (xrc != 0) {
            return cli_diag_post(h, xrc, warn);
        }
    } else {
        // Without a translation library the application's narrow text is UTF-8.
        std::string utf8;
        cli_utf16_to_utf8(wbuf.data(), units, utf8, true);
        produced = static_cast<int32_t>(utf8.size());
        // A result of exactly buflen bytes is also too long, because the terminator needs one.
        if (produced >= buflen) {
            // Cut before the character that does not fit.
            produced = buflen > 0 ? buflen - 1 : 0;
            // Steps back over UTF-8 continuation bytes. For "aé", bytes 61 C3 A9, and buflen 3,
            // produced drops to 2, finds A9, drops to 1 and stops at the lead byte C3, so only "a"
            // is copied.
            while (produced > 0 && (static_cast<unsigned char>(utf8[static_cast<size_t>(produced)]) & 0xC0) == 0x80)
                --produced;
            if (!cut)
                cli_post_error(h, CLI_E_TEXT_CUT, warn);
            cut = true;
        }
        std::memcpy(buf, utf8.data(), static_cast<size_t>(produced));
    }
    // The translation may fill the whole buffer; the terminator then replaces its last byte.
    if (buflen > 0)
        buf[produced < buflen ? produced : buflen - 1] = 0;
    // An uncut text reports the bytes produced. A cut one reports the larger of the wide character
    // count and the bytes produced.
    if (outlen != nullptr)
        *outlen = cut && whole > produced ? whole : produced;
    return rc;
}

#endif
