// The statement text around the SQL lexer: installing a statement's text as its input, the
// server text buffer, the builder's rules for the tokens the lexer hands over, and the
// capture of a declarator's initializer text.
//
// The builder keeps to the rules every token has in common (a word written after a blank,
// strings as the lexer stored them, a ':' that introduces no host variable written before
// what follows it) until the embedded-language clauses are cut out of the server text.
#include "host_symbols.h"
#include "sql_lex_int.h"

#include "oslib/crt_vector.h"

#include <cctype>
#include <cstring>
#include <string>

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
    if (block == nullptr) {
        std::fputs("p_getstatement(): Memory allocation failed \n", stderr);
        p_exit(-1);
    }
    s->sc_text = static_cast<char *>(block);
    std::memcpy(s->sc_text, text, len + 1);
    s->sc_cur = s->sc_chstart = s->sc_tokstart = s->sc_text;
    s->sc_lines = 1;
    s->sc_ch = ' ';
    s->sc_ident[0] = '\0';
    tokfirst = s->sc_text;
    return p_lex_advance() == 0 ? 0 : -1;
}

namespace {

bool g_exec_intro = false;   // EXEC of the introducer EXEC SQL was passed
int g_first_at = 0;          // offset of the statement's first word in the input text

// The current word when it is the keyword of token, else null.
const char *keyword_word(int token)
{
    int16_t flags = 0;
    return p_kw_token(sc()->sc_ident, &flags) == token ? sc()->sc_ident : nullptr;
}

void put_word(const char *word)
{
    p_srvtext_append(" ");
    if (word != nullptr)
        p_srvtext_append(word);
}

// The parameter markers of the current host variable.
void markers()
{
    if (p_ls.ls_member == 0 && p_stmt_add_markers(p_cur_hv) != 0)
        p_error(-33009, sc()->sc_ident);
    p_ls.ls_hostobj2 = 0;
}

// The default rule, and with ident the identifier rule.
void default_rule(int token, bool ident)
{
    if (p_ls.ls_prepare != 0 || p_ls.ls_declare != 0) {
        p_ls.ls_colon = 0;
        return;
    }
    if (p_ls.ls_afterfor != 0) {
        p_ls.ls_afterfor = 0;
        return;
    }
    if (p_ls.ls_select != 0 && p_ls.ls_intoskip != 0)
        return;
    const char *word = ident ? sc()->sc_ident : keyword_word(token);
    if (p_ls.ls_indicator != 0) {
        if (p_ls.ls_lasttok == COLON || p_ls.ls_lasttok == DOLLAR || token == LBRACK)
            return;
        put_word(word);
        return;
    }
    if (p_ls.ls_hostobj != 0 && p_ls.ls_isstruct != 0) {
        markers();
        return;
    }
    if (p_ls.ls_hostobj != 0 && p_ls.ls_colon != 0) {
        markers();
        p_ls.ls_colon = 0;
        return;
    }
    if (p_ls.ls_colon != 0) {
        // The ':' introduced no host variable (db:tab).
        p_srvtext_append(" :");
        p_ls.ls_colon = 0;
    } else if (p_ls.ls_hostobj != 0 && p_ls.ls_insubscript != 0) {
        return;
    }
    if (ident && p_ls.ls_curof != 0) {
        // The cursor by the name its DECLARE registered (with -local, the file's prefix and
        // the name): the entry's C text without its quotes.  A cursor this source does not
        // declare keeps the name as written.
        p_ls.ls_curof = 0;
        const p_cname *entry = word != nullptr ? p_name_find(word, 2) : nullptr;
        const size_t n = entry != nullptr && entry->cn_ctext != nullptr
                             ? std::strlen(entry->cn_ctext)
                             : 0;
        if (n >= 2) {
            const std::string inner(entry->cn_ctext + 1, n - 2);
            put_word(inner.c_str());
            return;
        }
    }
    put_word(word);
}

// The word is the statement's first, or comes right after a first-word CLIENT.
bool first_word() { return p_ls.ls_first != 0; }

// Writes the keyword and applies nothing else.
void write_keyword(int token) { put_word(keyword_word(token)); }

} // namespace

