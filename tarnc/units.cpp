// Units of pass one: a C text line with the lines that continue it, or one embedded
// statement from its introducer to its ';', with the C text after it split off.
#include "tarnc.h"

#include "char_source.h"
#include "oslib/crt_vector.h"

#include <cstring>

int p_in_declare = 0;
int p_struct_decl = 0;

namespace {

// The comment-strip state, kept from unit to unit and across files.
struct strip_state {
    bool in_comment = false;
    bool in_quotes = false;
    zq_wchar quote = 0;
} g_strip;

bool blank(zq_wchar c) { return c == ' ' || c == '\t'; }

bool space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool word_char(zq_wchar c)
{
    return c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

// The characters that can change the state of a line scan once its first word is seen.
bool scan_mark(zq_wchar c)
{
    return c == '/' || c == '-' || c == '{' || c == '}' || c == '\'' || c == '"' || c == '\\';
}

bool ends_with_backslash(const p_line *l) { return l->length > 0 && l->text[l->length - 1] == '\\'; }

// The next token with the line and column where it starts.
int token_at(p_line **line, int *column)
{
    bool first = false;
    int c = p_nextc();
    while (c != 0 && space(c)) {
        first = first || p_src_first();
        c = p_nextc();
    }
    *line = p_src_line();
    *column = p_src_column() - 1;
    if (c != 0)
        p_src_push(c, first || p_src_first());
    return p_gettoken();
}

// Reads the next line (with the lines that continue it) at the end of the unit; false at
// the end of the file, after -33017 at the first continued line.
bool read_more(FILE *stream, p_lines *unit, int first_continued)
{
    p_scan_state st{};
    for (;;) {
        p_line *l = p_lines_append(unit);
        if (l == nullptr)
            return false;
        if (p_read_line(stream, l) != 0) {
            p_diag_line = first_continued;
            p_error(-33017);
            return false;
        }
        p_line_scan(l, &st);
        if (!l->continued)
            return true;
    }
}

// The statement's end (state machine of the gathering).  0, or 1 on an error.
int gather(FILE *stream, p_lines *unit)
{
    int state = 0;
    int depth = 0;
    p_line *dash_line = nullptr;
    const int first_line = unit->first->lineno;
    for (;;) {
        const int t = p_gettoken();
        if (t == T_END && p_src_at_end()) {
            if (state == 3 || state == 5) {
                p_sync_lineno();
                p_warning(-33209);
                // The ';' that ends it is appended to the statement's last line.
                p_line *last = unit->last;
                if (last->length < P_LINE_MAX) {
                    last->text[last->length++] = ';';
                    last->text[last->length] = 0;
                }
                return 0;
            }
            if (!read_more(stream, unit, first_line))
                return 1;
            continue;
        }
        switch (t) {
        case T_BEGIN:
        case T_ENDWORD:
            state = state == 0 ? 1 : state == 4 ? 4 : 6;
            break;
        case T_DECLARE:
            state = state == 1 ? 2 : 6;
            break;
        case T_SECTION:
            state = state == 2 ? 3 : state == 4 ? 4 : 6;
            break;
        case T_DEFINE: case T_ELSE: case T_ELIF: case T_ENDIF: case T_IFDEF: case T_IFNDEF:
        case T_UNDEF:
            state = state == 0 ? 5 : 6;
            break;
        case T_UNION: case T_STRUCT: case T_TYPEDEF:
            if (state == 0) {
                state = 4;
                depth = 0;
            }
            break;
        case T_EXTERN: case T_PARAMETER: case T_REGISTER: case T_STATIC:
            break;
        case T_LBRACE:
            if (state == 0)
                return 0;
            if (state == 4)
                ++depth;
            else
                state = 6;
            break;
        case T_RBRACE:
            if (state == 0)
                return 0;
            if (state == 4)
                --depth;
            else
                state = 6;
            break;
        case T_SEMI:
            if (state == 4 && depth > 0)
                break;
            if (dash_line != nullptr && dash_line == p_src_line())
                break;
            return 0;
        case T_DASHES:
            if (!p_inbracket) {
                p_sqlcomment = 1;
                dash_line = p_src_line();
            }
            break;
        default:
            if (state != 4 && state != 5)
                state = 6;
            break;
        }
    }
}

// Blanks the backslash at the end of lines outside strings and comments.
void blank_line_end_backslashes(p_lines *unit)
{
    bool comment = false;
    zq_wchar quote = 0;
    for (p_line *l = unit->first; l != nullptr; l = l->next) {
        for (int i = 0; i < l->length; ++i) {
            const zq_wchar c = l->text[i];
            const zq_wchar next = i + 1 < l->length ? l->text[i + 1] : 0;
            if (comment) {
                if (c == '*' && next == '/')
                    comment = false, ++i;
            } else if (quote != 0) {
                if (c == '\\')
                    ++i;
                else if (c == quote)
                    quote = 0;
            } else if (c == '/' && next == '*') {
                comment = true;
                ++i;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '\\' && i + 1 == l->length) {
                l->text[i] = ' ';
            } else if (c == '\\') {
                ++i;
            }
        }
    }
}

// Classifies the unit: 1 for an embedded statement.  The words read after the introducer are
// handed back.
int classify(p_lines *unit)
{
    p_lines_select(unit);
    int t = p_gettoken();
    bool embedded = t == T_DOLLAR;
    if (t == T_EXEC)
        embedded = p_gettoken() == T_SQL;
    if (!embedded) {
        p_struct_decl = 0;
        return 0;
    }
    const int w1 = p_gettoken();
    static zq_wchar text1[P_TOKEN_MAX + 1];
    std::memcpy(text1, p_tokwtext, (static_cast<size_t>(p_toklen) + 1) * sizeof(zq_wchar));
    int w2 = -1;
    static zq_wchar text2[P_TOKEN_MAX + 1];
    if (w1 == T_BEGIN || w1 == T_ENDWORD || w1 == T_STATIC || w1 == T_TYPEDEF) {
        w2 = p_gettoken();
        std::memcpy(text2, p_tokwtext, (static_cast<size_t>(p_toklen) + 1) * sizeof(zq_wchar));
    }
    if (w1 == T_BEGIN && w2 == T_DECLARE)
        p_in_declare = 1;
    else if (w1 == T_ENDWORD && w2 == T_DECLARE)
        p_in_declare = 0;
    p_struct_decl = w1 == T_STRUCT || ((w1 == T_STATIC || w1 == T_TYPEDEF) && w2 == T_STRUCT);
    if (w1 != T_END)
        p_ungettoken(w1, text1);
    if (w2 > 0)
        p_ungettoken(w2, text2);
    return 1;
}

// True when the unit holds a '$' or the letters of EXEC: only then can it hold an
// introducer.
bool may_hold_introducer(const p_lines *unit)
{
    for (const p_line *l = unit->first; l != nullptr; l = l->next)
        for (int i = 0; i < l->length; ++i) {
            const zq_wchar c = l->text[i];
            if (c == '$')
                return true;
            if ((c | 0x20) == 'e' && i + 3 < l->length && (l->text[i + 1] | 0x20) == 'x' &&
                (l->text[i + 2] | 0x20) == 'e' && (l->text[i + 3] | 0x20) == 'c')
                return true;
        }
    return false;
}

// True when a non-blank character of the unit comes before the column of the line.
bool text_before(const p_lines *unit, const p_line *at, int column)
{
    for (const p_line *l = unit->first; l != nullptr; l = l->next) {
        const int end = l == at ? column : l->length;
        for (int i = 0; i < end && i < l->length; ++i)
            if (!blank(l->text[i]))
                return true;
        if (l == at)
            return false;
    }
    return false;
}

} // namespace

void p_line_scan(p_line *line, p_scan_state *st)
{
    const int n = line->length;
    const zq_wchar *s = line->text;
    const bool backslash_end = ends_with_backslash(line);
    bool dashes = false;
    bool hint = false;
    bool seen = false;   // a non-blank character on this line
    for (int i = 0; i < n;) {
        const zq_wchar c = s[i];
        const zq_wchar next = i + 1 < n ? s[i + 1] : 0;
        if (st->in_comment) {
            if (c == '*' && next == '/') {
                st->in_comment = 0;
                i += 2;
            } else {
                ++i;
            }
            continue;
        }
        if (st->in_string) {
            if (c == '\\') {
                i += 2;
            } else {
                if (c == static_cast<zq_wchar>(st->quote))
                    st->in_string = 0;
                ++i;
            }
            seen = true;
            continue;
        }
        // Any non-blank character after EXEC ends its wait for the next line.
        if (!blank(c))
            st->exec_pending = 0;
        if (c == '/' && next == '/')
            break;
        if (c == '/' && next == '*') {
            st->in_comment = 1;
            i += 2;
            seen = true;
            continue;
        }
        if (c == '-' && next == '-') {
            dashes = true;
            i += 2;
            seen = true;
            continue;
        }
        if (c == '{' && next == '+') {
            hint = true;
            i += 2;
            seen = true;
            continue;
        }
        if (hint && c == '}')
            hint = false;
        if ((c == '\'' || c == '"') && !hint && !dashes) {
            st->in_string = 1;
            st->quote = static_cast<int>(c);
            ++i;
            seen = true;
            continue;
        }
        if (c == '\\') {
            i += 2;
            seen = true;
            continue;
        }
        if (!seen && !backslash_end && (c | 0x20) == 'e' && i + 4 <= n &&
            (s[i + 1] | 0x20) == 'x' && (s[i + 2] | 0x20) == 'e' && (s[i + 3] | 0x20) == 'c' &&
            (i + 4 == n || !word_char(s[i + 4]))) {
            st->exec_pending = 1;
            seen = true;
            i += 4;
            continue;
        }
        if (!blank(c)) {
            st->exec_pending = 0;
            seen = true;
        }
        ++i;
        // Past the first word and with no EXEC waiting, only the marks above change the
        // state: the characters up to the next one are passed over.
        if (seen && st->exec_pending == 0)
            while (i < n && !scan_mark(s[i]))
                ++i;
    }
    if (!st->in_string) {
        int len = line->length;
        while (len > 0 && blank(line->text[len - 1]))
            --len;
        line->length = static_cast<int16_t>(len);
        line->text[len] = 0;
    }
    line->continued =
        st->in_string || st->in_comment || st->exec_pending || ends_with_backslash(line) ? 1 : 0;
}

void p_split_unit(p_lines *unit, p_line *line, int column)
{
    if (line == nullptr)
        return;
    p_line *moved_first = nullptr;
    p_line *keep_last = nullptr;
    if (column <= 0) {
        moved_first = line;
        keep_last = line->previous;
    } else {
        p_line *copy = p_line_new();
        if (copy == nullptr)
            return;
        p_line_set(copy, line->text, line->length, line->lineno);
        for (int i = 0; i < column && i < copy->length; ++i)
            copy->text[i] = ' ';
        for (int i = column; i < line->length; ++i)
            line->text[i] = ' ';
        copy->next = line->next;
        if (line->next != nullptr)
            line->next->previous = copy;
        line->next = nullptr;
        moved_first = copy;
        keep_last = line;
    }
    // The moved lines go to the front of the pending lines, in their order.
    p_line *moved_last = moved_first;
    while (moved_last->next != nullptr)
        moved_last = moved_last->next;
    if (keep_last != nullptr)
        keep_last->next = nullptr;
    moved_first->previous = nullptr;
    moved_last->next = p_pending.first;
    if (p_pending.first != nullptr)
        p_pending.first->previous = moved_last;
    else
        p_pending.last = moved_last;
    p_pending.first = moved_first;
    if (keep_last == nullptr) {
        // The whole unit moved: it keeps one empty record.
        p_lines_init(unit);
        return;
    }
    unit->last = keep_last;
    if (unit->current == nullptr || unit->current->next == nullptr)
        unit->current = keep_last;
}

void p_strip_comments(p_lines *unit)
{
    if (p_keepcc && !p_in_declare && !p_struct_decl)
        return;
    // A '#' line is left as it stands.
    for (p_line *l = unit->first; l != nullptr; l = l->next) {
        int i = 0;
        while (i < l->length && blank(l->text[i]))
            ++i;
        if (i < l->length) {
            if (l->text[i] == '#')
                return;
            break;
        }
    }
    strip_state &st = g_strip;
    for (p_line *l = unit->first; l != nullptr; l = l->next) {
        for (int i = 0; i < l->length; ++i) {
            zq_wchar &c = l->text[i];
            const zq_wchar next = i + 1 < l->length ? l->text[i + 1] : 0;
            if (st.in_comment) {
                if (c == '*' && next == '/') {
                    st.in_comment = false;
                    l->text[i + 1] = ' ';
                    c = ' ';
                    ++i;
                } else {
                    c = ' ';
                }
                continue;
            }
            if (st.in_quotes) {
                if (c == '\\')
                    ++i;
                else if (c == st.quote)
                    st.in_quotes = false;
                continue;
            }
            if (c == '/' && next == '*') {
                st.in_comment = true;
                c = ' ';
                l->text[i + 1] = ' ';
                ++i;
                continue;
            }
            if (c == '/' && next == '/') {
                for (int k = i; k < l->length; ++k)
                    l->text[k] = ' ';
                break;
            }
            if (c == '\'' || c == '"') {
                st.in_quotes = true;
                st.quote = c;
                continue;
            }
            if (c == '\\') {
                ++i;
                continue;
            }
            if (c == ';' && !p_in_declare && !p_struct_decl)
                break;
        }
    }
}

int p_read_unit(FILE *stream, p_lines *unit)
{
    p_line *first = unit->first;
    // Records past the first are given back before a new unit is read.
    p_lines_keep_first(unit);
    for (;;) {
        if (p_read_line(stream, first) != 0)
            return U_EOF;
        if (first->length > 0 && first->text[0] == '#') {
            int i = 1;
            while (i < first->length && blank(first->text[i]))
                ++i;
            if (i < first->length && first->text[i] >= '0' && first->text[i] <= '9') {
                if (p_in_declare)
                    continue;   // dropped: the next line takes its place
                // "# 12 ..." becomes "#line 12 ...".
                if (first->length > P_LINE_MAX - 5)
                    first->length = P_LINE_MAX - 5;
                const int digits = first->length - i;
                zq_wchar rest[P_LINE_MAX];
                std::memcpy(rest, first->text + i, static_cast<size_t>(digits) * sizeof(zq_wchar));
                static const char marker[] = "#line ";
                for (int k = 0; k < 6; ++k)
                    first->text[k] = static_cast<zq_wchar>(marker[k]);
                std::memcpy(first->text + 6, rest, static_cast<size_t>(digits) * sizeof(zq_wchar));
                first->length = static_cast<int16_t>(6 + digits);
                first->text[first->length] = 0;
            }
        }
        break;
    }
    p_scan_state st{};
    p_line_scan(first, &st);
    const int first_continued = first->lineno;
    for (p_line *l = first; l->continued;) {
        l = p_lines_append(unit);
        if (l == nullptr)
            return U_ERROR;
        if (p_read_line(stream, l) != 0) {
            p_diag_line = first_continued;
            p_error(-33017);
            return U_ERROR;
        }
        p_line_scan(l, &st);
    }
    if (classify(unit)) {
        if (!p_in_declare && !p_struct_decl)
            p_strip_comments(unit);
        if (gather(stream, unit) != 0)
            return U_ERROR;
        p_strip_comments(unit);
        p_line *at = nullptr;
        int column = 0;
        const int t = token_at(&at, &column);
        if (t == T_DASHES)
            p_sqlcomment = 1;
        else if (t != T_END || !p_src_at_end())
            p_split_unit(unit, at, column);
        p_tokens_drop_handback();
        blank_line_end_backslashes(unit);
        return U_STMT;
    }
    if (p_in_declare)
        p_strip_comments(unit);
    p_lines_select(unit);
    const bool may_split = may_hold_introducer(unit);
    for (bool look = may_split; look;) {
        p_line *at = nullptr;
        int column = 0;
        const int t = token_at(&at, &column);
        if (t == T_END && p_src_at_end())
            break;
        bool found = t == T_DOLLAR;
        if (t == T_EXEC) {
            const int n = p_gettoken();
            found = n == T_SQL || (n == T_END && p_src_at_end());
        }
        // Splitting where nothing but blanks comes before would give back the same unit.
        if (found && text_before(unit, at, column)) {
            p_split_unit(unit, at, column);
            break;
        }
    }
    p_tokens_drop_handback();
    // A lone line left as it was read was scanned from a clean state already: its string
    // ended on it, and a second scan would find the same.
    if (unit->first->next == nullptr && !p_in_declare && !may_split)
        return U_CTEXT;
    p_scan_state again{};
    bool reported = false;
    for (p_line *l = unit->first; l != nullptr; l = l->next) {
        p_line_scan(l, &again);
        if (!again.in_string)
            reported = false;
        else if (l->length > 0 && !ends_with_backslash(l) && !reported) {
            p_diag_line = l->lineno;
            p_error(-33005);
            reported = true;
        }
    }
    return U_CTEXT;
}

void p_units_reset() { g_strip = strip_state{}; }
