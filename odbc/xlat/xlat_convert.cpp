// The conversion wrappers over the translation library's entries, with one rule for their
// failures, and the translation of character-column and TEXT text into the application's
// buffer.
#include "xlat/xlat.h"

#include <cstring>

namespace {

using expansion_fn = int32_t (*)(uint32_t option, int32_t n);

constexpr int32_t CLI_E_CUT = 11003;
constexpr int16_t sql_char_type = 1;
constexpr int16_t sql_wchar_type = -8;

// What an entry's failure text says, applied to the lengths: 0 or the result.
int32_t decode_failure(const char *text, int32_t in_len, int32_t room, int32_t *in_out, int32_t *out_out)
{
    int32_t unconverted = 0, left_over = 0;
    const int32_t number = cli_xlat_error(text, &unconverted, &left_over);
    switch (number) {
    case CLI_XLAT_BAD_CHAR:
    case CLI_XLAT_SPLIT_CHAR:
    case CLI_XLAT_FULL:
        // Counts that say more was left than was given are no counts at all.
        if (unconverted < 0 || unconverted > in_len || left_over < 0 || left_over > room)
            return CLI_XLAT_UNKNOWN;
        *in_out = in_len - unconverted;
        *out_out = room - left_over;
        return number;
    case CLI_XLAT_NO_TRANSLATION:
    case CLI_XLAT_UNKNOWN:
        return number;
    default:
        return CLI_XLAT_UNKNOWN;
    }
}

// Calls one entry with the option: room is the output's bytes given to the library.
int32_t call_entry(cli_dbc *dbc, cli_xlat_entry entry, int32_t option, int16_t sql_type, const void *in,
                   int32_t *in_len, void *out, int32_t room, int32_t *out_len)
{
    auto fn = reinterpret_cast<cli_xlat_convert_fn>(dbc->xlat.entries[entry]);
    const int32_t given = *in_len;
    if (given < 0 || room < 0)
        return CLI_XLAT_UNKNOWN;
    if (fn == nullptr) {
        // No library: narrow text passes unchanged; wide text has no way through.
        if (entry != CLI_XE_D2S && entry != CLI_XE_S2D)
            return CLI_XLAT_NO_TRANSLATION;
        const int32_t n = given < room ? given : room;
        if (n > 0)
            std::memmove(out, in, static_cast<size_t>(n));
        *in_len = n;
        *out_len = n;
        return n < given ? CLI_XLAT_FULL : 0;
    }
    int32_t produced = 0;
    char text[100] = {0};
    int16_t text_len = 0;
    if (fn(static_cast<uint32_t>(option), sql_type, const_cast<void *>(in), given, out, room, &produced,
           reinterpret_cast<unsigned char *>(text), static_cast<int16_t>(sizeof text), &text_len) != 0) {
        if (produced < 0 || produced > room)
            return CLI_XLAT_UNKNOWN;
        *out_len = produced;
        return 0;
    }
    text[sizeof text - 1] = '\0';
    return decode_failure(text, given, room, in_len, out_len);
}

int32_t option_of(cli_dbc *dbc, int32_t slot) { return dbc->xlat.options[slot]; }

// Whether data-source text reaches the application as it is: without a conversion entry, or
// between one code set on both sides with no option chosen, the library copies it unchanged.
bool copied_unchanged(const cli_dbc *dbc)
{
    const cli_xlat_state &x = dbc->xlat;
    return x.entries[CLI_XE_S2D] == nullptr || (x.same_codeset != 0 && x.options[CLI_XO_CLIENT_DB] == 0);
}

// The bytes the rest of a column's text converts to, measured through a scratch buffer
// (text copied unchanged is its own length); -1 when the rest does not convert.
int64_t converted_length(cli_dbc *dbc, const char *data, int32_t len)
{
    if (copied_unchanged(dbc))
        return len;
    char scratch[1024];
    int64_t total = 0;
    while (len > 0) {
        int32_t in = len, out = sizeof scratch;
        const int32_t rc =
            call_entry(dbc, CLI_XE_S2D, option_of(dbc, CLI_XO_CLIENT_DB), sql_char_type, data, &in, scratch, out, &out);
        if ((rc != 0 && rc != CLI_XLAT_FULL) || in == 0)
            return -1;
        total += out;
        data += in;
        len -= in;
    }
    return total;
}

// Data-source text into the application's narrow buffer (size bytes, one for the NUL); a
// buffer of no bytes is full at once.  The result of cli_dsn_to_narrow.
int32_t into_app_buffer(cli_dbc *dbc, const char *text, int32_t len, char *out, SQLLEN size, int32_t *in,
                        int32_t *made)
{
    *in = len;
    *made = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
    if (out != nullptr && size > 0)
        return cli_dsn_to_narrow(dbc, text, in, out, made);
    *in = 0;
    *made = 0;
    return len > 0 ? CLI_XLAT_FULL : 0;
}

SQLRETURN post(cli_handle *h, int32_t rc, int32_t *warn)
{
    return cli_post_server_error(h, rc, nullptr, warn);
}

} // namespace

int32_t cli_narrow_to_dsn(cli_dbc *dbc, const void *in, int32_t *in_len, void *out, int32_t *out_len)
{
    return call_entry(dbc, CLI_XE_D2S, option_of(dbc, CLI_XO_CLIENT_DB), sql_char_type, in, in_len, out, *out_len,
                      out_len);
}

