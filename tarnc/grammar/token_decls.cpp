// Writes the grammar's token declarations from the lexer's token list, so that the grammar
// and the lexer share one numbering: one "%token NAME CODE" line per code, then "%%" (a
// section without rules).
#include "sql_tokens.h"

#include <cstdio>

namespace {

struct token {
    const char *name;
    int code;
};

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
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output>\n", argv[0]);
        return 2;
    }
    FILE *out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    for (const token &t : tokens)
        std::fprintf(out, "%%token %s %d\n", t.name, t.code);
    std::fprintf(out, "%%%%\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
