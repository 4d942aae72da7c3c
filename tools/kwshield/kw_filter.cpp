// The two modes.  Protecting follows the statement state word by word: 0 outside a
// statement, 1 after EXEC, 2 after EXEC SQL, 3 inside the statement up to its ';'; comments
// and literals are copied as they stand.  Unprotecting drops the prefix wherever it begins a
// word.
#include "kwshield.h"

#include "tarnc.h"

namespace {

// Words longer than this are no keywords: they are written as they come.
constexpr size_t word_keep = 132;

void put_text(kw_writer &w, const std::u32string &s)
{
    for (char32_t c : s)
        kw_putc(w, static_cast<zq_wchar>(c));
}

// Copies up to and including the "*/" that closes a comment.
void copy_comment(kw_reader &r, kw_writer &w)
{
    long prev = 0;
    for (;;) {
        const long c = kw_getc(r);
        if (c < 0)
            return;
        kw_putc(w, static_cast<zq_wchar>(c));
        if (prev == '*' && c == '/')
            return;
        prev = c;
    }
}

// Copies up to and including the quote that closes a literal: the same quote not preceded by
// an odd number of backslashes.
void copy_literal(kw_reader &r, kw_writer &w, long quote)
{
    bool escaped = false;
    for (;;) {
        const long c = kw_getc(r);
        if (c < 0)
            return;
        kw_putc(w, static_cast<zq_wchar>(c));
        if (c == quote && !escaped)
            return;
        escaped = c == '\\' && !escaped;
    }
}

int next_state(int state, int token)
{
    if (state == 0 && token == T_EXEC)
        return 1;
    if (state == 1 && token == T_SQL)
        return 2;
    if (state == 2 && token != T_IDENT)
        return 3;
    return state == 3 ? 3 : 0;
}

} // namespace

void kw_protect(kw_reader &r, kw_writer &w, const std::u32string &prefix)
{
    int state = 0;
    std::vector<zq_wchar> word;
    for (;;) {
        // A word: the longest run of letters, digits and underscores.
        word.clear();
        bool long_word = false;
        long c = kw_getc(r);
        while (c >= 0 && kw_word_char(r.loc, static_cast<zq_wchar>(c), true)) {
            if (long_word) {
                kw_putc(w, static_cast<zq_wchar>(c));
            } else {
                word.push_back(static_cast<zq_wchar>(c));
                if (word.size() > word_keep) {
                    long_word = true;
                    for (zq_wchar k : word)
                        kw_putc(w, k);
                }
            }
            c = kw_getc(r);
        }
        if (!word.empty() && kw_word_char(r.loc, word[0], false) && word[0] != '_') {
            int token = T_IDENT;
            if (!long_word) {
                word.push_back(0);
                token = p_word_lookup(word.data());
                word.pop_back();
            }
            state = next_state(state, token);
            if (token != T_IDENT && state == 3)
                put_text(w, prefix);
        }
        if (!long_word)
            for (zq_wchar k : word)
                kw_putc(w, k);
        if (c < 0)
            return;
        kw_putc(w, static_cast<zq_wchar>(c));
        if (c == '/') {
            const long next = kw_getc(r);
            if (next == '*') {
                kw_putc(w, '*');
                copy_comment(r, w);
            } else {
                kw_ungetc(r, next);
            }
        } else if (c == '"' || c == '\'') {
            copy_literal(r, w, c);
        } else if (c == ';') {
            state = 0;
        }
    }
}

void kw_unprotect(kw_reader &r, kw_writer &w, const std::u32string &prefix)
{
    for (;;) {
        size_t matched = 0;
        long c = kw_getc(r);
        while (c >= 0 && matched < prefix.size() && static_cast<char32_t>(c) == prefix[matched]) {
            ++matched;
            c = kw_getc(r);
        }
        if (matched < prefix.size())
            put_text(w, prefix.substr(0, matched));
        if (c < 0)
            return;
        // The character that ended the comparison, and the rest of a word of letters.
        kw_putc(w, static_cast<zq_wchar>(c));
        while (kw_word_char(r.loc, static_cast<zq_wchar>(c), false)) {
            c = kw_getc(r);
            if (c < 0)
                return;
            kw_putc(w, static_cast<zq_wchar>(c));
        }
    }
}