int32_t cli_dsn_to_narrow(cli_dbc *dbc, const void *in, int32_t *in_len, void *out, int32_t *out_len)
{
    if (*out_len <= 0)
        return *in_len > 0 ? CLI_XLAT_FULL : 0;
    const int32_t rc = call_entry(dbc, CLI_XE_S2D, option_of(dbc, CLI_XO_CLIENT_DB), sql_char_type, in, in_len, out,
                                  *out_len - 1, out_len);
    if (rc == 0 || rc == CLI_XLAT_BAD_CHAR || rc == CLI_XLAT_SPLIT_CHAR || rc == CLI_XLAT_FULL)
        static_cast<char *>(out)[*out_len] = '\0';
    return rc;
}

#if defined(CLI_WIDE)

int32_t cli_wide_to_dsn(cli_dbc *dbc, const void *in, int32_t *in_len, void *out, int32_t *out_len)
{
    return call_entry(dbc, CLI_XE_D2S_W, option_of(dbc, CLI_XO_DB_UNI), sql_char_type, in, in_len, out, *out_len,
                      out_len);
}

int32_t cli_dsn_to_wide(cli_dbc *dbc, const void *in, int32_t *in_len, void *out, int32_t *out_len)
{
    const int32_t room = (*out_len & ~1) - 2;
    if (room < 0)
        return *in_len > 0 ? CLI_XLAT_FULL : 0;
    const int32_t rc =
        call_entry(dbc, CLI_XE_S2D_W, option_of(dbc, CLI_XO_DB_UNI), sql_char_type, in, in_len, out, room, out_len);
    if (rc == 0 || rc == CLI_XLAT_BAD_CHAR || rc == CLI_XLAT_SPLIT_CHAR || rc == CLI_XLAT_FULL) {
        *out_len &= ~1;
        auto *end = static_cast<unsigned char *>(out) + *out_len;
        end[0] = 0;
        end[1] = 0;
    }
    return rc;
}

int32_t cli_wide_to_client(cli_dbc *dbc, const void *in, int32_t *in_len, void *out, int32_t *out_len)
{
    return call_entry(dbc, CLI_XE_U2C, option_of(dbc, CLI_XO_CLIENT_UNI), sql_wchar_type, in, in_len, out, *out_len,
                      out_len);
}

#endif

int32_t cli_xlat_expansion(cli_dbc *dbc, int32_t n)
{
    auto fn = reinterpret_cast<expansion_fn>(dbc->xlat.entries[CLI_XE_S2D_EXP]);
    if (fn == nullptr)
        return n;
    const int32_t m = fn(static_cast<uint32_t>(option_of(dbc, CLI_XO_CLIENT_DB)), n);
    return m < 0 ? n : m;
}

SQLRETURN cli_xlat_col_text(cli_handle *h, cli_dbc *dbc, const char *data, int32_t data_len, int32_t *returned,
                            char *out, SQLLEN size, SQLLEN *length, int32_t *warn)
{
    if (*returned < 0 || *returned > data_len)
        return post(h, CLI_XLAT_UNKNOWN, warn);
    const char *rest = data + *returned;
    const int32_t rest_len = data_len - *returned;
    int32_t in = 0, produced = 0;
    const int32_t rc = into_app_buffer(dbc, rest, rest_len, out, size, &in, &produced);
    if (rc == 0) {
        *returned = data_len;
        if (length != nullptr)
            *length = produced;
        return CLI_OK;
    }
    if (rc != CLI_XLAT_FULL)
        return post(h, rc, warn);
    *returned += in;
    if (length != nullptr) {
        // The length of the whole rest as the application will receive it.
        const int64_t whole = converted_length(dbc, rest, rest_len);
        *length = whole >= 0 ? static_cast<SQLLEN>(whole) : cli_xlat_expansion(dbc, rest_len);
    }
    return cli_post_error(h, CLI_E_CUT, warn);
}

int64_t cli_xlat_measure(cli_dbc *dbc, const char *data, int32_t len) { return converted_length(dbc, data, len); }

int32_t cli_xlat_text_piece(cli_handle *h, cli_dbc *dbc, const char *piece, int32_t piece_len, int32_t *consumed,
                            char *out, SQLLEN size, SQLLEN *produced, int32_t *warn)
{
    int32_t in = 0, made = 0;
    const int32_t rc = into_app_buffer(dbc, piece, piece_len, out, size, &in, &made);
    *consumed = rc == 0 || rc == CLI_XLAT_FULL || rc == CLI_XLAT_SPLIT_CHAR ? in : 0;
    *produced = rc == 0 || rc == CLI_XLAT_FULL || rc == CLI_XLAT_SPLIT_CHAR ? made : 0;
    switch (rc) {
    case 0:
    case CLI_XLAT_SPLIT_CHAR:
        return rc;
    case CLI_XLAT_FULL:
        cli_post_error(h, CLI_E_CUT, warn);
        return rc;
    case CLI_XLAT_BAD_CHAR:
    case CLI_XLAT_NO_TRANSLATION:
        post(h, rc, warn);
        return -1;
    default:
        post(h, CLI_XLAT_UNKNOWN, warn);
        return -1;
    }
}
