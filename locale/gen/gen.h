// The locale generator: turns the C library's compiled locales into the kit's locale
// objects and character maps.  What its files share.
#ifndef LOCALE_GEN_GEN_H
#define LOCALE_GEN_GEN_H

#include <locale.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gen {

// One character of a code set: its bytes (as the kit's wide value, the bytes read as a
// big-endian number), their count and its Unicode value.
struct character {
    uint32_t wc;
    int len;
    uint32_t ucs;
};

// The characters of a code set in ascending byte order, and the reverse map.
struct charset {
    std::string iconv_name;
    std::vector<character> chars;
    std::map<uint32_t, uint32_t> by_ucs; // Unicode value -> wide value
    int min_len = 4;
    int max_len = 0;
};
// Enumerates a code set through iconv (UTF-8 by its rules); extra holds byte -> Unicode
// pairs of single-byte characters the converter does not know.
bool load_charset(const std::string &iconv_name, const std::vector<std::pair<uint8_t, uint32_t>> &extra,
                  charset &out, std::string &err);
// The bytes of a wide value of len bytes.
std::string bytes_of(uint32_t wc, int len);

// An in-memory byte trie with three 16-bit values per character (class, case, collation).
inline constexpr int values_per_char = 3;
struct trie_node {
    uint8_t state[256] = {};
    uint16_t value[values_per_char][256] = {};
    std::unique_ptr<trie_node> child[256];
};
struct byte_trie {
    trie_node root;
    int min_len = 4;
    int max_len = 0;
    void insert(uint32_t wc, int len, const uint16_t (&values)[values_per_char]);
};
// Writes items (printf formats) separated by blanks, per_line of them to a line; finish ends
// the last line.  The readers take any white space between fields, and each line costs the
// loader one read through the stream hooks.
struct line_packer {
    FILE *out;
    int per_line;
    int on_line = 0;
    template <typename... Args>
    void item(const char *fmt, Args... args)
    {
        if (on_line == per_line) {
            fputc('\n', out);
            on_line = 0;
        } else if (on_line > 0) {
            fputc(' ', out);
        }
        fprintf(out, fmt, args...);
        ++on_line;
    }
    void finish()
    {
        if (on_line > 0)
            fputc('\n', out);
        on_line = 0;
    }
};
// Writes the stored form of one value slot of the trie in the nested or shared layout.
void write_trie(FILE *out, const byte_trie &t, int slot, bool shared);

// Collation weights of a locale's characters.
struct collation {
    bool code_order = false;
    int passes = 0;
    std::vector<std::vector<uint16_t>> weights; // per index, per pass
    std::vector<uint16_t> index_of;             // per character of the charset
    uint32_t max_weight = 0;
};
// Ranks the C library's sort keys of every character into at most 14-bit weights per
// pass.  False with err when the data does not fit.
bool rank_collation(locale_t loc, const charset &cs, collation &out, std::string &err);

// A locale to generate.
struct locale_job {
    std::string file;      // relative to the lc11 directory
    std::string source;    // locale source name
    std::string charmap;   // character map name
    std::string iconv;     // converter name
    std::string csname;    // the kit's code-set name
    std::string cmo;       // character map file name, empty for none
    enum coll_kind { ranked, code_order, thai } coll;
    std::vector<std::pair<uint8_t, uint32_t>> extra;
};

// Writes the locale object and the character map of a job; false with err.
bool write_locale(locale_t loc, const locale_job &job, const charset &cs,
                  const std::string &lco_path, const std::string &nested_copy, std::string &err);
bool write_charmap(const locale_job &job, const charset &cs, const std::string &path,
                   std::string &err);

// Writes the conversion objects of the shipped code-set pairs into <lvx>/cv9; false with
// err.
bool write_conversions(const std::string &lvx, std::string &err);

// Writes path through body into path.tmp and renames it into place, so that a failed run
// leaves no partial file under path; false with err.
bool write_file_whole(const std::string &path, std::string &err,
                      const std::function<void(FILE *)> &body);
// A string field of the locale files: length, blank, two hexadecimal digits per byte.
void write_string(FILE *out, const std::string &bytes);
// Reduces a C library time format to the directives the kit formats.
std::string reduce_format(const std::string &fmt);
// Turns a C library era definition into the kit's (second name added, years before 1 made
// astronomical); empty when it cannot be read.
std::string convert_era(const std::string &era);

// Writes one run list of 256 items (the stored form of a trie node's arrays): empty items
// are left out, the array being empty before the runs; put writes one item.
template <typename T, typename Put>
void write_run_list(FILE *out, const T *a, bool (*empty)(const T &), Put put)
{
    int i = 0;
    while (i < 256) {
        if (empty(a[i])) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 256 && a[j] == a[i])
            ++j;
        if (j - i >= 3) {
            fprintf(out, "%02X%03X%03X", i, 1, j - i);
            put(a[i]);
            fputc(' ', out);
            i = j;
            continue;
        }
        int k = i;
        while (k < 256 && !empty(a[k])) {
            if (k > i && k + 2 < 256 && a[k] == a[k + 1] && a[k] == a[k + 2])
                break;
            ++k;
        }
        fprintf(out, "%02X%03X%03X", i, k - i, 1);
        for (int m = i; m < k; ++m)
            put(a[m]);
        fputc(' ', out);
        i = k;
    }
    // The end record skips no space: what follows a list starts right after it.
    fputs("00000000", out);
}


} // namespace gen

#endif