void p_stmt_text_add(int token)
{
    p_lexstate &ls = p_ls;
    // The introducer ('$' or EXEC SQL) is not part of the statement: the word after it is
    // the first word.
    if (ls.ls_first != 0) {
        if (token == DOLLAR || (token == P_EXEC && !g_exec_intro)) {
            g_exec_intro = token == P_EXEC;
            ls.ls_first = 0;
            return;
        }
        if (token == P_SQL && g_exec_intro) {
            g_exec_intro = false;
            ls.ls_first = 0;
            return;
        }
        g_exec_intro = false;
        g_first_at = static_cast<int>(tokfirst - sc()->sc_text);
    }
    if (ls.ls_raw != 0) {
        default_rule(token, token == IDENTIFIER || token == FUNCIDENT);
        return;
    }
    const bool host = ls.ls_hostobj != 0;
    switch (token) {
    case P_CLIENT:
        if (first_word()) {
            ls.ls_client = 1;
            return;
        }
        break;
    case P_COLLECTION:
        ls.ls_colltype = 1;
        if (first_word() || (ls.ls_client != 0 && ls.ls_lasttok == P_CLIENT)) {
            ls.ls_colldecl = 1;
            ls.ls_client = 0;
            return;
        }
        break;
    case P_ROW:
        ls.ls_colltype = 1;
        if (first_word())
            ls.ls_colldecl = 1;
        break;
    case P_CREATE:
    case P_START:
        if (first_word())
            ls.ls_createstart = 1;
        break;
    case P_TRIGGER:
    case P_VIOLATIONS:
        if (ls.ls_createstart != 0) {
            ls.ls_raw = 1;
            return;
        }
        break;
    case P_GRANT:
    case P_LOCK:
    case P_RECOVER:
    case P_RENAME:
    case P_REVOKE:
    case P_ROLLBACK:
    case P_STOP:
    case P_UNLOCK:
        if (first_word()) {
            ls.ls_raw = 1;
            return;
        }
        break;
    case P_DECLARE:
        if (!host) {
            ls.ls_declare = 1;
            return;
        }
        break;
    case P_CURSOR:
    case P_SELECT:
    case P_INSERT:
    case P_EXECUTE:
        // DECLARE's own CURSOR is left out; elsewhere CURSOR is taken as SELECT is.
        if (token == P_CURSOR && ls.ls_declare != 0)
            return;
        if (!host) {
            if (token == P_CURSOR || token == P_SELECT)
                ls.ls_select = 1;
            if (token == P_EXECUTE)
                ls.ls_execute = 1;
            ls.ls_afterfor = 0;
            write_keyword(token);
            return;
        }
        break;
    case P_FOR:
        if (ls.ls_declare != 0 && (ls.ls_lasttok == P_CURSOR || ls.ls_lasttok == P_HOLD)) {
            ls.ls_declare = 0;
            ls.ls_afterfor = 1;
            return;
        }
        break;
    case P_PREPARE:
        if (!host) {
            if (first_word())
                ls.ls_prepare = 1;
            return;
        }
        break;
    case P_FROM:
        if (host && (ls.ls_lasttok == COLON || ls.ls_lasttok == DOLLAR))
            break;
        ls.ls_from = 1;
        if (ls.ls_select != 0 && ls.ls_intoskip != 0) {
            ls.ls_select = ls.ls_from = ls.ls_intoskip = 0;
            write_keyword(token);
            return;
        }
        if (ls.ls_prepare != 0) {
            ls.ls_from = 0;
            return;
        }
        break;
    case P_INTO:
        if (ls.ls_select != 0 && ls.ls_from != 0)
            ls.ls_from = 0;
        if (host && ls.ls_colon != 0)
            break;
        if (ls.ls_from != 0 || ls.ls_intoskip == 0)
            write_keyword(token);
        if (ls.ls_execute != 0)
            ls.ls_cutinto = 1;
        return;
    case P_EXTERNAL:
    case P_SCRATCH:
    case P_TEMP:
        if (!host) {
            write_keyword(token);
            ls.ls_cutinto = ls.ls_intoskip = 0;
            return;
        }
        break;
    case P_INDICATOR:
        if (host && ls.ls_colon == 0)
            return;
        break;
    case P_OF:
        if (!host) {
            if (ls.ls_lasttok == P_CURRENT)
                ls.ls_curof = 1;
            write_keyword(token);
            return;
        }
        break;
    case P_SET_CURLY:
        p_srvtext_append(" set { ");
        return;
    case P_LIST_CURLY:
        p_srvtext_append(" list { ");
        return;
    case P_MULTISET_CURLY:
        p_srvtext_append(" multiset { ");
        return;
    case COLON:
    case DOLLAR:
        if (ls.ls_select != 0 && ls.ls_intoskip != 0)
            return;
        // In a PREPARE statement the text comes from the host variable: nothing of the
        // reference is written.
        if (ls.ls_prepare != 0)
            return;
        ls.ls_colon = 1;
        return;
    case STRING:
    case DELIMIDENT:
        if (token == DELIMIDENT && ls.ls_declare != 0)
            return;
        if (ls.ls_colon != 0 && !host) {
            p_srvtext_append(":");
            ls.ls_colon = 0;
        }
        p_srvtext_append(" ");
        p_srvtext_append(sc()->sc_strbuf);
        return;
    case IDENTIFIER:
    case FUNCIDENT:
        default_rule(token, true);
        return;
    default:
        break;
    }
    default_rule(token, false);
}

