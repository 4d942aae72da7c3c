// The actions of the grammar's stand-in statement (grammar/standin.y), until the statement
// families have their grammar: the frame of a host-variable reference (a ':' or '$' before
// a name, unless it follows a name, as in db:tab) and the declare-section marks of BEGIN
// and END DECLARE SECTION.
#include "parse_tree.h"
#include "tarnc.h"

namespace {

int g_words = 0;        // words of the statement so far
int g_prev = 0;         // the last of them
int g_first[3] = {};    // the first three
bool g_framing = false; // the word after a ':' or '$' is a host variable's name

bool is_name(int t) { return t == IDENTIFIER || t == DELIMIDENT || t == FUNCIDENT; }

} // namespace

void p_standin_word(int token, int head)
{
    if (head != 0) {
        g_words = 0;
        g_prev = 0;
        g_first[0] = g_first[1] = g_first[2] = 0;
        g_framing = false;
    }
    if (g_framing) {
        // The name of the reference has been read: the reference ends.
        g_framing = false;
        p_ls.ls_hostobj = p_ls.ls_hostobj2 = 0;
        p_ls.ls_colon = 0;
    }
    if ((token == COLON || token == DOLLAR) && g_words > 0 && !is_name(g_prev)) {
        g_framing = true;
        p_ls.ls_hostobj = p_ls.ls_hostobj2 = 1;
    }
    if (g_words < 3)
        g_first[g_words] = token;
    ++g_words;
    g_prev = token;
}

int p_standin_stmt(intptr_t *out)
{
    if (g_first[1] == P_DECLARE && g_first[2] == P_SECTION) {
        if (g_first[0] == P_BEGIN) {
            p_in_declare = 1;
        } else if (g_first[0] == P_END) {
            p_in_declare = 0;
            p_decl_pending = 1;
        }
    }
    return p_stmt_make(out, nullptr, 0, 0);
}
