// Writing a locale object: the header and the six category sections from a compiled
// locale of the C library.
#include <langinfo.h>
#include <wchar.h>
#include <wctype.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "gen.h"

namespace gen {

namespace {

// Gathers a locale's characters into one byte trie whose value slots hold a class mask, a case
// pair number and a collation index, then prints the trie and the locale's strings as text.
// write_locale drives the work: the collation comes first because build_ctype stores its indexes
// beside the ctype values, and write_file then emits the sections in a fixed order. The same data
// can go out twice, the second time with nested tries. Output is built under a temporary name and
// renamed, so a failed write leaves an earlier file as it was.
constexpr const char *class_names[] = {"upper", "lower", "alpha", "digit", "space", "cntrl",
                                       "punct", "graph", "print", "xdigit", "blank"};
// Bit 11, the first bit above the eleven that build_ctype takes from class_names.
constexpr uint16_t full_width = 2048; // the locale's class number 0
// Case pairs and the weights of collation indexes go many to a line, as trie node records
// do (line_packer).
constexpr size_t pairs_per_line = 16;
constexpr size_t indexes_per_line = 16;

// What build_ctype collects once for both the ctype and the collate section. A pair number of 0 in
// the trie means no case mapping, hence the numbering from 1.
struct ctype_data {
    byte_trie trie;
    std::vector<std::pair<uint32_t, uint32_t>> pairs; // pair i + 1
    double expansion = 1.0;
};

std::string info(locale_t loc, nl_item item) { return nl_langinfo_l(item, loc); }

// Byte length of a code packed high byte first: 0xC3A9 gives 2. A leading zero byte would not be
// counted.
int len_of(uint32_t wc)
{
    return wc > 0xFFFFFF ? 4 : wc > 0xFFFF ? 3 : wc > 0xFF ? 2 : 1;
}

void build_ctype(locale_t loc, const charset &cs, const collation &coll, ctype_data &d)
{
    wctype_t types[11];
    for (int i = 0; i < 11; ++i)
        types[i] = wctype_l(class_names[i], loc);
    // wcwidth has no variant that takes a locale, so the thread's own locale is switched for the
    // loop and put back afterwards. uselocale affects the calling thread alone, so parallel jobs
    // do not disturb each other.
    locale_t old = uselocale(loc);
    for (size_t i = 0; i < cs.chars.size(); ++i) {
        const character &c = cs.chars[i];
        auto u = static_cast<wint_t>(c.ucs);
        uint16_t mask = 0;
        // The position in class_names is the bit number, so reordering that table changes the
        // masks written. A character in upper, alpha, graph, print and xdigit gets 1 + 4 + 128 +
        // 256 + 512 = 901.
        for (int k = 0; k < 11; ++k)
            if (iswctype_l(u, types[k], loc))
                mask |= static_cast<uint16_t>(1u << k);
        if (wcwidth(static_cast<wchar_t>(u)) == 2)
            mask |= full_width;
        // One pair per character with a case mapping; 0 where a direction has none.
        auto mapped = [&](wint_t m) -> uint32_t {
            if (m == u)
                return 0;
            // The C library maps to a wide character, but the file needs the code in this code
            // set. A counterpart that the code set lacks counts as no mapping.
            auto it = cs.by_ucs.find(static_cast<uint32_t>(m));
            return it != cs.by_ucs.end() ? it->second : 0;
        };
        uint32_t up = mapped(towupper_l(u, loc));
        uint32_t low = mapped(towlower_l(u, loc));
        uint16_t pair = 0;
        if (up != 0 || low != 0) {
            d.pairs.emplace_back(up, low);
            pair = static_cast<uint16_t>(d.pairs.size());
            // Keeps the largest growth in bytes that a case change can cause. A two-byte character
            // with a three-byte counterpart raises the factor to 1.5; shrinking never takes it
            // below 1.
            for (uint32_t m : {up, low})
                if (m != 0)
                    d.expansion = std::max(d.expansion, static_cast<double>(len_of(m)) / c.len);
        }
        // index_of runs parallel to cs.chars. It is empty when no ranking was made, and index 0
        // then stands for each character.
        uint16_t values[values_per_char] = {mask, pair, coll.index_of.empty() ? uint16_t{0} : coll.index_of[i]};
        d.trie.insert(c.wc, c.len, values);
    }
    uselocale(old);
}

void write_ctype(FILE *out, const ctype_data &d, bool shared)
{
    fputs("### LC_CTYPE\n", out);
    write_trie(out, d.trie, 0, shared);
    fputs("1\n 0 full_width\n", out);
    write_trie(out, d.trie, 1, shared);
    // The expansion factor is read from the rest of the last pair's line.
    fprintf(out, "%zu", d.pairs.size());
    for (size_t i = 0; i < d.pairs.size(); ++i)
        fprintf(out, "%c%08X %08X", i % pairs_per_line == 0 ? '\n' : ' ', d.pairs[i].first,
                d.pairs[i].second);
    fprintf(out, " %g\n", d.expansion);
}

void write_collate(FILE *out, const locale_job &job, const ctype_data &d, const collation &c,
                   bool shared)
{
    fputs("### LC_COLLATE\n", out);
    // The Thai section ends after its name: it carries neither trie nor weights.
    if (job.coll == locale_job::thai) {
        fputs("thai_smo\n", out);
        return;
    }
    fputs("as_specified\n", out);
    write_trie(out, d.trie, 2, shared);
    // Has the layout of the ranked form below: last index 0, one pass, highest weight 2, then one
    // 0001 for the pass and a single weight row.
    if (job.coll == locale_job::code_order || c.code_order) {
        fputs("1 0 1 0 0 2\n0001\n 0002\n", out);
        return;
    }
    // The second number is the last valid index, not the row count: 300 rows are written as 299.
    fprintf(out, "0 %zu %d 0 0 %u\n", c.weights.size() - 1, c.passes, c.max_weight);
    for (int p = 0; p < c.passes; ++p)
        fputs("0001", out);
    fputc('\n', out);
    for (size_t i = 0; i < c.weights.size(); ++i) {
        for (uint16_t v : c.weights[i])
            fprintf(out, " %04X", v);
        if (i % indexes_per_line == indexes_per_line - 1 || i + 1 == c.weights.size())
            fputc('\n', out);
    }
}

void write_grouping(FILE *out, const std::string &g)
{
    std::vector<int> sizes;
    // A byte that is not positive, or 127, ends the grouping but is still written as its last
    // size. The bytes 3 and 3 give "2 3 3", and an empty string gives "0".
    for (char c : g) {
        sizes.push_back(static_cast<signed char>(c));
        if (static_cast<signed char>(c) <= 0 || c == 127 || sizes.size() == 15)
            break;
    }
    fprintf(out, "%zu", sizes.size());
    for (int s : sizes)
        fprintf(out, " %d", s);
    fputc('\n', out);
}

void write_numeric(FILE *out, locale_t loc)
{
    fputs("### LC_NUMERIC\n", out);
    write_string(out, info(loc, RADIXCHAR));
    write_string(out, info(loc, THOUSEP));
    write_grouping(out, info(loc, GROUPING));
    write_string(out, "+");
    write_string(out, "-");
}

void write_monetary(FILE *out, locale_t loc)
{
    fputs("### LC_MONETARY\n", out);
    for (nl_item i : {INT_CURR_SYMBOL, CURRENCY_SYMBOL, MON_DECIMAL_POINT, MON_THOUSANDS_SEP})
        write_string(out, info(loc, i));
    write_grouping(out, info(loc, MON_GROUPING));
    write_string(out, info(loc, POSITIVE_SIGN));
    write_string(out, info(loc, NEGATIVE_SIGN));
    for (nl_item i : {INT_FRAC_DIGITS, FRAC_DIGITS, P_CS_PRECEDES, P_SEP_BY_SPACE, N_CS_PRECEDES,
                      N_SEP_BY_SPACE, P_SIGN_POSN, N_SIGN_POSN}) {
        // These items are a single byte holding a number, not a string of digits, so the first
        // byte is read as the value.
        int v = static_cast<signed char>(nl_langinfo_l(i, loc)[0]);
        // The C library says "not given" with CHAR_MAX, or -1 where a source wrote it.
        fprintf(out, "%d\n", v == 127 || v == -1 ? 2147483647 : v);
    }
}

// The strings of a list item of the C library: NUL-separated, ended by an empty one.
std::vector<std::string> list_item(locale_t loc, nl_item item, size_t limit)
{
    std::vector<std::string> out;
    const char *p = nl_langinfo_l(item, loc);
    // The step past each NUL relies on the closing empty string; the limit bounds the walk as
    // well.
    while (p != nullptr && *p != '\0' && out.size() < limit) {
        out.emplace_back(p);
        p += strlen(p) + 1;
    }
    return out;
}

void write_time(FILE *out, locale_t loc)
{
    fputs("### LC_TIME\ngregorian\n", out);
    for (int i = 0; i < 7; ++i)
        write_string(out, info(loc, ABDAY_1 + i));
    for (int i = 0; i < 7; ++i)
        write_string(out, info(loc, DAY_1 + i));
    fputs("12\n", out);
    for (int i = 0; i < 12; ++i)
        write_string(out, info(loc, ABMON_1 + i));
    fputs("12\n", out);
    for (int i = 0; i < 12; ++i)
        write_string(out, info(loc, MON_1 + i));
    write_string(out, reduce_format(info(loc, D_T_FMT)));
    write_string(out, reduce_format(info(loc, D_FMT)));
    write_string(out, reduce_format(info(loc, T_FMT)));
    write_string(out, info(loc, AM_STR));
    write_string(out, info(loc, PM_STR));
    write_string(out, reduce_format(info(loc, T_FMT_AMPM)));
    // For this item the C library returns a number in place of a pointer. Its low 32 bits hold the
    // value, and the mask drops the rest.
    auto count = static_cast<size_t>(reinterpret_cast<uintptr_t>(nl_langinfo_l(_NL_TIME_ERA_NUM_ENTRIES, loc)) & 0xFFFFFFFF);
    std::vector<std::string> eras;
    const char *p = nl_langinfo_l(ERA, loc);
    for (size_t i = 0; i < count && p != nullptr && *p != '\0'; ++i, p += strlen(p) + 1) {
        std::string e = convert_era(p);
        if (!e.empty())
            eras.push_back(e);
    }
    // The count is taken after the conversion, since definitions that convert_era turns down are
    // left out and a reader needs the number of lines that follow.
    fprintf(out, "%zu\n", eras.size());
    for (const std::string &e : eras)
        write_string(out, e);
    write_string(out, reduce_format(info(loc, ERA_D_FMT)));
    write_string(out, reduce_format(info(loc, ERA_T_FMT)));
    write_string(out, reduce_format(info(loc, ERA_D_T_FMT)));
    std::vector<std::string> alt = list_item(loc, ALT_DIGITS, 100);
    fprintf(out, "%zu\n", alt.size());
    for (const std::string &a : alt)
        write_string(out, a);
}

void write_messages(FILE *out, locale_t loc)
{
    fputs("### LC_MESSAGES\n", out);
    for (nl_item i : {YESEXPR, NOEXPR, YESSTR, NOSTR})
        write_string(out, info(loc, i));
}

bool write_file(const std::string &path, locale_t loc, const locale_job &job,
                const ctype_data &d, const collation &coll, bool shared, std::string &err)
{
    return write_file_whole(path, err, [&](FILE *out) {
        fprintf(out, "FILE_TYPE=locale_object\nCOMPILER_VERSION=11\nHEADER_LENGTH=4\n");
        fprintf(out, "SOURCE=%s %s\n%s\n", job.source.c_str(), job.charmap.c_str(),
                job.csname.c_str());
        write_ctype(out, d, shared);
        write_collate(out, job, d, coll, shared);
        write_numeric(out, loc);
        write_monetary(out, loc);
        write_time(out, loc);
        write_messages(out, loc);
    });
}

} // namespace

bool write_file_whole(const std::string &path, std::string &err,
                      const std::function<void(FILE *)> &body)
{
    std::string tmp = path + ".tmp";
    FILE *out = fopen(tmp.c_str(), "w");
    if (out == nullptr) {
        err = "cannot write " + tmp + ": " + strerror(errno);
        return false;
    }
    body(out);
    bool ok = ferror(out) == 0;
    // fclose flushes the buffered rest, so its failure counts as a write error too. It stands
    // before ok in the expression so that the stream is closed even after an earlier error.
    ok = fclose(out) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        err = "cannot write " + path;
        return false;
    }
    return true;
}

void write_string(FILE *out, const std::string &bytes)
{
    fprintf(out, "%zu", bytes.size());
    if (!bytes.empty())
        fputc(' ', out);
    // The unsigned type keeps bytes from 0x80 up at two digits; a negative char would print as
    // FFFFFFE9 instead of E9. The text "abc" is written as "3 616263".
    for (unsigned char c : bytes)
        fprintf(out, "%02X", c);
    fputc('\n', out);
}

bool write_locale(locale_t loc, const locale_job &job, const charset &cs, const std::string &lco_path,
                  const std::string &nested_copy, std::string &err)
{
    collation coll;
    // Other collation kinds skip the ranking and leave coll empty, which build_ctype allows for.
    if (job.coll == locale_job::ranked && !rank_collation(loc, cs, coll, err))
        return false;
    ctype_data d;
    build_ctype(loc, cs, coll, d);
    // Sharing is used for multibyte code sets, where many trie nodes can hold equal arrays; a
    // single-byte set has just the root node.
    bool shared = cs.max_len > 1;
    if (!write_file(lco_path, loc, job, d, coll, shared, err))
        return false;
    return nested_copy.empty() || write_file(nested_copy, loc, job, d, coll, false, err);
}

} // namespace gen
