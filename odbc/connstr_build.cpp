// The output connection string in its complete and browse forms, and the masks of the
// settings a connection needs.
#include "connstr.h"

#include <cstdio>
#include <cstring>

// Writes the output string by passing pieces to cli_connstr_append, which counts the length of the
// whole string apart from what it puts in the buffer, so the full length is known even after a
// cut. cli_connstr_build sets up the shared state and then runs the complete form, which writes
// the settings whose present bit is set, or the browse form, which asks for those whose bit is
// not. The mask functions combine the same present bits into the settings a connection needs, and
// cli_kw_missing tests a connection against such a mask.
void cli_connstr_append(cli_connstr_out *out, const cli_char *piece, int32_t length)
{
    const int32_t before = out->used;
    // Counted before the early return, so the total keeps growing after a cut or without a buffer;
    // cli_connstr_build reports this figure.
    out->used += length;
    // A null buffer makes the call a pure length query: nothing is written and no truncation is
    // posted.
    if (out->truncated != 0 || out->buffer == nullptr)
        return;
    // The strict comparison keeps one place for the terminator: with size 10, a string of 9
    // characters fits and its 0 goes to index 9.
    if (out->used < out->size) {
        std::memcpy(out->buffer + out->written, piece, static_cast<size_t>(length) * sizeof(cli_char));
        out->written += length;
        out->buffer[out->written] = 0;
        return;
    }
    // The first piece that does not fit: as much of it as leaves room for the terminator.
    if (out->used > out->size && out->size > before + 1) {
        // With size 10, 7 characters already there and a piece of 5, part is 10 - 1 - 7 = 2, which
        // leaves index 9 for the terminator.
        const int32_t part = out->size - 1 - before;
        std::memcpy(out->buffer + out->written, piece, static_cast<size_t>(part) * sizeof(cli_char));
        out->written += part;
    }
    // A size of 0 has no room even for the terminator.
    if (out->size > 0)
        out->buffer[out->written] = 0;
    // Once set, later pieces are only counted, so the warning is posted once per string.
    out->truncated = 1;
    if (out->conn != nullptr)
        cli_post_error(out->conn, CLI_E_TRUNCATED, out->warn);
}

