// The statement text around the SQL lexer: installing a statement's text as its input, the
// server text buffer, the builder's rules for the tokens the lexer hands over, and the
// capture of a declarator's initializer text.
//
// The builder keeps to the rules every token has in common (a word written after a blank,
// strings as the lexer stored them, a ':' that introduces no host variable written before
// what follows it) until the embedded-language clauses are cut out of the server text.
#include "sql_lex_int.h"

#include <cstring>

using namespace sqllex;

namespace {

char *g_srvtext = nullptr;
int g_srvsize = 0;
int g_srvlen = 0;
bool g_srv_reported = false;
bool g_finished = false;

// The server text holds n more bytes and a terminator; false when it cannot grow.
bool srv_room(int n)
{
    if (g_srvtext != nullptr && g_srvlen + n + 1 <= g_srvsize)
        return true;
    int size = g_srvsize > 0 ? g_srvsize : 512;
    while (g_srvlen + n + 1 > size) {
        if (size > (1 << 29))
            return false;
        size *= 2;
    }
    void *grown = global_realloc(g_srvtext, size);
    if (grown == nullptr)
        return false;
    g_srvtext = static_cast<char *>(grown);
    g_srvsize = size;
    return true;
}

// A ':' waiting outside a host-variable reference turned out to introduce none.
void pending_colon(const char *text)
{
    if (p_ls.ls_colon == 0)
        return;
    p_ls.ls_colon = 0;
    p_srvtext_append(text);
}

} // namespace

char *p_stmt_text() { return g_srvtext; }

void p_srvtext_forget()
{
    g_srvtext = nullptr;
    g_srvsize = g_srvlen = 0;
}

int p_srvtext_alloc()
{
    const int len = sc() != nullptr && sc()->sc_text != nullptr
                        ? static_cast<int>(std::strlen(sc()->sc_text))
                        : 0;
    const int size = len >= 512 ? 2 * len : len + 512;
    void *block = global_realloc(g_srvtext, size);
    if (block == nullptr)
        return -1;
    g_srvtext = static_cast<char *>(block);
    g_srvsize = size;
    g_srvlen = 0;
    g_srv_reported = false;
    g_finished = false;
    std::memset(g_srvtext, 0, static_cast<size_t>(size));
    return 0;
}

void p_srvtext_append(const char *text)
{
    const auto n = static_cast<int>(std::strlen(text));
    if (!srv_room(n)) {
        if (!g_srv_reported)
            p_error(-33043);
        g_srv_reported = true;
        return;
    }
    std::memcpy(g_srvtext + g_srvlen, text, static_cast<size_t>(n) + 1);
    g_srvlen += n;
}

int p_getstatement(const char *text)
{
    sqscb *s = sc();
    const size_t len = std::strlen(text);
    void *block = global_realloc(s->sc_text, static_cast<int>(len + 1));
    if (block == nullptr)
        return -1;
    s->sc_text = static_cast<char *>(block);
    std::memcpy(s->sc_text, text, len + 1);
    s->sc_cur = s->sc_chstart = s->sc_tokstart = s->sc_text;
    s->sc_lines = 1;
    s->sc_ch = ' ';
    s->sc_ident[0] = '\0';
    tokfirst = s->sc_text;
    return p_lex_advance() == 0 ? 0 : -1;
}

void p_stmt_text_add(int token)
{
    switch (token) {
    case COLON:
    case DOLLAR:
        p_ls.ls_colon = 1;
        return;
    default:
        break;
    }
    // Nothing of a host variable's subscript reaches the server text.
    if (p_ls.ls_hostobj != 0 && p_ls.ls_insubscript != 0)
        return;
    switch (token) {
    case STRING:
    case DELIMIDENT:
        pending_colon(":");
        p_srvtext_append(" ");
        p_srvtext_append(sc()->sc_strbuf);
        return;
    case IDENTIFIER:
    case FUNCIDENT:
        pending_colon(" :");
        p_srvtext_append(" ");
        p_srvtext_append(sc()->sc_ident);
        return;
    case P_SET_CURLY:
        p_srvtext_append(" set { ");
        return;
    case P_LIST_CURLY:
        p_srvtext_append(" list { ");
        return;
    case P_MULTISET_CURLY:
        p_srvtext_append(" multiset { ");
        return;
    default:
        break;
    }
    pending_colon(" :");
    p_srvtext_append(" ");
    int16_t flags = 0;
    if (p_kw_token(sc()->sc_ident, &flags) == token)
        p_srvtext_append(sc()->sc_ident);
}

void p_stmt_text_finish()
{
    if (g_finished)
        return;
    g_finished = true;
    pending_colon(" :");
    if (g_srvtext != nullptr && g_srvlen > 0 && g_srvtext[g_srvlen - 1] == ' ')
        g_srvtext[--g_srvlen] = '\0';
}

char *getassign()
{
    p_list *pools = p_pools();
    p_node *kept = p_list_current(pools);
    const int kept_level = kept != nullptr ? static_cast<p_list *>(kept->item)->id : P_POOL_LOCAL;
    p_usepool(pools, P_POOL_GLOBAL);
    int size = 4097;
    auto *buf = static_cast<char *>(p_pool_alloc(size));
    int len = 0;
    bool quoted = false;
    int braces = 0;
    int parens = 0;
    sqscb *s = sc();
    while (buf != nullptr) {
        const int32_t c = s->sc_ch;
        if (c == 0 || c == bad_char)
            break;
        if (!quoted && (c == ';' || (c == ',' && braces <= 0 && parens <= 0)))
            break;
        const char *bytes = s->sc_chstart;
        const auto n = static_cast<int>(s->sc_cur - s->sc_chstart);
        const bool escaped = len > 0 && buf[len - 1] == '\\';
        if (c == '"' && !escaped)
            quoted = !quoted;
        else if (!quoted && c == '{')
            ++braces;
        else if (!quoted && c == '}')
            --braces;
        else if (!quoted && c == '(')
            ++parens;
        else if (!quoted && c == ')')
            --parens;
        const bool drop = quoted && c == '\n' && !escaped;
        if (!drop) {
            if (len + n + 1 > size) {
                void *grown = p_pool_realloc(buf, size + 4096, P_POOL_GLOBAL);
                if (grown == nullptr) {
                    buf = nullptr;
                    break;
                }
                buf = static_cast<char *>(grown);
                size += 4096;
            }
            std::memcpy(buf + len, bytes, static_cast<size_t>(n));
            len += n;
            buf[len] = '\0';
        }
        p_lex_getc();
    }
    p_usepool(pools, kept_level);
    if (buf == nullptr) {
        std::fputs("getassign(): Memory allocation failed \n", stderr);
        p_exit(-1);
    }
    return buf;
}
