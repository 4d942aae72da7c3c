// The statement checks' place until they are built: the check of a statement list writes a
// comment holding the statement's server text in place of its generated block (or a
// declaration group as it stands).  The code generator itself is in codegen/.
#include "decl_nodes.h"
#include "parse_tree.h"
#include "tarnc.h"

#include <cstring>
#include <string>

namespace {

// The lines of the declaration group, without the C preprocessor lines, which went to the
// output already: the declaration checker's place.
void write_declarations()
{
    if (p_stmt_lines == nullptr)
        return;
    bool directive = false;
    for (const p_line *l = p_stmt_lines->first; l != nullptr; l = l->next) {
        int i = 0;
        while (i < l->length && (l->text[i] == ' ' || l->text[i] == '\t'))
            ++i;
        if (!directive)
            directive = i < l->length && l->text[i] == '#';
        if (!directive) {
            p_put_wtext(l->text, l->length);
            p_putc('\n');
        }
        if (l->continued == 0)
            directive = false;
        if (l == p_stmt_lines->last)
            break;
    }
}

} // namespace

int p_check_stmts(p_stmt *list, p_chkctx * /*ctx*/)
{
    if (p_inliteral != 0)
        return 0;
    if (list != nullptr && list->kind == 134) {
        // A declare section's declarations, braces and markers.
        for (p_stmt *s = list; s != nullptr; s = s->next)
            if (s->kind == 134 &&
                p_chk_declare_section(static_cast<p_decl *>(s->body), nullptr) != 0)
                return -1;
        return 0;
    }
    if (p_declmode != 0)
        write_declarations();
    else
        p_gen_stmt_block();
    return 0;
}

void p_gen_stmt_block()
{
    if (p_in_predefs)
        return;
    p_puts("/* statement:");
    const char *text = p_stmt_text();
    // The server text inside a comment: its own comment marks and line ends cannot end it.
    for (const char *c = text != nullptr ? text : ""; *c != '\0'; ++c) {
        if ((c[0] == '*' && c[1] == '/') || (c[0] == '/' && c[1] == '*')) {
            p_puts("**");
            ++c;
        } else {
            p_putc(*c == '\n' || *c == '\r' ? ' ' : *c);
        }
    }
    p_puts(" */\n");
}

// No type-description rows are made until the collection declarations' checks are: the
// tables are empty and write nothing.
void p_typerow_save(const char * /*name*/) {}
void p_gen_typerow_table(const char * /*name*/, int /*inline_table*/) {}
void p_gen_typerow_named(const char * /*name*/) {}
void p_typerow_free() {}
void p_typerow_free_all() {}
