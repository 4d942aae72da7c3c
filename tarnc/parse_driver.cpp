// The table-driven LALR(1) parse driver and the statement parser built on it.  The tables
// are bison's (grammar/tables.skel writes them); the loop (parse_loop.h) is ours, so that a
// syntax error can first retry the same state with a keyword taken as an identifier
// (p_syntax_error), and the stacks have a fixed size.  States that bison marks as reducing
// without a lookahead never read a token; recovery pops to a state that shifts the error
// token.  A grammar's source runs the loop over its own tables (p_gram::run); a record
// without one, or a copy of one, runs it here through the record.
#include "parse_loop.h"
#include "parse_tables.h"
#include "parse_tree.h"
#include "tarnc.h"

#include "vlmenv.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

p_parser *active = nullptr;

} // namespace

int p_loop_bug(const char *what, int n)
{
    std::printf("\nyacc bug: ");
    std::printf(what, n);
    return 1;
}

void p_loop_trace_shift(const p_parser *pp, int symbol)
{
    std::printf("parse shift %s\n", p_gram_symbol(pp->gram, symbol));
}

void p_loop_trace_reduce(const p_parser *pp, int rule)
{
    const p_gram *g = pp->gram;
    std::printf("parse reduce %s\n", p_gram_symbol(g, g->r1[rule]));
}

int p_loop_error_target(const p_gram *g, int state)
{
    const int base = g->pact[state];
    if (base == g->pact_ninf)
        return 0;
    const int i = base + 1;
    if (i >= 0 && i <= g->last && g->check[i] == 1 && g->table[i] > 0)
        return g->table[i];
    return 0;
}

int p_parse_loop_any(p_parser *pp)
{
    const p_gram *g = pp->gram;
    return p_parse_loop<true>(*g, g->action, pp);
}

namespace {

// TARNC_DUMP=tokens: the statement's tokens as the parser reads them.
std::string *token_dump = nullptr;

int dumping_lex()
{
    const int t = p_sqllex();
    if (t == -1 || token_dump == nullptr)
        return t;
    std::string &out = *token_dump;
    const char *name = p_tok_name(t);
    out += ' ';
    out += name != nullptr ? name : std::to_string(t);
    const char *text = nullptr;
    if (t == IDENTIFIER || t == FUNCIDENT)
        text = p_sqscb->sc_ident;
    else if (t == STRING || t == DELIMIDENT)
        text = p_sqscb->sc_strbuf;
    else if (t == EQUAL && p_declmode != 0)
        text = p_pending_init;
    if (text != nullptr) {
        out += '(';
        out += text;
        out += ')';
    }
    return t;
}

// The statement's introducer ('$' or EXEC SQL) is not part of the grammar: the token source
// of a statement parse skips it at the start.  EXEC followed by anything but SQL is handed
// over as it came, with the token after it held back.
int (*intro_source)() = nullptr;
bool intro_start = false;
int held_token = -1;
intptr_t held_value = 0;

int intro_lex()
{
    if (held_token != -1) {
        const int t = held_token;
        held_token = -1;
        p_lexval = held_value;
        return t;
    }
    if (!intro_start)
        return intro_source();
    intro_start = false;
    const int t = intro_source();
    if (t == DOLLAR)
        return intro_source();
    if (t != P_EXEC)
        return t;
    const intptr_t exec_value = p_lexval;
    const int next = intro_source();
    if (next == P_SQL)
        return intro_source();
    held_token = next;
    held_value = p_lexval;
    p_lexval = exec_value;
    return P_EXEC;
}

} // namespace

namespace {

// The TARNC_DUMP setting as read at the first ask after start-up, a fork or p_dump_reset.
// Statements ask for it several times each, and a settings lookup walks the environment.
struct dump_setting {
    bool read = false;
    bool set = false;
    std::string list;
};

dump_setting g_dump;

void forget_dump_setting() { g_dump.read = false; }

} // namespace

void p_dump_reset()
{
    // A forked child (the front end's tests) may change its environment before it runs.
    static const bool hooked = pthread_atfork(nullptr, nullptr, forget_dump_setting) == 0;
    (void)hooked;
    forget_dump_setting();
}

