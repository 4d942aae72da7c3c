// The code generator's operations that the front end calls, in the form they have until
// the statement checks and the C code generation take their place: the include lines, the
// name constants (none without a name table), line directives, parameter markers, and a
// comment in place of each statement's generated block.
#include "tarnc.h"

#include <cstring>

namespace {

bool g_lines_over = false;   // past line 32767: no more directives

} // namespace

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

int p_stmt_add_markers(const void * /*sym*/)
{
    // Without the declarations' symbol table every host variable is one value.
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
