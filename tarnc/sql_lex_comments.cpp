// Comments and optimizer directives of the SQL lexer: line comments kept in the server
// text, block and brace comments skipped, comment texts recorded in trigger mode, and the
// delivery of a directive comment's words as tokens.
#include "sql_lex_int.h"

#include "oslib/crt_vector.h"

#include <cstring>

using namespace sqllex;

namespace {

p_list *g_dirtexts = nullptr;

// Within [start, end] (end the last character): newlines removed and every blank after a
// blank, the rest moved left and the freed bytes blanked; the span is recorded.
void record_span(char *start, char *end)
{
    if (start == nullptr || end < start)
        return;
    char *to = start;
    for (char *from = start; from <= end; ++from) {
        if (*from == '\n')
            continue;
        if (*from == ' ' && to > start && to[-1] == ' ')
            continue;
        *to++ = *from;
    }
    char *const new_end = to - 1;
    for (; to <= end; ++to)
        *to = ' ';
    auto *span = static_cast<p_textspan *>(crtv_malloc(sizeof(p_textspan)));
    if (span == nullptr) {
        p_error(-33043);
        return;
    }
    span->start = start;
    span->end = new_end;
    p_list *list = p_dirtext_list();
    if (list == nullptr || p_list_append(span, sizeof *span, list) != 1) {
        crtv_free(span);
        p_error(-33043);
    }
}

void release_span(void *item) { crtv_free(item); }

// The directive state after a directive comment: all but the pushed-back and read-ahead
// slots cleared.
void dir_close()
{
    p_dirstate *d = dir();
    d->ds_flags = 0;
    d->ds_kind = 0;
    d->ds_end = nullptr;
    d->ds_textstart = nullptr;
}

} // namespace

p_list *p_dirtext_list()
{
    if (g_dirtexts == nullptr)
        g_dirtexts = p_list_new(0);
    return g_dirtexts;
}

void p_dirtext_clear()
{
    if (g_dirtexts != nullptr)
        p_list_clear(&release_span, g_dirtexts);
}

void p_dir_arm()
{
    p_dirstate *d = dir();
    d->ds_pushback = -1;
    d->ds_lookahead = -1;
    d->ds_lookval = nullptr;
    d->ds_kind = 0;
    d->ds_end = nullptr;
    d->ds_textstart = nullptr;
    d->ds_flags = P_DS_ALLOWED;
}

void p_dir_disarm() { dir()->ds_flags = 0; }

void p_dir_argsdone() { dir()->ds_flags &= ~P_DS_ARGS; }

namespace sqllex {

int line_comment()
{
    sqscb *s = sc();
    p_dir_disarm();
    if (p_ls.ls_hostobj != 0 && p_ls.ls_insubscript != 0) {
        while (s->sc_ch != '\n' && s->sc_ch != 0)
            p_lex_advance();
        return 0;
    }
    strbuf_reset();
    strbuf_put("--");
    for (;;) {
        const int32_t c = s->sc_ch;
        if (c == '\n' || c == 0)
            break;
        if (c == '\\' && p_inliteral != 0 && peek_next() == 'n') {
            p_lex_advance();
            p_lex_advance();
            break;
        }
        if (c == '"')
            strbuf_put("\\");
        if (c != bad_char)
            strbuf_put_current();
        p_lex_advance();
    }
    strbuf_put("\\n");
    p_stmt_text_add(STRING);
    return 0;
}

// A comment skipped to its end ("*/" or "}"), its text recorded in trigger mode; 0, or
// LEXERROR (code) at the end of the text.
int skipped_comment(bool block, int code)
{
    sqscb *s = sc();
    p_dir_disarm();
    char *start = const_cast<char *>(s->sc_chstart);
    for (;;) {
        if (s->sc_ch == 0)
            return fail(code);
        const bool end = block ? s->sc_ch == '*' && peek_next() == '/' : s->sc_ch == '}';
        if (end) {
            if (block)
                p_lex_advance();
            char *last = const_cast<char *>(s->sc_chstart);
            p_lex_advance();
            if (p_intrigger != 0)
                record_span(start, last - 1);
            return 0;
        }
        p_lex_advance();
    }
}

int block_comment() { return skipped_comment(true, -943); }

int brace_comment()
{
    p_stmtflags |= P_EXT_NONANSI;
    return skipped_comment(false, -283);
}

int dir_begin(int16_t kind)
{
    p_dirstate *d = dir();
    d->ds_flags &= ~P_DS_ALLOWED;
    d->ds_flags |= P_DS_OPEN;
    d->ds_kind = kind;
    d->ds_end = nullptr;
    if (p_intrigger != 0)
        d->ds_textstart = sc()->sc_chstart;
    echo(kind == P_DIR_LINE ? " --" : kind == P_DIR_BRACE ? " {" : " /*");
    return P_DIRECTIVES_BEGIN;
}

int dir_next()
{
    p_dirstate *d = dir();
    for (;;) {
        d->ds_flags &= ~P_DS_OPEN;
        const int token = p_sqllex();
        d->ds_flags |= P_DS_OPEN;
        if (token == P_END_OF_COMMENT && p_inliteral != 0) {
            dir_close();
            return token;
        }
        if (token < 0) {
            dir_close();
            d->ds_pushback = token;
            return P_END_OF_COMMENT;
        }
        if (d->ds_end != nullptr) {
            int result = P_END_OF_COMMENT;
            if (d->ds_kind == P_DIR_LINE) {
                if (sc()->sc_tokstart > d->ds_end) {
                    d->ds_pushback = token;
                } else {
                    if ((d->ds_flags & P_DS_ARGS) != 0 || p_is_dirkw(token) != 0) {
                        result = token;
                        d->ds_pushback = P_END_OF_COMMENT;
                    }
                    echo(" \\n");
                }
            } else if (d->ds_kind == P_DIR_BLOCK) {
                echo(" */");
            }
            if (p_intrigger != 0 && d->ds_textstart != nullptr)
                record_span(const_cast<char *>(d->ds_textstart),
                            const_cast<char *>(d->ds_end) - 2);
            dir_close();
            return result;
        }
        if ((d->ds_flags & P_DS_ARGS) != 0)
            return token == LEXERROR ? P_DIR_CMT_TEXT : token;
        if (p_is_dirkw(token) != 0) {
            d->ds_flags |= P_DS_ARGS;
            return token;
        }
    }
}

} // namespace sqllex
