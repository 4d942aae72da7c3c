// Writes the code-set registry file of the installation tree from the built-in table:
// gen_registry <output file>.
#include <cstdio>

#include "lc_names.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <registry file>\n", argv[0]);
        return 2;
    }
    FILE *f = std::fopen(argv[1], "w");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f, "# Code-set registry: a code-set name and its number on each line.\n");
    size_t count = 0;
    const zq_cs_row *rows = zq_builtin_codesets(&count);
    for (size_t i = 0; i < count; ++i)
        std::fprintf(f, "%s %u\n", rows[i].name, static_cast<unsigned>(rows[i].number));
    if (std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
