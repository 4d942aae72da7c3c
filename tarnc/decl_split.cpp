// The text of a declare section cut into single declarations for the declaration parser,
// and the C preprocessor lines inside it, which go to the output as they stand.
#include "tarnc.h"

namespace {

int g_in_struct = 0;   // a struct or union declaration is open (lives across calls)

bool one_of(zq_wchar c, char a, char b) { return c == static_cast<zq_wchar>(a) || c == static_cast<zq_wchar>(b); }

// The word struct or union (or a blend of their letters) begins at text[i].
bool aggregate_at(const zq_wchar *text, int i, int length)
{
    if (i + 5 > length || !one_of(text[i], 's', 'u') || !one_of(text[i + 1], 't', 'n') ||
        !one_of(text[i + 2], 'r', 'i') || !one_of(text[i + 3], 'u', 'o'))
        return false;
    if (text[i + 4] == 'n')
        return true;
    return i + 6 <= length && text[i + 4] == 'c' && text[i + 5] == 't';
}

} // namespace

void p_decl_ends_reset() { g_in_struct = 0; }

int p_decl_ends(const p_line *line, int *braces)
{
    const zq_wchar *t = line->text;
    for (int i = 0; i < line->length; ++i) {
        if (aggregate_at(t, i, line->length)) {
            g_in_struct = 1;
        } else if (t[i] == '{' && g_in_struct) {
            ++*braces;
        } else if (t[i] == '}' && g_in_struct) {
            if (--*braces <= 0) {
                *braces = 0;
                g_in_struct = 0;
            }
        } else if (t[i] == ';' && *braces == 0) {
            g_in_struct = 0;
            return 1;
        }
    }
    return 0;
}

p_line *p_decl_directive_lines(p_line *line, int *out_flag)
{
    *out_flag = 0;
    int i = 0;
    while (i < line->length && (line->text[i] == ' ' || line->text[i] == '\t'))
        ++i;
    if (i >= line->length || line->text[i] != '#')
        return line;
    *out_flag = 1;
    for (;;) {
        p_put_wtext(line->text, line->length);
        p_putc('\n');
        if (line->continued == 0 || line->next == nullptr)
            return line;
        line = line->next;
    }
}
