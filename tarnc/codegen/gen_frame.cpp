// The frame of the generated file: include lines, name constants, line directives,
// indentation, the block of one statement with its WHENEVER tests, the statement-text array
// and the status macros.
#include "codegen/codegen.h"
#include "codegen/colltabs.h"
#include "host_symbols.h"
#include "tarnc.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Writes the fixed parts of the generated C text and keeps the state they share: the indentation,
// whether a statement block or its text array is open, the WHENEVER actions and the thread
// context. A statement opens its block with p_block_open, or through p_gen_cmdtxt, which opens it
// when needed; p_gen_cmdtxt_close ends the text array, and p_block_close writes the WHENEVER tests
// and the closing brace. Opening steps raise the indentation and closing steps lower it by the
// same amount, so they must stay paired. p_gen_reset returns this state to its starting values.
p_whenever_rec p_whenever[3];
int p_gen_indent_n = 0;
int p_gen_block_open = 0;
int p_gen_text_open = 0;
int p_gen_thread_mode = 0;
std::string p_gen_ctxname;
int32_t p_stmt_type = -1;
int p_coll_stmt = 0;
std::string p_insert_at;

namespace {

bool g_lines_over = false;   // a line above 32767 was met: message 33201 was printed
std::vector<char> g_line;    // the shared line buffer

constexpr int P_LINE_LIMIT = 32767;
constexpr size_t P_TEXT_PIECE = 512;

// The last ';' of a statement text in C string form that is not inside one of its string
// literals (single-quoted, or double-quoted with escaped quotes); npos when none.
size_t last_semicolon(const std::string &t)
{
    size_t last = std::string::npos;
    bool single = false, dbl = false;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        // An escaped double quote opens or closes a double-quoted literal, except inside single
        // quotes. The extra step of i passes over the escaped character, so an escaped backslash
        // or single quote changes no state.
        if (c == '\\') {
            if (i + 1 < t.size() && t[i + 1] == '"' && !single)
                dbl = !dbl;
            ++i;
        } else if (c == '\'' && !dbl) {
            single = !single;
        } else if (c == ';' && !single && !dbl) {
            last = i;
        }
    }
    return last;
}

} // namespace

void p_gen_printf(const char *fmt, ...)
{
    if (g_line.size() < 256)
        g_line.resize(256);
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    // vsnprintf uses up its argument list, so a second pass needs this copy. The returned length
    // leaves out the ending null: 256 in a buffer of 256 means the line was cut, and the buffer
    // grows to 257.
    va_copy(again, ap);
    int n = std::vsnprintf(g_line.data(), g_line.size(), fmt, ap);
    va_end(ap);
    if (n >= 0 && static_cast<size_t>(n) >= g_line.size()) {
        g_line.resize(static_cast<size_t>(n) + 1);
        n = std::vsnprintf(g_line.data(), g_line.size(), fmt, again);
    }
    va_end(again);
    if (n > 0)
        p_write(g_line.data(), static_cast<size_t>(n));
}

const char *p_gen_tcb()
{
    // A context name alone is not enough; p_gen_tcb_macros must also have turned thread mode on.
    return p_gen_thread_mode != 0 && !p_gen_ctxname.empty() ? "_tcb" : "";
}

const char *p_gen_ctxarg()
{
    static std::string arg;
    if (p_gen_thread_mode == 0 || p_gen_ctxname.empty())
        return "";
    // The result points into a static string that the next call may change, so it must be used
    // before then.
    arg = ", " + p_gen_ctxname;
    return arg.c_str();
}

void p_whenever_set(int cond, int32_t action, const char *label)
{
    if (cond < 0 || cond > 2)
        return;
    p_whenever[cond].action = action;
    // Only GOTO and CALL need a label. For other actions it is cleared, so that the label of an
    // earlier WHENEVER does not stay in the record.
    if ((action == P_ACT_GOTO || action == P_ACT_CALL) && label != nullptr)
        p_whenever[cond].label = label;
    else
        p_whenever[cond].label.clear();
}

void p_gen_set_context(const char *name) { p_gen_ctxname = name != nullptr ? name : ""; }

void p_gen_reset()
{
    for (p_whenever_rec &w : p_whenever)
        w = {};
    p_gen_indent_n = 0;
    p_gen_block_open = 0;
    p_gen_text_open = 0;
    p_gen_thread_mode = 0;
    p_gen_ctxname.clear();
    p_stmt_type = -1;
    p_coll_stmt = 0;
    p_insert_at.clear();
    p_set_current_of(nullptr, nullptr);
    p_lit_free();
    p_nmlist_free();
    p_typerow_free();
    p_typerow_free_all();
    g_lines_over = false;
}