namespace {

// The server text becomes a blank and the input text with its line ends joined (see
// p_stmt_text_finish).  The buffer holds the worst case: twice the input and two bytes.
void raw_copy()
{
    const char *in = sc()->sc_text + g_first_at;
    const size_t len = std::strlen(in);
    if (!srv_room(static_cast<int>(2 * len + 2))) {
        if (!g_srv_reported)
            p_error(-33043);
        g_srv_reported = true;
        return;
    }
    char *out = g_srvtext;
    size_t n = 0;
    out[n++] = ' ';
    bool dashes = false;   // two minus signs on the line being read
    for (size_t i = 0; i < len; ++i) {
        const char c = in[i];
        if (c == '\n') {
            if (dashes) {
                out[n++] = '\\';
                out[n++] = 'n';
            }
            dashes = false;
            out[n++] = ' ';
            while (i + 1 < len && (in[i + 1] == ' ' || in[i + 1] == '\t' || in[i + 1] == '\n'))
                ++i;
            continue;
        }
        if (c == '-' && i + 1 < len && in[i + 1] == '-')
            dashes = true;
        if (c == '/' && i + 1 < len && in[i + 1] == '/') {
            out[n++] = '/';
            ++i;
            continue;
        }
        if (c == '"')
            out[n++] = '\\';
        out[n++] = c;
    }
    out[n] = '\0';
    g_srvlen = static_cast<int>(n);
}

// The text from the first "into" on (in any case, inside a longer word too) is cut off.
void cut_into()
{
    for (int i = 0; i + 4 <= g_srvlen; ++i) {
        char w[5];
        for (int k = 0; k < 4; ++k)
            w[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(g_srvtext[i + k])));
        w[4] = '\0';
        if (std::strcmp(w, "into") == 0) {
            g_srvlen = i;
            g_srvtext[i] = '\0';
            return;
        }
    }
}

} // namespace

void p_stmt_text_finish()
{
    if (g_finished)
        return;
    g_finished = true;
    g_exec_intro = false;
    if (p_ls.ls_colon != 0 && p_ls.ls_hostobj == 0) {
        p_ls.ls_colon = 0;
        p_srvtext_append(" :");
    }
    if (g_srvtext == nullptr) {
        g_first_at = 0;
        return;
    }
    if (p_ls.ls_colltype != 0 && p_ls.ls_colldecl != 0) {
        const char *paren = std::strrchr(g_srvtext, ')');
        if (paren != nullptr) {
            g_srvlen = static_cast<int>(paren - g_srvtext) + 1;
            g_srvtext[g_srvlen] = '\0';
        }
        p_ls.ls_colltype = 0;
    }
    if (p_ls.ls_cutinto != 0)
        cut_into();
    if (p_ls.ls_raw != 0)
        raw_copy();
    g_first_at = 0;
    if (g_srvlen > 0 && g_srvtext[g_srvlen - 1] == ' ')
        g_srvtext[--g_srvlen] = '\0';
    p_ls.ls_colldecl = 0;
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

int scanstmt2str()
{
    p_lines *lines = p_stmt_lines;
    if (lines == nullptr || lines->first == nullptr)
        return -1;
    long long chars = 0;
    for (const p_line *l = lines->first; l != nullptr; l = l->next) {
        chars += l->length + 1;
        if (l == lines->last)
            break;
    }
    zq_locale *loc = p_locale();
    const long long per_char = loc == nullptr || loc->single_byte ? 1 : 4;
    const long long size = chars * per_char + 1;
    if (size >= 0x7fffffff)
        return -1;
    auto *text = static_cast<char *>(crtv_malloc(static_cast<size_t>(size)));
    if (text == nullptr)
        return -1;
    long long n = 0;
    bool leading = true;
    const bool ascii = p_ascii_clean(loc);
    for (long long i = 0; i < chars; ++i) {
        const int c = p_nextc();
        if (c == 0)
            break;
        if (leading && (c == ' ' || c == '\t'))
            continue;
        leading = false;
        if (ascii && c > 0 && c < 128 && n + 1 < size) {
            text[n++] = static_cast<char>(c);
            continue;
        }
        const zq_wchar w[2] = {static_cast<zq_wchar>(c), 0};
        char bytes[8];
        const int k = p_wcs_to_mbs(loc, bytes, sizeof bytes, w, 1);
        if (k <= 0 || n + k >= size) {
            std::fputs("Illegal sequence found in lvx string \n", stderr);
            crtv_free(text);
            p_exit(1);
        }
        std::memcpy(text + n, bytes, static_cast<size_t>(k));
        n += k;
    }
    text[n] = '\0';
    auto *copy = static_cast<char *>(crtv_malloc(static_cast<size_t>(size) + 1));
    if (copy != nullptr)
        std::memset(copy, 0, static_cast<size_t>(size) + 1);
    if (copy == nullptr) {
        crtv_free(text);
        std::fputs("scanstmt2str(): memory allocation failed \n", stderr);
        p_exit(1);
    }
    std::memcpy(copy, text, static_cast<size_t>(n) + 1);
    crtv_free(text);
    const int installed = p_getstatement(copy);
    const bool some = std::strlen(copy) > 1;
    crtv_free(copy);
    if (installed != 0 || !some)
        return -1;
    p_diag_line = lines->first->lineno;
    return 0;
}
