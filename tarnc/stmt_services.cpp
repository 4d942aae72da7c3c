// Small services on the statement text for the grammar and the code generator: token
// positions, owner-name folding and the statement text cut into 256-byte pieces.
#include "sql_lex_int.h"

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

int p_text_pieces(p_list **out)
{
    *out = p_list_new(2);
    if (*out == nullptr)
        return -1;
    const char *text = sc()->sc_text;
    const size_t len = std::strlen(text);
    for (size_t at = 0; at == 0 || at < len; at += 256) {
        auto *piece = static_cast<p_textspan *>(p_pool_alloc(static_cast<int>(sizeof(p_textspan))));
        if (piece == nullptr)
            return -1;
        piece->start = text + at;
        const size_t end = at + 256 < len ? at + 256 : len;
        piece->end = end > at ? text + end - 1 : text + at;
        if (p_list_append(piece, static_cast<int>(sizeof(p_textspan)), *out) != 1)
            return -1;
    }
    return 0;
}
