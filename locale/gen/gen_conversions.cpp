// Writing the code-set conversion objects the kit ships: for each pair of code sets, every
// source character that the C library's converter turns exactly into one target character,
// stored as a byte trie of conversion values.  Between two single-byte code sets the bytes
// left over on both sides are paired in order as substitutes, so that every byte converts
// and a text survives the way there and back.
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "gen.h"

namespace gen {

namespace {

// Bits of byte 0 of a conversion value; bits 0-2 hold the count of target bytes.
constexpr uint8_t exact_flag = 0x10;
constexpr uint8_t terminator_flag = 0x08;
constexpr uint8_t substitute_flag = 0x20;

constexpr uint8_t prefix = 1;
constexpr uint8_t complete = 4;

// A conversion value: byte 0 and up to four target bytes.
struct cv_value {
    uint8_t b[5] = {};
    int size() const { return 1 + (b[0] & 7); }
    bool operator==(const cv_value &o) const { return memcmp(b, o.b, sizeof b) == 0; }
    bool operator<(const cv_value &o) const { return memcmp(b, o.b, sizeof b) < 0; }
    bool empty() const { return b[0] == 0; }
};

struct cv_node {
    uint8_t state[256] = {};
    cv_value value[256];
    std::unique_ptr<cv_node> child[256];
};

struct cv_trie {
    cv_node root;
    int min_len = 4;
    int max_len = 0;

