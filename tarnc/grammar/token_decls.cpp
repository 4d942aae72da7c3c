// Writes the grammar's token declarations from the lexer's token list, so that the grammar
// and the lexer share one numbering: "tokens" gives one "%token NAME CODE" line per code (a section without rules).
// "any" gives the rules of any_token, which derives every token but LEXERROR, and of
// word_token, which derives the keywords and names (not EXEC), each with the token's code as
// its value (the stand-in statement reads them).
#include "sql_tokens.h"

#include <cstdio>
#include <cstring>

namespace {

struct token {
    const char *name;
    int code;
};

#define P_TOKEN_CODE(name) name,
const int words[] = {
    P_SQL_KEYWORD_TOKENS(P_TOKEN_CODE)
    P_SQL_EMBEDDED_TOKENS(P_TOKEN_CODE)
    IDENTIFIER, DELIMIDENT, FUNCIDENT, P_VOID, P_ENUM, P_SIGNED, P_UNSIGNED, P_ANSI_BEGIN,
    P_ANSI_PARAM,
};
#undef P_TOKEN_CODE

bool is_word(int code)
{
    if (code == P_EXEC || code == DOLLAR || code == ATLPAREN)
        return false;
    for (int w : words)
        if (w == code)
            return true;
    return false;
}

#define P_TOKEN_ROW(name) {#name, name},
const token tokens[] = {
    P_SQL_KEYWORD_TOKENS(P_TOKEN_ROW)
    P_SQL_LITERAL_TOKENS(P_TOKEN_ROW)
    P_SQL_EMBEDDED_TOKENS(P_TOKEN_ROW)
    P_SQL_DERIVED_TOKENS(P_TOKEN_ROW)
};
#undef P_TOKEN_ROW

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "tokens") != 0 && std::strcmp(argv[1], "any") != 0)) {
        std::fprintf(stderr, "usage: %s tokens|any <output>\n", argv[0]);
        return 2;
    }
    FILE *out = std::fopen(argv[2], "w");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    if (std::strcmp(argv[1], "tokens") == 0) {
        for (const token &t : tokens)
            std::fprintf(out, "%%token %s %d\n", t.name, t.code);
        std::fprintf(out, "%%%%\n");
    } else {
        std::fprintf(out, "%%%%\n");
        const char *sep = "any_token:\n    ";
        for (const token &t : tokens) {
            if (t.code == LEXERROR)
                continue;
            std::fprintf(out, "%s%s { $$ = %s; }\n", sep, t.name, t.name);
            sep = "  | ";
        }
        std::fprintf(out, "  ;\n\n");
        sep = "word_token:\n    ";
        for (const token &t : tokens) {
            if (!is_word(t.code))
                continue;
            std::fprintf(out, "%s%s { $$ = %s; }\n", sep, t.name, t.name);
            sep = "  | ";
        }
        std::fprintf(out, "  ;\n");
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
