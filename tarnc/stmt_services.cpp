// Small services on the statement text for the grammar and the code generator: token
// positions, owner-name folding and the statement text cut into 256-byte pieces.
#include "parse_tree.h"
#include "sql_lex_int.h"
#include "tarnc.h"

#include "vlmtext.h"

#include <cstring>

using namespace sqllex;

p_pos *p_pos_new(p_pos *pos)
{
    if (pos == nullptr)
        pos = static_cast<p_pos *>(p_pool_alloc(static_cast<int>(sizeof(p_pos))));
    if (pos == nullptr)
        return nullptr;
    const sqscb *s = sc();
    pos->offset = static_cast<int16_t>(s->sc_tokstart - s->sc_text);
    pos->line = s->sc_lines;
    return pos;
}

namespace {

// The name is word, compared as a text of at most 32 characters that ends at a blank.
bool is_word(const char *name, const char *word)
{
    size_t n = 0;
    while (n < 32 && name[n] != '\0' && name[n] != ' ')
        ++n;
    return n == std::strlen(word) && std::strncmp(name, word, n) == 0;
}

} // namespace

void p_owner_fold(char *name, int quoted)
{
    if (name == nullptr || quoted != 0 || is_word(name, "velmorta") ||
        std::strcmp(name, "public") == 0)
        return;
    rdownshift(name);
}

int p_text_pieces(p_name **out)
{
    constexpr size_t piece = 256;
    char *text = sc()->sc_text;
    const size_t len = std::strlen(text);
    p_name *first = nullptr;
    p_name *last = nullptr;
    for (size_t at = 0; at == 0 || at < len; at += piece) {
        auto *n = p_record<p_name>();
        if (n == nullptr || (n->pos = p_pos_new(nullptr)) == nullptr)
            return -1;
        n->plain = 1;
        n->kind = 2;
        n->text = text + at;
        if (last == nullptr)
            first = n;
        else
            last->next = n;
        last = n;
    }
    *out = first;
    return 0;
}
