// The code generator's operations that the front end calls, in the form they have until
// the statement checks and the C code generation take their place: the include lines, the
// name constants (none without a name table), line directives, parameter markers, and a
// comment in place of each statement's generated block; the check of a statement list
// writes that comment (or a declaration group as it stands).
#include "decl_nodes.h"
#include "host_symbols.h"
#include "parse_tree.h"
#include "tarnc.h"

#include <cstring>
#include <string>

namespace {

bool g_lines_over = false;   // past line 32767: no more directives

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

void p_gen_cmdtxt(const char * /*text*/) {}

void p_gen_stmt_call()
{
    p_gen_stmt_block();
}

void p_gen_includes()
{
    p_puts("#include <sqlhdr.h>\n");
    p_puts("#include <sqliapi.h>\n");
}

void p_gen_name_consts() {}

void p_gen_line_reset() { g_lines_over = false; }

void p_gen_line()
{
    if (p_linemode == 1 || g_lines_over)
        return;
    if (p_diag_line > 32767) {
        g_lines_over = true;
        p_msg_stderr(p_msg(33201));
        return;
    }
    char text[P_CURFILE_SIZE + 32];
    int n = std::snprintf(text, sizeof text, "#line %d \"", p_diag_line);
    for (const char *c = p_curfile; *c != '\0' && n < static_cast<int>(sizeof text) - 3; ++c)
        text[n++] = *c == '\\' ? '/' : *c;
    text[n++] = '"';
    text[n++] = '\n';
    p_write(text, static_cast<size_t>(n));
}

int p_indentation = 0;

void p_indent()
{
    for (int i = 0; i < p_indentation; ++i)
        p_putc(' ');
}

const char *p_fmt_member(const char *base, int pointer, const char *member)
{
    static std::string text;
    text = std::string("(") + base + (pointer != 0 ? ")->" : ").") + member;
    return text.c_str();
}

// No type-description rows are made until the collection declarations' checks do: the
// tables are empty and write nothing.
void p_typerow_save(const char * /*name*/) {}
void p_gen_typerow_table(const char * /*name*/, int /*inline_table*/) {}
void p_gen_typerow_named(const char * /*name*/) {}
void p_typerow_free() {}
void p_typerow_free_all() {}

namespace {

// The markers of a structure's members, a structure member's own in turn; false when the
// structures nest deeper than any declaration can (a structure that holds itself).
bool member_markers(const p_sym *structure, int depth, bool *first)
{
    if (depth > P_STRUCT_MAX)
        return false;
    for (const p_sym *m = p_sym_memberlist(structure); m != nullptr; m = m->sy_next) {
        const int t = p_sym_basetype(m->sy_type, m->sy_typedef);
        if ((t == -2 || t == -4) && p_sym_ptrs(m) == 0) {
            if (!member_markers(m, depth + 1, first))
                return false;
            continue;
        }
        p_srvtext_append(*first ? " ?" : ", ?");
        *first = false;
    }
    return true;
}

} // namespace

int p_stmt_add_markers(const void *sym)
{
    // One value, unless a structure: one per member.
    const auto *e = static_cast<const p_sym *>(sym);
    const int t = e != nullptr ? p_sym_basetype(e->sy_type, e->sy_typedef) : 0;
    if ((t == -2 || t == -4) && p_sym_ptrs(e) == 0) {
        bool first = true;
        return member_markers(e, 0, &first) ? 0 : -1;
    }
    p_srvtext_append(" ?");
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