// ---- Head of the file ----------------------------------------------------------------------

void p_gen_includes()
{
    p_puts("#include <sqlhdr.h>\n");
    p_puts("#include <sqliapi.h>\n");
}

void p_gen_name_consts()
{
    for (const p_cname *e = p_cnames; e != nullptr; e = e->cn_next)
        p_gen_printf("static const char *_Cn%ld = %s;\n", static_cast<long>(e->cn_number),
                     e->cn_ctext != nullptr ? e->cn_ctext : "\"\"");
}

// ---- Line directives and indentation -------------------------------------------------------

void p_gen_line_reset() { g_lines_over = false; }

void p_gen_line()
{
    if (p_linemode == 1)
        return;
    // 32767 is the highest line number C90 allows in a line directive. Beyond it no directive is
    // written, and the flag keeps the message to one until it is reset.
    if (p_diag_line > P_LINE_LIMIT) {
        if (!g_lines_over)
            p_msg_stderr(p_msg(33201));
        g_lines_over = true;
        return;
    }
    // Backslashes become slashes; a double quote in the name is escaped so that the
    // directive stays one string.
    std::string text = "#line " + std::to_string(p_diag_line) + " \"";
    for (const char *c = p_curfile; *c != '\0'; ++c) {
        if (*c == '\\')
            text += '/';
        else if (*c == '"')
            text += "\\\"";
        else
            text += *c;
    }
    text += "\"\n";
    p_write(text.data(), text.size());
}

void p_indent()
{
    static const char blanks[] = "                                ";
    int n = p_gen_indent_n;
    // Blanks go out at most 32 at a time: an indentation of 70 is written as 32, 32 and 6.
    while (n > 0) {
        const int k = n < 32 ? n : 32;
        p_write(blanks, static_cast<size_t>(k));
        n -= k;
    }
}

const char *p_fmt_member(const char *base, int pointer, const char *member)
{
    static std::string text;
    // The right side is built in full before it is assigned, so base may be the result of an
    // earlier call. Base p with a pointer and member x gives (p)->x.
    text = std::string("(") + base + (pointer != 0 ? ")->" : ").") + member;
    return text.c_str();
}

// ---- The block of a statement --------------------------------------------------------------

void p_block_open()
{
    // A block already open is kept, so a second request adds neither a brace nor indentation.
    if (p_gen_block_open != 0)
        return;
    p_gen_indent_n += 2;
    p_sync_lineno();
    p_indent();
    p_puts("{\n");
    p_gen_block_open = 1;
    p_gen_line();
}

namespace {

void whenever_action(const p_whenever_rec &w)
{
    p_gen_line();
    // The action belongs to the if line that p_block_close has just written, hence one level
    // deeper; GOTO and CALL give one statement, STOP a braced pair.
    p_gen_indent_n += 2;
    switch (w.action) {
    case P_ACT_STOP:
        p_indent();
        p_puts("{\n");
        p_indent();
        p_gen_printf("sqli_stop_whenever%s(%s);\n", p_gen_tcb(),
                     p_gen_tcb()[0] != '\0' ? p_gen_ctxname.c_str() : "");
        // A program stopped on its condition does not end as a success.
        p_indent();
        p_puts("exit(1);\n");
        p_gen_line();
        p_indent();
        p_puts("}\n");
        break;
    case P_ACT_GOTO:
        p_indent();
        p_gen_printf("goto %s;\n", w.label.c_str());
        break;
    case P_ACT_CALL:
        p_indent();
        p_gen_printf("%s();\n", w.label.c_str());
        break;
    default:
        break;
    }
    p_gen_indent_n -= 2;
}

} // namespace

void p_block_close()
{
    static const struct {
        int cond;
        const char *test;
    } tests[] = {
        {P_WHEN_SQLERROR, "if (SQLCODE < 0)\n"},
        {P_WHEN_SQLWARNING, "if (sqlca.sqlwarn.sqlwarn0 == 'W')\n"},
        {P_WHEN_NOTFOUND, "if (SQLCODE == SQLNOTFOUND)\n"},
    };
    // The tests stand inside the block, after the statement's own code, in the order error,
    // warning, not found. CONTINUE produces no test at all.
    for (const auto &t : tests) {
        const p_whenever_rec &w = p_whenever[t.cond];
        if (w.action == P_ACT_CONTINUE)
            continue;
        p_gen_line();
        p_indent();
        p_puts(t.test);
        whenever_action(w);
    }
    p_gen_line();
    p_indent();
    p_puts("}\n");
    p_gen_block_open = 0;
    p_gen_indent_n -= 2;
}

