// Word tries of the time names: each node one lower-cased character, siblings in a chain.
#include "lc_chars.h"
#include "lc_support.h"
#include "lc_trie.h"

namespace {

zq_wtrie *new_wnode(zq_wchar ch)
{
    auto *n = static_cast<zq_wtrie *>(zq_mem_alloc(sizeof(zq_wtrie)));
    if (n != nullptr)
        *n = zq_wtrie{ch, 0, 0, nullptr, nullptr};
    return n;
}

} // namespace

zq_wchar zq_wide_lower(zq_locale *ctx, zq_wchar wc)
{
    if (ctx == nullptr || ctx->case_map == nullptr || ctx->case_pairs == nullptr)
        return wc;
    // No error is reported: a character without case simply stays.
    const unsigned char *v = zq_mbtree_wvalue(nullptr, wc, ctx->case_map);
    uint16_t i = zq_value16(v);
    if (v == nullptr || i == 0 || ctx->case_pairs[i].lower == 0)
        return wc;
    return ctx->case_pairs[i].lower;
}

int32_t zq_wtrie_insert(zq_locale *ctx, zq_wtrie **root, const char *word, int32_t value)
{
    if (root == nullptr || word == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return -1;
    }
    if (*root == nullptr && (*root = new_wnode(0)) == nullptr) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return -1;
    }
    zq_wtrie *node = *root;
    const auto *s = reinterpret_cast<const unsigned char *>(word);
    for (;;) {
        zq_wchar wc = 0;
        int32_t err = 0;
        int32_t n = zq_char_at(ctx, s, ZQ_MB_MAX, &wc, &err);
        if (n < 0) {
            zq_set_error(ctx, ZQ_EILSEQ);
            return -1;
        }
        if (wc == 0)
            break;
        s += n;
        wc = zq_wide_lower(ctx, wc);
        zq_wtrie **link = &node->child;
        while (*link != nullptr && (*link)->ch != wc)
            link = &(*link)->sibling;
        if (*link == nullptr && (*link = new_wnode(wc)) == nullptr) {
            zq_set_error(ctx, ZQ_ENOMEM);
            return -1;
        }
        node = *link;
    }
    node->end = 1;
    node->value = value;
    return 0;
}

int32_t zq_wtrie_find(zq_locale *ctx, const zq_wtrie *root, const zq_wchar *text,
                      int32_t *len, int32_t *value)
{
    if (root == nullptr || text == nullptr)
        return -1;
    // The longest word that begins the text wins: with the shortest, a name that begins
    // another ("Adar" before "Adar I" and "Adar II") would hide it and its dates would never
    // read back.
    const zq_wtrie *node = root;
    const zq_wtrie *found = nullptr;
    int32_t found_len = 0;
    for (int32_t i = 0; text[i] != 0; ++i) {
        zq_wchar wc = zq_wide_lower(ctx, text[i]);
        const zq_wtrie *c = node->child;
        while (c != nullptr && c->ch != wc)
            c = c->sibling;
        if (c == nullptr)
            break;
        node = c;
        if (node->end) {
            found = node;
            found_len = i + 1;
        }
    }
    if (found != nullptr) {
        if (len != nullptr)
            *len = found_len;
        if (value != nullptr)
            *value = found->value;
        return 0;
    }
    if (root->end) {
        if (len != nullptr)
            *len = 0;
        if (value != nullptr)
            *value = root->value;
        return 0;
    }
    return -1;
}

void zq_wtrie_free(zq_wtrie *root)
{
    while (root != nullptr) {
        zq_wtrie_free(root->child);
        zq_wtrie *next = root->sibling;
        zq_mem_free(root);
        root = next;
    }
}
