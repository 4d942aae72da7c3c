// The statement parser's place until the grammar takes it: the statement's tokens are read
// to the end, which builds its server text, and the statement is accepted.  The few grammar
// actions pass two depends on are taken here: the declare-section marks, and the frame of a
// host-variable reference (a ':' or '$' before a name, unless it follows a name, as in
// db:tab).  Declarations of a declare section are written to the output as they stand.
//
// TARNC_DUMP, a comma list of dump kinds, writes what a statement gave on standard output,
// one line each: "tokens <line>:" and the token names (an identifier's or string's text in
// parentheses, and a declarator's initializer after its EQUAL), and "srvtext <line>: <server text>".
#include "sql_lex_int.h"

#include "vlmenv.h"

#include <cstring>
#include <string>

using namespace sqllex;

int p_dump_on(const char *kind)
{
    // Read once: the environment does not change during a run.
    static const char *const list = vlm_getenv("TARNC_DUMP");
    if (list == nullptr)
        return 0;
    const size_t n = std::strlen(kind);
    for (const char *p = list; *p != '\0';) {
        const char *end = std::strchr(p, ',');
        const size_t len = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
        if (len == n && std::strncmp(p, kind, n) == 0)
            return 1;
        if (end == nullptr)
            break;
        p = end + 1;
    }
    return 0;
}

namespace {

bool is_name(int t) { return t == IDENTIFIER || t == DELIMIDENT || t == FUNCIDENT; }

void dump_token(std::string &out, int t)
{
    const char *name = p_tok_name(t);
    out += ' ';
    if (name != nullptr) {
        out += name;
    } else {
        out += std::to_string(t);
    }
    const char *text = nullptr;
    if (t == IDENTIFIER || t == FUNCIDENT)
        text = sc()->sc_ident;
    else if (t == STRING || t == DELIMIDENT)
        text = sc()->sc_strbuf;
    else if (t == EQUAL && p_declmode != 0)
        text = p_pending_init;
    if (text != nullptr) {
        out += '(';
        out.append(text);
        out += ')';
    }
}

// The lines of the declaration group, without the C preprocessor lines, which went to the
// output already.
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

int p_sqlparse()
{
    const bool dump = !p_in_predefs && p_dump_on("tokens") != 0;
    std::string tokens;
    const int line = p_diag_line;
    // Every token takes at least one byte of the text, except the few the lexer hands back.
    const size_t bound = 4 * std::strlen(sc()->sc_text) + 64;
    int rc = 0;
    int prev = 0;
    int first[3] = {0, 0, 0};
    int words = 0;
    bool framing = false;
    // A declarator's '=' starts an initializer, captured as text.
    p_pending_init = nullptr;
    if (p_declmode != 0)
        p_ls.ls_initmode = 1;
    for (size_t count = 0; count < bound; ++count) {
        const int t = p_sqllex();
        if (t == -1)
            break;
        if (t == LEXERROR)
            rc = -1;
        if (dump)
            dump_token(tokens, t);
        if (framing) {
            // The name of the reference has been read: the reference ends.
            framing = false;
            p_ls.ls_hostobj = p_ls.ls_hostobj2 = 0;
            p_ls.ls_colon = 0;
        }
        if ((t == COLON || t == DOLLAR) && words > 0 && !is_name(prev)) {
            framing = true;
            p_ls.ls_hostobj = p_ls.ls_hostobj2 = 1;
        }
        // The statement's first three words, after its introducer.
        const bool intro = words == 0 && (t == DOLLAR || t == P_EXEC || (t == P_SQL && prev == P_EXEC));
        if (!intro && words < 3)
            first[words++] = t;
        else if (!intro)
            ++words;
        prev = t;
    }
    p_stmt_text_finish();
    p_ls = p_lexstate{};
    if (first[1] == P_DECLARE && first[2] == P_SECTION) {
        if (first[0] == P_BEGIN) {
            p_in_declare = 1;
        } else if (first[0] == P_END) {
            p_in_declare = 0;
            p_decl_pending = 1;
        }
    }
    if (dump)
        std::printf("tokens %d:%s\n", line, tokens.c_str());
    if (!p_in_predefs && p_dump_on("srvtext") != 0)
        std::printf("srvtext %d: %s\n", line, p_stmt_text() != nullptr ? p_stmt_text() : "");
    if (p_declmode != 0)
        write_declarations();
    else
        p_gen_stmt_block();
    return rc;
}