int p_dump_on(const char *kind)
{
    if (!g_dump.read) {
        p_dump_reset();
        const char *const list = vlm_getenv("TARNC_DUMP");
        g_dump.set = list != nullptr;
        g_dump.list = list != nullptr ? list : "";
        g_dump.read = true;
    }
    if (!g_dump.set)
        return 0;
    const size_t n = std::strlen(kind);
    for (const char *p = g_dump.list.c_str(); *p != '\0';) {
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

int p_parse_run(const p_gram *gram, p_parser *parser, int (*lex)())
{
    parser->gram = gram;
    parser->token = -1;
    parser->countdown = 0;
    parser->top = -1;
    parser->value = 0;
    std::memset(parser->values, 0, sizeof parser->values);
    parser->lex = lex != nullptr ? lex : p_sqllex;
    p_parser *outer = active;
    active = parser;
    const int rc = gram->run != nullptr ? gram->run(parser) : p_parse_loop_any(parser);
    active = outer;
    return rc;
}

p_parser *p_parser_active()
{
    return active;
}

const char *p_gram_symbol(const p_gram *gram, int symbol)
{
    return symbol >= 0 && symbol < gram->nsymbols ? gram->tname[symbol] : "?";
}

int p_syntax_error(const char *message)
{
    p_parser *pp = active;
    if (std::strcmp(message, "Parser stack overflow") == 0 ||
        std::strcmp(message, "Parser Stack Overflow") == 0) {
        p_sem_error(p_pos_new(nullptr), 53, nullptr, nullptr);
        return 0;
    }
    if (pp == nullptr)
        return 0;
    const int t = pp->token;
    const bool name = t == IDENTIFIER || t == DELIMIDENT || t == 0 || t == P_END_OF_COMMENT;
    const bool skipped_into = t == P_INTO && p_ls.ls_intoskip != 0 && p_ls.ls_hostobj == 0;
    if (t > 0 && !name && !skipped_into) {
        int16_t flags = 0;
        char *text = p_kw_text(t, &flags);
        if (text != nullptr) {
            p_lexval = reinterpret_cast<intptr_t>(text);
            if ((flags & 1) != 0 && p_ansi_warn != 0 && p_ls.ls_hostobj == 0)
                p_flags |= P_SF_NONANSI;
            pp->token = IDENTIFIER;
            --pp->countdown;
        }
    }
    if (pp->token == -1)
        p_sem_error(p_pos_new(nullptr), 53, nullptr, nullptr);
    return 0;
}

int p_sqlparse()
{
    p_parser parser;
    parser.trace = !p_in_predefs && p_dump_on("parse") != 0;
    const bool dump = !p_in_predefs && p_dump_on("tokens") != 0;
    std::string tokens;
    const int line = p_diag_line;
    std::string *outer_dump = token_dump;
    token_dump = dump ? &tokens : nullptr;
    // A declarator's '=' starts an initializer, captured as text.
    p_pending_init = nullptr;
    if (p_declmode != 0)
        p_ls.ls_initmode = 1;
    int (*const outer_source)() = intro_source;
    const bool outer_start = intro_start;
    const int outer_held = held_token;
    const intptr_t outer_value = held_value;
    intro_source = dump ? dumping_lex : p_sqllex;
    intro_start = true;
    held_token = -1;
    const int rc = p_parse_run(&p_sql_gram, &parser, intro_lex);
    intro_source = outer_source;
    intro_start = outer_start;
    held_token = outer_held;
    held_value = outer_value;
    token_dump = outer_dump;
    // An abandoned statement leaves the lexer where it stopped, and its list's plain-text
    // mark goes with it.
    if (rc != 0) {
        p_ls = p_lexstate{};
        p_plain_stmt = 0;
    }
    if (dump)
        std::printf("tokens %d:%s\n", line, tokens.c_str());
    if (!p_in_predefs && p_dump_on("srvtext") != 0)
        std::printf("srvtext %d: %s\n", line, p_stmt_text() != nullptr ? p_stmt_text() : "");
    return rc;
}
