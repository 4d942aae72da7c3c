// The character source of the tokenizers: the characters of a line list, a line feed at the
// end of every line, and a stack of pushed-back characters.
#include "tarnc.h"

#include "char_source.h"

namespace {

constexpr int stack_size = 128;

struct pushed {
    int c;
    bool first;   // the first character of its line
};

p_lines *g_list = nullptr;
p_line *g_line = nullptr;
uint16_t g_column = 0;
int g_cur = 0;
bool g_cur_first = false;
pushed g_stack[stack_size];
int g_depth = 0;

} // namespace

int p_nextc()
{
    if (g_depth > 0) {
        const pushed &p = g_stack[--g_depth];
        g_cur = p.c;
        g_cur_first = p.first;
        return g_cur;
    }
    g_cur_first = false;
    if (g_line == nullptr)
        return g_cur = 0;
    if (g_column < g_line->length) {
        g_cur_first = g_column == 0;
        return g_cur = static_cast<int>(g_line->text[g_column++]);
    }
    if (g_column == g_line->length) {
        g_cur_first = g_line->length == 0;   // an empty line's only character
        ++g_column;
        return g_cur = '\n';
    }
    // At the end the source stays on its last line, so that lines appended later are read.
    if (g_line->next == nullptr)
        return g_cur = 0;
    g_line = g_line->next;
    p_diag_line = g_line->lineno;
    g_column = 1;
    g_cur_first = true;
    return g_cur = g_line->length > 0 ? static_cast<int>(g_line->text[0]) : '\n';
}

void p_unputc() { p_src_push(g_cur, g_cur_first); }

void p_pushback_reset() { g_depth = 0; }

void p_lines_select(p_lines *list)
{
    g_list = list;
    g_line = list != nullptr ? list->first : nullptr;
    g_column = 0;
    g_cur = 0;
    g_depth = 0;
    p_stmt_lines = list;
    if (g_line != nullptr)
        p_diag_line = g_line->lineno;
}

void p_lines_rewind() { p_lines_select(g_list); }

bool p_src_push(int c, bool first)
{
    if (g_depth >= stack_size) {
        p_error(-33010);
        return false;
    }
    g_stack[g_depth++] = {c, first};
    return true;
}

bool p_src_first() { return g_cur_first; }

bool p_src_line_continued()
{
    // The line feed just read ended the current line.
    return g_line != nullptr && g_line->continued != 0;
}

src_mark p_src_mark()
{
    src_mark m;
    m.line = g_line;
    m.column = g_column;
    m.cur = g_cur;
    m.cur_first = g_cur_first;
    m.depth = g_depth;
    m.diag_line = p_diag_line;
    for (int i = 0; i < g_depth; ++i) {
        m.stack[i] = g_stack[i].c;
        m.stack_first[i] = g_stack[i].first;
    }
    return m;
}

void p_src_restore(const src_mark &m)
{
    g_line = m.line;
    g_column = m.column;
    g_cur = m.cur;
    g_cur_first = m.cur_first;
    g_depth = m.depth;
    p_diag_line = m.diag_line;
    for (int i = 0; i < g_depth; ++i)
        g_stack[i] = {m.stack[i], m.stack_first[i]};
}

bool p_src_at_end()
{
    return g_depth == 0 &&
           (g_line == nullptr || (g_line->next == nullptr && g_column > g_line->length));
}

p_line *p_src_line() { return g_line; }

int p_src_column() { return g_column; }
