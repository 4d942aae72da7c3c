// Writing a character map object: single symbols named after their Unicode value, and for
// UTF-8 runs of characters that differ only in their last byte as ranges.

#include "gen.h"

namespace gen {

namespace {

void symbol(FILE *out, const character &c)
{
    fprintf(out, c.ucs > 0xFFFF ? "s 0 U%08X %d" : "s 0 U%04X %d", c.ucs, c.len);
    for (int i = c.len - 1; i >= 0; --i)
        fprintf(out, " %02X", (c.wc >> (8 * i)) & 0xFF);
    fputc('\n', out);
}

// Ranges name their characters ucs0000000 + the Unicode value in decimal.
void ranges(FILE *out, const charset &cs)
{
    size_t i = 0;
    while (i < cs.chars.size()) {
        const character &first = cs.chars[i];
        if (first.len == 1) {
            symbol(out, first);
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < cs.chars.size() && cs.chars[j].len == first.len &&
               cs.chars[j].wc == first.wc + (j - i) && cs.chars[j].ucs == first.ucs + (j - i) &&
               (cs.chars[j].wc >> 8) == (first.wc >> 8))
            ++j;
        fprintf(out, "r 0 ucs0000000 %u %zu %d", first.ucs, j - i, first.len);
        for (int k = first.len - 1; k >= 0; --k)
            fprintf(out, " %02X", (first.wc >> (8 * k)) & 0xFF);
        fputc('\n', out);
        i = j;
    }
}

} // namespace

bool write_charmap(const locale_job &job, const charset &cs, const std::string &path,
                   std::string &err)
{
    return write_file_whole(path, err, [&](FILE *out) {
        fprintf(out, "FILE_TYPE=charmap_object\nCOMPILER_VERSION=3\nHEADER_LENGTH=5\n");
        fprintf(out, "CODESET=%s\nSOURCE_VERSION=1\n", job.csname.c_str());
        fprintf(out, "# kind, number, name, [first number, count,] byte count, bytes\n");
        if (cs.iconv_name == "UTF-8")
            ranges(out, cs);
        else
            for (const character &c : cs.chars)
                symbol(out, c);
    });
}

} // namespace gen