namespace {

// Widens at most 63 characters of a keyword or punctuation. The cast through unsigned char keeps
// bytes above 127 from being sign-extended.
void append_ascii(cli_connstr_out *out, const char *text)
{
    cli_char piece[64];
    int32_t n = 0;
    for (; text[n] != '\0' && n < 63; ++n)
        piece[n] = static_cast<unsigned char>(text[n]);
    cli_connstr_append(out, piece, n);
}

void append_number(cli_connstr_out *out, const char *keyword, long number)
{
    char text[32];
    std::snprintf(text, sizeof text, "%ld", number);
    cli_char value[32];
    cli_text_set_ascii(value, 32, text);
    cli_connstr_append_pair(out, keyword, value);
}

// The 8 places are enough for the words passed here, "YES" and "NO".
void append_word(cli_connstr_out *out, const char *keyword, const char *word)
{
    cli_char value[8];
    cli_text_set_ascii(value, 8, word);
    cli_connstr_append_pair(out, keyword, value);
}

void build_complete(cli_connstr_out *out, const cli_connattrs *s)
{
    const uint32_t p = s->present;
    struct text_item {
        uint32_t bit;
        const char *keyword;
        const cli_char *value;
    };
    const text_item head[] = {
        {CLI_KW_DRIVER, "DRIVER", s->driver}, {CLI_KW_DSN, "DSN", s->dsn}, {CLI_KW_UID, "UID", s->uid},
        {CLI_KW_PWD, "PWD", s->pwd}, {CLI_KW_DATABASE, "DATABASE", s->database}, {CLI_KW_HOST, "HOST", s->host},
        {CLI_KW_SERVER, "SRVR", s->server}, {CLI_KW_SERVICE, "SERV", s->service},
        {CLI_KW_PROTOCOL, "PRO", s->protocol}, {CLI_KW_CLIENT_LOCALE, "CLOC", s->client_locale},
        {CLI_KW_DB_LOCALE, "DLOC", s->db_locale}, {CLI_KW_TRANSLATIONDLL, "TDLL", s->translation_dll},
        {CLI_KW_TRANSLATIONOPTION, "TOPT", s->translation_option},
    };
    for (const text_item &t : head) {
        if ((p & t.bit) != 0)
            cli_connstr_append_pair(out, t.keyword, t.value);
    }
    if ((p & CLI_KW_VMBCHARLENEXACT) != 0)
        append_number(out, "VMB", s->exact_char_len == 1 ? 1 : 0);
    // The keyword and the field have opposite senses: no_database = 1 is written as "CONDB=NO".
    if ((p & CLI_KW_CONNECTDATABASE) != 0)
        append_word(out, "CONDB", s->no_database != 0 ? "NO" : "YES");
    if ((p & CLI_KW_EXCLUSIVE) != 0)
        append_word(out, "XCL", s->exclusive != 0 ? "YES" : "NO");
    // The settings hold 1 or 2 but the string carries 0 or 1: 2 becomes 1 and other values 0, the
    // reverse of what cli_connstr_parse does.
    if ((p & CLI_KW_CURSORBEHAVIOR) != 0)
        append_number(out, "CURB", s->cursor_behavior == 2 ? 1 : 0);
    if ((p & CLI_KW_OPTIONS) != 0)
        cli_connstr_append_pair(out, "OPT", s->options);
    if ((p & CLI_KW_DESCRIPTION) != 0)
        cli_connstr_append_pair(out, "DESC", s->description);
    struct flag_item {
        uint32_t bit;
        const char *keyword;
        int32_t value;
    };
    const flag_item flags[] = {
        {CLI_KW_SCROLLABLE, "SCUR", s->scrollable_cursors}, {CLI_KW_INSERTCURSORS, "ICUR", s->insert_cursors},
        {CLI_KW_AUTOCOMMIT_OPT, "OAC", s->optimize_autocommit}, {CLI_KW_OPTOFC, "OPTOFC", s->optofc},
        {CLI_KW_REPORTKEYSET, "RKC", s->report_keyset_cursors}, {CLI_KW_ODBCTYPESONLY, "ODTYP", s->odbc_types_only},
    };
    // Any nonzero flag is written as 1.
    for (const flag_item &f : flags) {
        if ((p & f.bit) != 0)
            append_number(out, f.keyword, f.value != 0 ? 1 : 0);
    }
    if ((p & CLI_KW_FETCHBUFFERSIZE) != 0)
        append_number(out, "FBS", s->fetch_buffer_size);
    const flag_item tail[] = {
        {CLI_KW_DECIMALFLOAT, "DDFP", s->decimal_as_float}, {CLI_KW_NOLVARCHAR, "DNL", s->no_lvarchar},
        {CLI_KW_SERVERDBLOCALE, "SDLOC", s->server_db_locale},
    };
    for (const flag_item &f : tail) {
        if ((p & f.bit) != 0)
            append_number(out, f.keyword, f.value != 0 ? 1 : 0);
    }
}

void browse_piece(cli_connstr_out *out, const char *keyword)
{
    append_ascii(out, keyword);
    append_ascii(out, "=?;");
}

void build_browse(cli_connstr_out *out, const cli_connattrs *s)
{
    const uint32_t p = s->present;
    // Either a driver or a data source is enough, so DRIVER is asked for only when neither is set.
    if ((p & (CLI_KW_DRIVER | CLI_KW_DSN)) == 0)
        browse_piece(out, "DRIVER");
    struct item {
        uint32_t bit;
        const char *keyword;
    };
    const item needed[] = {
        {CLI_KW_UID, "UID"}, {CLI_KW_PWD, "PWD"}, {CLI_KW_DATABASE, "DATABASE"}, {CLI_KW_HOST, "HOST"},
        {CLI_KW_SERVER, "SRVR"}, {CLI_KW_SERVICE, "SERV"}, {CLI_KW_PROTOCOL, "PRO"},
    };
    for (const item &i : needed) {
        if ((p & i.bit) == 0)
            browse_piece(out, i.keyword);
    }
    // The leading asterisk marks a keyword the application may leave out.
    const item optional[] = {
        {CLI_KW_CLIENT_LOCALE, "*CLOC"}, {CLI_KW_DB_LOCALE, "*DLOC"}, {CLI_KW_TRANSLATIONDLL, "*TDLL"},
        {CLI_KW_TRANSLATIONOPTION, "*TOPT"}, {CLI_KW_VMBCHARLENEXACT, "*VMB"}, {CLI_KW_CONNECTDATABASE, "*CONDB"},
        {CLI_KW_EXCLUSIVE, "*XCL"}, {CLI_KW_CURSORBEHAVIOR, "*CURB"}, {CLI_KW_OPTIONS, "*OPT"},
        {CLI_KW_DESCRIPTION, "*DESC"}, {CLI_KW_SCROLLABLE, "*SCUR"}, {CLI_KW_INSERTCURSORS, "*ICUR"},
        {CLI_KW_AUTOCOMMIT_OPT, "*OAC"}, {CLI_KW_OPTOFC, "*OPTOFC"}, {CLI_KW_REPORTKEYSET, "*RKC"},
        {CLI_KW_ODBCTYPESONLY, "*ODTYP"}, {CLI_KW_FETCHBUFFERSIZE, "*FBS"}, {CLI_KW_DECIMALFLOAT, "*DDFP"},
        {CLI_KW_NOLVARCHAR, "*DNL"},
    };
    for (const item &i : optional) {
        if ((p & i.bit) == 0)
            browse_piece(out, i.keyword);
    }
}

} // namespace