    void insert(uint32_t wc, int len, const cv_value &v)
    {
        cv_node *n = &root;
        for (int i = 0; i < len; ++i) {
            auto b = static_cast<uint8_t>(wc >> (8 * (len - 1 - i)));
            if (i == len - 1) {
                n->state[b] = complete;
                n->value[b] = v;
            } else {
                n->state[b] = prefix;
                if (!n->child[b])
                    n->child[b] = std::make_unique<cv_node>();
                n = n->child[b].get();
            }
        }
        min_len = len < min_len ? len : min_len;
        max_len = len > max_len ? len : max_len;
    }
};

void put_value(FILE *out, const cv_value &v)
{
    for (int i = 0; i < v.size(); ++i)
        fprintf(out, "%02X", v.b[i]);
}

bool empty_state(const uint8_t &s) { return s == 0; }
bool empty_value(const cv_value &v) { return v.empty(); }

void state_list(FILE *out, const uint8_t *s)
{
    write_run_list(out, s, empty_state, [&](uint8_t v) { fprintf(out, "%02X", v); });
}

void value_list(FILE *out, const cv_value *v)
{
    write_run_list(out, v, empty_value, [&](const cv_value &x) { put_value(out, x); });
}

bool node_has_values(const cv_node &n)
{
    for (const cv_value &v : n.value)
        if (!v.empty())
            return true;
    return false;
}

// The shared layout: every distinct state array and value block once, numbered, then the
// nodes by number.
struct cv_tables {
    std::map<std::vector<uint8_t>, int> states;
    std::map<std::vector<cv_value>, int> values;
    std::vector<const cv_node *> state_order;
    std::vector<const cv_node *> value_order;
};

void collect(const cv_node &n, cv_tables &t)
{
    if (t.states.emplace(std::vector<uint8_t>(n.state, n.state + 256),
                         static_cast<int>(t.states.size()))
            .second)
        t.state_order.push_back(&n);
    if (node_has_values(n) &&
        t.values.emplace(std::vector<cv_value>(n.value, n.value + 256),
                         static_cast<int>(t.values.size()))
            .second)
        t.value_order.push_back(&n);
    for (int b = 0; b < 256; ++b)
        if (n.state[b] == prefix)
            collect(*n.child[b], t);
}

void shared_node(FILE *out, const cv_node &n, const cv_tables &t)
{
    bool values = node_has_values(n);
    int s = t.states.at(std::vector<uint8_t>(n.state, n.state + 256));
    int v = values ? t.values.at(std::vector<cv_value>(n.value, n.value + 256)) : 0;
    fprintf(out, "1 %d %d %d\n", values ? 1 : 0, s, v);
    for (int b = 0; b < 256; ++b)
        if (n.state[b] == prefix)
            shared_node(out, *n.child[b], t);
}

void write_cv_trie(FILE *out, const cv_trie &t)
{
    fprintf(out, "%d %d 3\n00\n", t.max_len, t.min_len);
    cv_tables tables;
    collect(t.root, tables);
    fprintf(out, "%zu %zu\n", tables.state_order.size(), tables.value_order.size());
    // The lists follow one another with nothing between them: a list's end record is
    // read without the white space after it.
    for (const cv_node *n : tables.state_order)
        state_list(out, n->state);
    for (const cv_node *n : tables.value_order)
        value_list(out, n->value);
    fputc('\n', out);
    shared_node(out, t.root, tables);
}

// A code set of the kit: its number and the C library's name of its converter.
struct codeset {
    uint16_t number;
    const char *iconv;
};
const codeset cp1252{0x04e4, "CP1252"};
const codeset latin1{0x0333, "ISO-8859-1"};
const codeset utf8{0xe01c, "UTF-8"};
const codeset eucjp{0xe007, "EUC-JP"};
const codeset thai{0xe01d, "TIS-620"};

struct pair_job {
    codeset source;
    codeset target;
};

std::vector<pair_job> pair_jobs()
{
    std::vector<pair_job> out;
    const std::pair<codeset, codeset> pairs[] = {
        {cp1252, latin1}, {latin1, utf8}, {cp1252, utf8}, {eucjp, utf8}, {thai, utf8}};
    for (const auto &[a, b] : pairs) {
        out.push_back({a, b});
        out.push_back({b, a});
    }
    return out;
}

struct conversion {
    std::vector<std::pair<const character *, cv_value>> entries;
};

// The target character the converter makes of one source character, when it makes exactly
// one: its bytes in v.
bool convert_one(iconv_t cd, const character &c, const std::set<std::string> &targets,
                 cv_value &v)
{
    std::string in = bytes_of(c.wc, c.len);
    char buf[16];
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *ip = in.data();
    size_t il = in.size();
    char *op = buf;
    size_t ol = sizeof buf;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    // A converter that keeps a state may still owe bytes; a text ends in the first state.
    if (r == 0 && il == 0)
        r = iconv(cd, nullptr, nullptr, &op, &ol);
    size_t n = sizeof buf - ol;
    if (r != 0 || il != 0 || n < 1 || n > 4 || targets.count(std::string(buf, n)) == 0)
        return false;
    v = cv_value{};
    v.b[0] = static_cast<uint8_t>(exact_flag | n);
    memcpy(v.b + 1, buf, n);
    return true;
}

bool build(const charset &src, const charset &tgt, conversion &cv, std::string &err)
{
    iconv_t cd = iconv_open(tgt.iconv_name.c_str(), src.iconv_name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        err = "no converter from " + src.iconv_name + " to " + tgt.iconv_name + ": " +
              strerror(errno);
        return false;
    }
    std::set<std::string> targets;
    for (const character &c : tgt.chars)
        targets.insert(bytes_of(c.wc, c.len));
    for (const character &c : src.chars) {
        cv_value v;
        if (!convert_one(cd, c, targets, v))
            continue;
        if (c.wc == 0)
            v.b[0] |= terminator_flag;
        cv.entries.emplace_back(&c, v);
    }
    iconv_close(cd);
    return true;
}

// Pairs the bytes that convert to nothing with the bytes nothing converts to, in order.
bool pair_leftovers(const charset &src, const charset &tgt, conversion &cv,
                    std::vector<character> &extra_sources, std::string &err)
{
    bool has_source[256] = {};
    bool has_target[256] = {};
    for (const auto &[c, v] : cv.entries) {
        has_source[c->wc] = true;
        has_target[v.b[1]] = true;
    }
    std::vector<int> from;
    std::vector<int> to;
    for (int b = 0; b < 256; ++b) {
        if (!has_source[b])
            from.push_back(b);
        if (!has_target[b])
            to.push_back(b);
    }
    if (from.size() != to.size()) {
        err = src.iconv_name + " to " + tgt.iconv_name + ": the leftover bytes do not pair";
        return false;
    }
    // The characters live in extra_sources, which is sized first so they stay in place.
    extra_sources.clear();
    extra_sources.reserve(from.size());
    for (size_t i = 0; i < from.size(); ++i) {
        extra_sources.push_back(character{static_cast<uint32_t>(from[i]), 1, 0});
        cv_value v;
        v.b[0] = substitute_flag | exact_flag | 1;
        v.b[1] = static_cast<uint8_t>(to[i]);
        cv.entries.emplace_back(&extra_sources.back(), v);
    }
    return true;
}

bool write_pair(const pair_job &job, const charset &src, const charset &tgt,
                const std::string &dir, std::string &err)
{
    conversion cv;
    if (!build(src, tgt, cv, err))
        return false;
    std::vector<character> extra;
    bool single = src.max_len == 1 && tgt.max_len == 1;
    if (single && !pair_leftovers(src, tgt, cv, extra, err))
        return false;
    cv_trie trie;
    float expansion = 0;
    for (const auto &[c, v] : cv.entries) {
        trie.insert(c->wc, c->len, v);
        float ratio = static_cast<float>(v.size() - 1) / static_cast<float>(c->len);
        expansion = ratio > expansion ? ratio : expansion;
    }
    if (cv.entries.empty()) {
        err = src.iconv_name + " to " + tgt.iconv_name + ": nothing converts";
        return false;
    }
    char name[32];
    snprintf(name, sizeof name, "%04x%04x.cvo", job.source.number, job.target.number);
    return write_file_whole(dir + "/" + name, err, [&](FILE *out) {
        fprintf(out, "FILE_TYPE=codeset_conversion_object\nCOMPILER_VERSION=9\nHEADER_LENGTH=5\n");
        fprintf(out, "SOURCE=%s\nTARGET=%s\n", src.iconv_name.c_str(), tgt.iconv_name.c_str());
        // No shift states on either side, no shift sequences.
        fprintf(out, "0 0\n0000\n");
        // Target shortest and longest character, the two code-set numbers, source shortest
        // and longest, and 0: a single-byte table is wanted where one can be made.
        fprintf(out, "%d %d %u %u %d %d 0\n", tgt.min_len, tgt.max_len, job.source.number,
                job.target.number, src.min_len, src.max_len);
        fprintf(out, "%.9g\n", static_cast<double>(expansion));
        write_cv_trie(out, trie);
    });
}

} // namespace

bool write_conversions(const std::string &lvx, std::string &err)
{
    std::string dir = lvx + "/cv9";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::map<uint16_t, charset> sets;
    for (const codeset &c : {cp1252, latin1, utf8, eucjp, thai}) {
        if (!load_charset(c.iconv, {}, sets[c.number], err))
            return false;
    }
    std::vector<pair_job> all = pair_jobs();
    std::vector<std::string> errors(all.size());
    std::vector<char> ok(all.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < all.size(); ++i)
        threads.emplace_back([&, i] {
            ok[i] = write_pair(all[i], sets.at(all[i].source.number),
                               sets.at(all[i].target.number), dir, errors[i])
                        ? 1
                        : 0;
        });
    for (std::thread &t : threads)
        t.join();
    for (size_t i = 0; i < all.size(); ++i) {
        if (ok[i] == 0) {
            err = errors[i];
            return false;
        }
    }
    return true;
}

} // namespace gen
