// The tokens of a statement text, as the server's own readers of a text take it apart:
// names, quoted names, numbers, string and blob literals, markers and operators, with
// comments skipped, so that a word inside a string or a comment is never taken for one.
#include <cctype>
#include <cstring>

#include "sql_engine.h"

namespace vs {

// Cuts a statement text into tokens in one pass from left to right, each carrying its kind, its
// text and the offsets in s where it starts and where the next byte after it lies. The order of
// the branches decides what a byte begins, and every branch moves i forward, so the loop ends on
// any input. Nothing is reported as an error: a literal, quoted name or block comment left open
// runs to the end of the text. sql_word() then tests single tokens for a keyword.
std::vector<sql_token> sql_tokens(std::string_view s)
{
    std::vector<sql_token> w;
    size_t i = 0;
    const size_t n = s.size();
    // Bytes from 0x80 up count as name characters, which keeps a UTF-8 letter whole. Digits count
    // too, but the number branch is tried before the name branch, so no name begins with one.
    auto ident = [](unsigned char c) { return std::isalnum(c) != 0 || c == '_' || c == '$' || c >= 0x80; };
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t at = i;
        if (std::isspace(c) != 0) {
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            const size_t e = s.find('\n', i);
            i = e == std::string_view::npos ? n : e + 1;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const size_t e = s.find("*/", i + 2);
            i = e == std::string_view::npos ? n : e + 2;
            continue;
        }
        // Tried before names, or the x of x'0A' would become a name; the blob's text is the digits
        // 0A, not decoded.
        if (c == '\'' || ((c == 'x' || c == 'X') && i + 1 < n && s[i + 1] == '\'')) {
            const bool blob = c != '\'';
            i += blob ? 2 : 1;
            std::string text;
            while (i < n) {
                if (s[i] == '\'') {
                    // A doubled quote stands for one: 'it''s' gives the text it's, while its
                    // offsets span all 7 source bytes.
                    if (i + 1 < n && s[i + 1] == '\'') {
                        text += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += s[i++];
            }
            w.push_back({blob ? sql_token::kind_t::blob : sql_token::kind_t::string, std::move(text), at, i});
        } else if (c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : static_cast<char>(c);
            size_t e = s.find(close, i + 1);
            e = e == std::string_view::npos ? n : e;
            w.push_back({sql_token::kind_t::quoted, std::string(s.substr(i + 1, e - i - 1)), at, e < n ? e + 1 : n});
            i = e < n ? e + 1 : n;
        } else if (std::isdigit(c) != 0 || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])) != 0)) {
            if (c == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
                i += 2;
                while (i < n && std::isxdigit(static_cast<unsigned char>(s[i])) != 0)
                    ++i;
            } else {
                while (i < n && (std::isdigit(static_cast<unsigned char>(s[i])) != 0 || s[i] == '.'))
                    ++i;
                // A sign belongs to a number only here: 1e-5 is one token, -5 an operator and a
                // number.
                if (i < n && (s[i] == 'e' || s[i] == 'E')) {
                    ++i;
                    if (i < n && (s[i] == '+' || s[i] == '-'))
                        ++i;
                    while (i < n && std::isdigit(static_cast<unsigned char>(s[i])) != 0)
                        ++i;
                }
            }
            w.push_back({sql_token::kind_t::number, std::string(s.substr(at, i - at)), at, i});
        } else if (c == '?' || c == ':' || c == '@' || (c == '$' && i + 1 < n && ident(static_cast<unsigned char>(s[i + 1])))) {
            ++i;
            while (i < n && ident(static_cast<unsigned char>(s[i])))
                ++i;
            w.push_back({sql_token::kind_t::marker, std::string(s.substr(at, i - at)), at, i});
        } else if (ident(c)) {
            while (i < n && ident(static_cast<unsigned char>(s[i])))
                ++i;
            w.push_back({sql_token::kind_t::name, std::string(s.substr(at, i - at)), at, i});
        } else {
            static const char *const pairs[] = {"||", "<=", ">=", "<>", "!=", "==", "<<", ">>", "->"};
            size_t len = 1;
            // At the last byte substr gives one character, so no pair matches.
            for (const char *p : pairs)
                if (s.substr(i, 2) == p)
                    len = 2;
            w.push_back({sql_token::kind_t::op, std::string(s.substr(i, len)), at, i + len});
            i += len;
        }
    }
    return w;
}

// w must be in upper case, as only the token's letters are folded. A quoted name never matches,
// and the length check keeps w[i] in bounds.
bool sql_word(const sql_token &t, const char *w)
{
    if (t.kind != sql_token::kind_t::name || t.text.size() != std::strlen(w))
        return false;
    for (size_t i = 0; i < t.text.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(t.text[i])) != w[i])
            return false;
    return true;
}

} // namespace vs