// ---- Statement-text array ------------------------------------------------------------------

void p_gen_cmdtxt(const char *text)
{
    if (p_in_predefs != 0) {
        p_sync_lineno();
        return;
    }
    if (p_gen_text_open == 0) {
        // The first call opens the block, the array and a string literal that is left open. Later
        // calls add to that same literal until p_gen_cmdtxt_close ends it.
        p_gen_text_open = 1;
        p_block_open();
        p_indent();
        p_puts("static const char *sqlcmdtxt[] =");
        p_newline();
        p_gen_indent_n += 2;
        p_indent();
        p_puts("{");
        p_newline();
        p_indent();
        p_putc('"');
    }
    if (text == nullptr)
        text = "";
    std::string work;
    size_t semi = std::string::npos;
    // Text that begins with a quote is escaped here first, and its last semicolon counts wherever
    // it stands. Other text is taken as already in C string form, so semicolons inside its
    // literals are passed over.
    if (text[0] == '\'' || text[0] == '"') {
        std::vector<char> buf(P_CSTR_MAX + 1);
        work = p_cstr_escape(text, buf.data());
        semi = work.rfind(';');
    } else {
        work = text;
        semi = last_semicolon(work);
    }
    if (semi != std::string::npos)
        work.erase(semi);
    size_t at = 0;
    // The count includes one for the ending null, so 511 characters fit in one piece and 512 enter
    // the loop.
    size_t n = work.size() + 1;
    while (n > P_TEXT_PIECE) {
        p_write(work.data() + at, P_TEXT_PIECE);
        at += P_TEXT_PIECE;
        n -= P_TEXT_PIECE;
        size_t from = at;
        // A piece runs on to the next blank, so neither a word nor an escape is split. With 600
        // characters and the next blank at 520, the first piece holds 520 characters and the
        // second starts with the blank and holds 80.
        while (n > 0 && at < work.size() && work[at] != ' ') {
            ++at;
            --n;
        }
        p_write(work.data() + from, at - from);
        if (at < work.size() && work[at] == ' ') {
            p_puts("\",");
            p_newline();
            p_indent();
            p_putc('"');
        }
    }
    if (n > 1)
        p_write(work.data() + at, n - 1);
    p_sync_lineno();
}

void p_gen_cmdtxt_close()
{
    if (p_gen_text_open == 0)
        return;
    // Ends the literal p_gen_cmdtxt left open, and the 0 entry marks the end of the array. The
    // block itself stays open for p_block_close.
    p_puts("\",\n");
    p_indent();
    p_puts("0\n");
    p_indent();
    p_puts("};\n");
    p_gen_line();
    p_gen_indent_n -= 2;
    p_gen_text_open = 0;
}

// ---- Status macros -------------------------------------------------------------------------

void p_gen_tcb_macros()
{
    if (p_gen_ctxname.empty())
        return;
    // From here on p_gen_tcb and p_gen_ctxarg add the context to the calls, in step with the
    // macros below.
    p_gen_thread_mode = 1;
    p_puts("#undef SQLCODE\n");
    p_puts("#define SQLCODE (*(vlm_sqlcode_tcb(__cntxtnm)))\n");
    p_puts("#undef SQLSTATE\n");
    p_puts("#define SQLSTATE (*(vlm_sqlstate_tcb(__cntxtnm)))\n");
    p_puts("#undef sqlca\n");
    p_puts("#define sqlca (*(vlm_sqlca_tcb(__cntxtnm)))\n");
    // The macros above already use __cntxtnm. That works because a macro body is expanded where it
    // is used, not where it is defined.
    p_puts("#undef __cntxtnm\n");
    p_gen_printf("#define __cntxtnm %s\n", p_gen_ctxname.c_str());
}

void p_gen_plain_macros()
{
    if (p_gen_ctxname.empty())
        return;
    // Thread mode goes off but the context name is kept, so p_gen_tcb_macros can switch back
    // without setting it again.
    p_gen_thread_mode = 0;
    p_puts("#undef SQLCODE\n");
    p_puts("#define SQLCODE (*(vlm_sqlcode()))\n");
    p_puts("#undef SQLSTATE\n");
    p_puts("#define SQLSTATE ((char *)(vlm_sqlstate()))\n");
    p_puts("#undef sqlca\n");
    p_puts("#define sqlca (*(vlm_sqlca()))\n");
    p_puts("#undef __cntxtnm\n");
    p_puts("#define __cntxtnm (void *)NULL\n");
}
