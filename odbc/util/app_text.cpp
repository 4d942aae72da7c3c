// Application texts: their byte lengths for the translation library, their conversion into
// the data source's code set, and the lower-casing of catalog names by the locale.
#include "core/lvx_env.h"
#include "util/drv_util.h"
#include "wide_text.h"
#include "xlat/xlat.h"
#include "zq_api.h"
#include "zq_chars.h"
#include "zq_locale.h"
#include "zq_text.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// Sizes application texts, converts them into a terminated buffer, and folds names to lower case.
// The byte count that cli_text_bytes works out from the connection's text marker becomes the input
// length of the conversion. Folding runs on a scratch copy, so cli_fold_name changes the caller's
// name only after both the copy and cli_mbs_tolower have succeeded. cli_mbs_tolower goes through
// wide characters and needs a current locale, while cli_strlwr touches ASCII letters alone and
// needs none.
int32_t cli_wide_bytes(const SQLWCHAR *text) { return text != nullptr ? 2 * cli_wlen(text) : 0; }

int32_t cli_text_bytes(int32_t length, const void *text, int32_t kind)
{
    if (text == nullptr)
        return 0;
    if (kind == 1) {
        const auto *s = static_cast<const char *>(text);
        if (length == SQL_NTS)
            return static_cast<int32_t>(std::strlen(s));
        // A given length bounds the scan at three bytes per unit: 10 looks at no more than 30
        // bytes and stops early at a terminator. Negative lengths other than SQL_NTS count as no
        // text.
        return length < 0 ? 0 : static_cast<int32_t>(strnlen(s, 3 * static_cast<size_t>(length)));
    }
    if (kind == 2 || kind == 3) {
        if (length == SQL_NTS)
            return cli_wide_bytes(static_cast<const SQLWCHAR *>(text));
        // No terminator is looked for here; the caller's length is taken as it stands, so 10 units
        // give 20 bytes.
        return length < 0 ? 0 : 2 * length;
    }
    return 0;
}

#if defined(CLI_WIDE)
int32_t cli_wide_to_dsn_alloc(char **out, int32_t size, int32_t length, const void *text, cli_dbc *dbc,
                              int32_t *warn)
{
    *out = nullptr;
    auto *buf = static_cast<char *>(size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr);
    if (buf == nullptr) {
        cli_post_error(&dbc->h, CLI_E_MEMORY, warn);
        return -CLI_E_MEMORY;
    }
    *out = buf;
    int32_t in = cli_text_bytes(length, text, dbc->text_marker);
    // One byte is held back from the conversion so that the terminator below has room.
    int32_t produced = size - 1;
    const int32_t rc = cli_wide_to_dsn(dbc, text, &in, buf, &produced);
    // Only a success or a stop at a character says how much was produced.
    const bool counted = rc == 0 || rc == CLI_XLAT_BAD_CHAR || rc == CLI_XLAT_SPLIT_CHAR || rc == CLI_XLAT_FULL;
    // Without a usable count the text becomes empty; the clamp keeps the terminator's index inside
    // the buffer.
    if (!counted || produced < 0 || produced > size - 1)
        produced = counted ? size - 1 : 0;
    buf[produced] = 0;
    // The buffer stays with the caller even when this code reports a failed conversion, so a
    // non-null *out has to be released with std::free either way.
    return rc;
}
#endif

int32_t cli_mbs_tolower(char *text)
{
    if (text == nullptr || text[0] == 0)
        return 0;
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    // A context made current by a wide call (the database's) is loaded on its first use.
    if (loc == nullptr && lvx_init() == 0)
        loc = static_cast<zq_locale *>(get_lvx_locale());
    if (loc == nullptr)
        return -1;
    const size_t n = std::strlen(text);
    std::vector<zq_wchar> wide(n + 1, 0);
    const int32_t count =
        _zq_im_mbstowcs(loc, wide.data(), reinterpret_cast<const unsigned char *>(text), static_cast<int32_t>(n + 1));
    if (count < 0)
        return -1;
    for (int32_t i = 0; i < count; ++i) {
        zq_wchar &wc = wide[static_cast<size_t>(i)];
        if (loc->lower_tab != nullptr && loc->class_tab != nullptr) {
            if (wc <= 255) {
                // Bit 0 of the class table picks the characters to map; wide values above 255 stay
                // as they are in this branch.
                if ((loc->class_tab[wc] & 1) != 0)
                    wc = loc->lower_tab[wc];
            } else if (int32_t *word = _zq_ext_errno(loc); word != nullptr) {
                *word = 1;
            }
        } else if (_zq_im_iswctype(loc, wc, 1) != 0) {
            wc = _zq_im_towlower(loc, wc);
        }
    }
    // The lower-case form goes back in place when it fits in the text's own bytes.
    std::vector<unsigned char> out(4 * n + 4, 0);
    size_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = zq_full_wctomb(loc, out.data() + at, wide[static_cast<size_t>(i)]);
        if (k < 0)
            return -1;
        at += static_cast<size_t>(k);
    }
    // A lower-case form can take more bytes than the original. Since text is written only after
    // this test, a failure leaves it as it was.
    if (at > n)
        return -1;
    std::memcpy(text, out.data(), at);
    text[at] = 0;
    return 0;
}

SQLRETURN cli_fold_name(cli_dbc *dbc, char *name, int32_t, int32_t *warn)
{
    if (name == nullptr)
        return CLI_OK;
    const size_t n = std::strlen(name);
    std::vector<char> work(4 * n + 1, 0);
    int32_t len = 0;
    if (cli_copy_str_out(&dbc->h, name, work.data(), static_cast<int32_t>(work.size()), &len, warn) != CLI_OK)
        return CLI_ERROR;
    if (cli_mbs_tolower(work.data()) != 0)
        return cli_post_error(&dbc->h, CLI_E_BUFFER_LENGTH, warn);
    const size_t folded = std::strlen(work.data());
    // Up to 128 bytes and a terminator are written whatever the original length, which is why name
    // needs room for 129.
    const size_t keep = folded < 128 ? folded : 128;
    std::memcpy(name, work.data(), keep);
    name[keep] = 0;
    return CLI_OK;
}

void cli_strlwr(char **text)
{
    if (text == nullptr || *text == nullptr)
        return;
    for (char *p = *text; *p != 0; ++p)
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
}