// An empty value still gives its keyword, as in "UID=;". The pair goes out in separate pieces, so
// a cut can fall inside it.
void cli_connstr_append_pair(cli_connstr_out *out, const char *keyword, const cli_char *value)
{
    append_ascii(out, keyword);
    append_ascii(out, "=");
    const int32_t n = cli_text_length(value, SQL_NTS);
    if (n > 0)
        cli_connstr_append(out, value, n);
    append_ascii(out, ";");
}

SQLRETURN cli_connstr_build(cli_handle *conn, const cli_connattrs *settings, cli_char *buffer, int32_t size,
                            int32_t *out_length, int32_t browse, int32_t *warn)
{
    int32_t local_warn = 0;
    // The initializers follow the member order of cli_connstr_out. The local warn stands in for a
    // null one, and a negative size counts as 0.
    cli_connstr_out out{conn, buffer, size < 0 ? 0 : size, 0, 0, 0, warn != nullptr ? warn : &local_warn};
    if (buffer != nullptr && size > 0)
        buffer[0] = 0;
    if (browse != 0)
        build_browse(&out, settings);
    else
        build_complete(&out, settings);
    if (out_length != nullptr)
        *out_length = out.used;
    // A cut does not change the return code; it shows in the posted diagnostic and in *out_length,
    // which is then at least size.
    return CLI_OK;
}

uint32_t cli_kwmask_network() { return CLI_KW_SERVER | CLI_KW_HOST | CLI_KW_SERVICE | CLI_KW_PROTOCOL; }
uint32_t cli_kwmask_login() { return CLI_KW_UID | CLI_KW_PWD; }
uint32_t cli_kwmask_database() { return CLI_KW_DATABASE; }
uint32_t cli_kwmask_dsn() { return CLI_KW_DSN; }
// Covers bits 9 to 29.
uint32_t cli_kwmask_optional() { return 0x3FFFFE00u; }

// The network settings are always needed. DRIVER and DSN are copied from the present bits, so they
// are never reported missing for the same settings. With only PWD set and no_database 0, the
// result is the network bits, UID and DATABASE.
uint32_t cli_kwmask_required(const cli_connattrs *s)
{
    uint32_t mask = cli_kwmask_network();
    mask |= s->present & (CLI_KW_DRIVER | CLI_KW_DSN);
    if ((s->present & CLI_KW_PWD) != 0)
        mask |= CLI_KW_UID;
    if (s->no_database == 0)
        mask |= CLI_KW_DATABASE;
    return mask;
}

// All bits of the mask must be present, not just one of them; an empty mask is always satisfied.
int32_t cli_kw_missing(const cli_dbc *dbc, uint32_t mask) { return (dbc->settings.present & mask) != mask ? -1 : 0; }
