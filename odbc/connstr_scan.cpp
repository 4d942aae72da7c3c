// The connection-string scanner: keyword "=" value pairs separated by ";", without quoting.
#include "connstr.h"

#include <cstring>

namespace {

// Splits a connection string into keywords and values, and supplies the text helpers for measuring
// and copying cli_char text. cli_connstr_next_pair keeps its place in the caller's
// cli_connstr_scan, so a scan begins with first = 1 and goes on with 0 while the string stays in
// place. cli_connstr_find runs that scan over its own copy until a keyword begins with the wanted
// word.
bool is_blank(cli_char c) { return c == ' ' || c == '\t'; }

cli_char upper(cli_char c) { return (c >= 'a' && c <= 'z') ? static_cast<cli_char>(c - 'a' + 'A') : c; }

} // namespace

int32_t cli_text_length(const cli_char *s, int32_t length)
{
    // A null text has length 0 whatever length was given; any negative length means terminated.
    if (s == nullptr)
        return 0;
    if (length >= 0)
        return length;
    int32_t n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

void cli_text_set(cli_char *field, size_t cap, const cli_char *from, int32_t length)
{
    int32_t n = cli_text_length(from, length);
    // Keeps one place for the terminator; cap must be at least 1, or cap - 1 would wrap around.
    if (static_cast<size_t>(n) > cap - 1)
        n = static_cast<int32_t>(cap - 1);
    // memmove lets the source overlap the field, and the test keeps a null source from being read.
    if (n > 0)
        std::memmove(field, from, static_cast<size_t>(n) * sizeof(cli_char));
    field[n] = 0;
}

void cli_text_set_ascii(cli_char *field, size_t cap, const char *from)
{
    size_t i = 0;
    for (; from[i] != '\0' && i + 1 < cap; ++i)
        field[i] = static_cast<unsigned char>(from[i]);
    field[i] = 0;
}

SQLRETURN cli_connstr_next_pair(cli_handle *, cli_connstr_scan *scan, const cli_char *string, int32_t length,
                                cli_char *keyword, cli_char *value, int32_t first)
{
    keyword[0] = 0;
    value[0] = 0;
    if (first != 0) {
        scan->text = string;
        scan->length = cli_text_length(string, length);
        // Bounds each keyword and value to the 1024 characters their buffers hold beside the
        // terminator.
        if (scan->length > CLI_CONNSTR_MAX)
            scan->length = CLI_CONNSTR_MAX;
        scan->pos = 0;
    }
    const cli_char *s = scan->text;
    const int32_t end = scan->length;
    int32_t p = scan->pos;
    // Also steps over empty pairs, as in ";;UID=x".
    while (p < end && (is_blank(s[p]) || s[p] == ';'))
        ++p;
    if (p >= end) {
        scan->pos = end;
        return CLI_OK;
    }
    int32_t eq = p;
    while (eq < end && s[eq] != '=')
        ++eq;
    int32_t kend = eq;
    while (kend > p && is_blank(s[kend - 1]))
        --kend;
    if (kend - p <= 1) {
        // A one-character keyword ends the scan.
        scan->pos = end;
        return CLI_OK;
    }
    for (int32_t i = p; i < kend; ++i)
        keyword[i - p] = s[i];
    keyword[kend - p] = 0;
    // A keyword without "=" is returned with an empty value.
    if (eq >= end) {
        scan->pos = end;
        return CLI_OK;
    }
    int32_t v = eq + 1;
    int32_t vend = v;
    while (vend < end && s[vend] != ';')
        ++vend;
    scan->pos = vend < end ? vend + 1 : end;
    if (v == vend)
        return CLI_OK;
    int32_t a = v;
    int32_t b = vend;
    while (a < b && is_blank(s[a]))
        ++a;
    while (b > a && is_blank(s[b - 1]))
        --b;
    // A value made only of blanks comes back as one blank, which sets it apart from the empty
    // value of "UID=;".
    if (a == b) {
        value[0] = ' ';
        value[1] = 0;
        return CLI_OK;
    }
    for (int32_t i = a; i < b; ++i)
        value[i - a] = s[i];
    value[b - a] = 0;
    return CLI_OK;
}

SQLRETURN cli_connstr_find(cli_handle *conn, const cli_char *string, int32_t length, const char *word,
                           int32_t word_length, cli_char *value)
{
    value[0] = 0;
    const int32_t wlen = word_length >= 0 ? word_length : static_cast<int32_t>(std::strlen(word));
    cli_char copy[CLI_CONNSTR_MAX + 1];
    CLI_SET(copy, string, length);
    cli_char kw[CLI_CONNSTR_MAX + 1];
    cli_char val[CLI_CONNSTR_MAX + 1];
    cli_connstr_scan scan{};
    for (int32_t first = 1;; first = 0) {
        cli_connstr_next_pair(conn, &scan, copy, SQL_NTS, kw, val, first);
        if (kw[0] == 0)
            return CLI_OK;
        int32_t i = 0;
        while (i < wlen && kw[i] != 0 && upper(kw[i]) == static_cast<unsigned char>(word[i]))
            ++i;
        // The whole word was matched, so the keyword may be longer than the word.
        if (i == wlen) {
            cli_text_set(value, CLI_CONNSTR_MAX + 1, val, SQL_NTS);
            return CLI_OK;
        }
    }
}
