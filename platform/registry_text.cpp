// The registry store's hive in memory and in its text form.
//
// Hive file format (lines; blank lines and lines starting with ';' are ignored):
//   velmkit registry hive 1
//   [Software\Velmkit\Client\Environment]      a key, by its path from the root
//   "DBDATE" sz "DMY4/"                        a text
//   "Retries" dword 0x00000003                 a 32-bit number
//   "Protocols" multi "onsoctcp" "olsoctcp"    a list of texts
//   "Seed" hex 01a0ff                          bytes
//   end                                        the last line: a file without it is refused
// Texts are quoted with the escapes \\ \" \n \r \t \xHH; key names escape the bytes
// below 0x20, 0x7f, '%', '[' and ']' as %HH.
#include "registry_tree.h"
#include "platform/hex_digit.h"

#include "platform/names.h"
#include "platform/registry.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace reg_tree {

namespace {

constexpr const char *hive_header = "velmkit registry hive 1";

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

reg_key *child_of(reg_key *k, std::string_view name)
{
    for (auto &c : k->subkeys)
        if (plat_same_name(c->name, name))
            return c.get();
    return nullptr;
}

} // namespace

// Splits a key path; false for an empty segment or one that is too long.
bool split_path(std::string_view path, std::vector<std::string> &out)
{
    out.clear();
    if (path.empty())
        return true;
    size_t start = 0;
    for (;;) {
        size_t end = path.find('\\', start);
        std::string_view seg = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
        if (seg.empty() || seg.size() > max_key_segment || out.size() >= max_key_depth)
            return false;
        out.emplace_back(seg);
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

reg_key::~reg_key()
{
    // Children are moved onto a list of our own before they go, so that no destructor
    // below this one has subkeys left to destroy.
    std::vector<std::unique_ptr<reg_key>> pending = std::move(subkeys);
    while (!pending.empty()) {
        std::unique_ptr<reg_key> k = std::move(pending.back());
        pending.pop_back();
        for (auto &c : k->subkeys)
            pending.push_back(std::move(c));
        k->subkeys.clear();
    }
}

reg_key *find_key(reg_key *root, const std::vector<std::string> &segs, bool create)
{
    reg_key *k = root;
    for (const auto &s : segs) {
        reg_key *c = child_of(k, s);
        if (c == nullptr) {
            if (!create)
                return nullptr;
            k->subkeys.push_back(std::make_unique<reg_key>());
            c = k->subkeys.back().get();
            c->name = s;
        }
        k = c;
    }
    return k;
}

reg_value *value_of(reg_key *k, std::string_view name)
{
    for (auto &v : k->values)
        if (plat_same_name(v.name, name))
            return &v;
    return nullptr;
}

namespace {

const char hex_digits[] = "0123456789abcdef";

void put_quoted(std::string &out, std::string_view s)
{
    out += '"';
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                out += "\\x";
                out += hex_digits[c >> 4];
                out += hex_digits[c & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void put_key_segment(std::string &out, std::string_view s)
{
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f || c == '%' || c == '[' || c == ']') {
            out += '%';
            out += hex_digits[c >> 4];
            out += hex_digits[c & 15];
        } else {
            out += ch;
        }
    }
}

void put_value(std::string &out, const reg_value &v)
{
    put_quoted(out, v.name);
    switch (v.type) {
    case PLAT_REG_SZ:
        out += " sz ";
        put_quoted(out, v.data);
        break;
    case PLAT_REG_DWORD: {
        uint32_t n = 0;
        std::memcpy(&n, v.data.data(), sizeof n);
        out += " dword 0x";
        for (int shift = 28; shift >= 0; shift -= 4)
            out += hex_digits[(n >> shift) & 15];
        break;
    }
    case PLAT_REG_MULTI_SZ: {
        out += " multi";
        size_t pos = 0;
        while (pos < v.data.size() && v.data[pos] != '\0') {
            size_t end = v.data.find('\0', pos);
            out += ' ';
            put_quoted(out, std::string_view(v.data).substr(pos, end - pos));
            pos = end + 1;
        }
        break;
    }
    default:
        out += " hex";
        if (!v.data.empty())
            out += ' ';
        for (char ch : v.data) {
            auto c = static_cast<unsigned char>(ch);
            out += hex_digits[c >> 4];
            out += hex_digits[c & 15];
        }
    }
    out += '\n';
}

// Writes every key in depth-first order, each under its full path, walking with a list of
// its own rather than recursion.
void put_keys(std::string &out, const reg_key &root)
{
    struct step {
        const reg_key *key;
        std::string path;
    };
    std::vector<step> pending;
    pending.push_back({&root, std::string()});
    while (!pending.empty()) {
        step s = std::move(pending.back());
        pending.pop_back();
        const reg_key &k = *s.key;
        if (!s.path.empty() || !k.values.empty()) {
            out += '[';
            out += s.path;
            out += "]\n";
            for (const auto &v : k.values)
                put_value(out, v);
        }
        // Pushed last to first, so that subkeys come out in the order they were made.
        for (auto c = k.subkeys.rbegin(); c != k.subkeys.rend(); ++c) {
            std::string sub = s.path;
            if (!sub.empty())
                sub += '\\';
            put_key_segment(sub, (*c)->name);
            pending.push_back({c->get(), std::move(sub)});
        }
    }
}

} // namespace

std::string serialize(const reg_key &root)
{
    std::string out = hive_header;
    out += '\n';
    put_keys(out, root);
    out += "end\n";
    return out;
}

namespace {

// A cursor over one line of the file.
struct line_reader {
    std::string_view s;
    size_t pos = 0;

    bool at_end() const { return pos == s.size(); }
    bool take(char c)
    {
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool word(std::string_view w)
    {
        if (s.substr(pos, w.size()) != w)
            return false;
        pos += w.size();
        return true;
    }
    bool quoted(std::string &out)
    {
        out.clear();
        if (!take('"'))
            return false;
        while (pos < s.size()) {
            char c = s[pos++];
            if (c == '"')
                return true;
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos >= s.size())
                return false;
            char e = s[pos++];
            switch (e) {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x': {
                if (pos + 2 > s.size())
                    return false;
                int hi = plat_hex_value(s[pos]), lo = plat_hex_value(s[pos + 1]);
                if (hi < 0 || lo < 0)
                    return false;
                out += static_cast<char>(hi * 16 + lo);
                pos += 2;
                break;
            }
            default:
                return false;
            }
            if (out.size() > max_data_bytes)
                return false;
        }
        return false;
    }
};

bool parse_key_line(std::string_view line, std::vector<std::string> &segs)
{
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return false;
    std::string_view body = line.substr(1, line.size() - 2);
    std::string decoded;
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c == '[' || c == ']' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
        if (c == '%') {
            if (i + 2 >= body.size())
                return false;
            int hi = plat_hex_value(body[i + 1]), lo = plat_hex_value(body[i + 2]);
            if (hi < 0 || lo < 0 || hi * 16 + lo == 0 || hi * 16 + lo == '\\')
                return false;
            decoded += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            decoded += c;
        }
    }
    return split_path(decoded, segs);
}

bool parse_value_line(std::string_view line, reg_value &v)
{
    line_reader r{line};
    if (!r.quoted(v.name) || v.name.size() > max_value_name || !r.take(' '))
        return false;
    v.data.clear();
    if (r.word("sz ")) {
        v.type = PLAT_REG_SZ;
        if (!r.quoted(v.data) || v.data.find('\0') != std::string::npos)
            return false;
    } else if (r.word("dword 0x")) {
        v.type = PLAT_REG_DWORD;
        uint32_t n = 0;
        int digits = 0;
        while (!r.at_end()) {
            int h = plat_hex_value(r.s[r.pos]);
            if (h < 0 || ++digits > 8)
                return false;
            n = n * 16 + static_cast<uint32_t>(h);
            ++r.pos;
        }
        if (digits == 0)
            return false;
        v.data.assign(reinterpret_cast<const char *>(&n), sizeof n);
    } else if (r.word("multi")) {
        v.type = PLAT_REG_MULTI_SZ;
        std::string item;
        while (r.take(' ')) {
            if (!r.quoted(item) || item.empty() || item.find('\0') != std::string::npos)
                return false;
            v.data += item;
            v.data += '\0';
            if (v.data.size() > max_data_bytes)
                return false;
        }
        v.data += '\0';
    } else if (r.word("hex")) {
        v.type = PLAT_REG_BINARY;
        if (r.take(' ')) {
            while (!r.at_end()) {
                if (r.pos + 2 > r.s.size())
                    return false;
                int hi = plat_hex_value(r.s[r.pos]);
                int lo = plat_hex_value(r.s[r.pos + 1]);
                if (hi < 0 || lo < 0)
                    return false;
                v.data += static_cast<char>(hi * 16 + lo);
                r.pos += 2;
            }
            if (v.data.empty() || v.data.size() > max_data_bytes)
                return false;
        }
    } else {
        return false;
    }
    return r.at_end();
}

} // namespace

namespace {

// Keys and values by name while a hive is read, so that a hive of many thousand keys side
// by side (or values in one key) is read in linear time, not by a scan per line.  Names are
// keyed by their parent and lower-cased, as they compare.
class parse_index {
public:
    reg_key *child(reg_key *parent, const std::string &name)
    {
        auto [it, made] = keys_.try_emplace(id_of(parent, name), nullptr);
        if (made) {
            parent->subkeys.push_back(std::make_unique<reg_key>());
            it->second = parent->subkeys.back().get();
            it->second->name = name;
        }
        return it->second;
    }
    // False when the key has a value of that name already.
    bool add_value(const reg_key *k, const std::string &name)
    {
        return values_.insert(id_of(k, name)).second;
    }

private:
    static std::string id_of(const reg_key *k, const std::string &name)
    {
        std::string id(reinterpret_cast<const char *>(&k), sizeof k);
        for (char c : name)
            id += ascii_lower(c);
        return id;
    }
    std::unordered_map<std::string, reg_key *> keys_;
    std::unordered_set<std::string> values_;
};

} // namespace

// Parses a whole hive into an empty root; false when any line is malformed, a key is
// nested too deep, or the end line is missing.
bool parse(std::string_view text, reg_key &root)
{
    size_t pos = 0;
    bool first = true, ended = false;
    reg_key *current = nullptr;
    std::unordered_set<const reg_key *> seen;
    parse_index index;
    std::vector<std::string> segs;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos)
            nl = text.size();
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl == text.size() ? nl : nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (first) {
            if (line != hive_header)
                return false;
            first = false;
            continue;
        }
        if (line.empty() || line.front() == ';')
            continue;
        if (ended)
            return false;
        if (line == "end") {
            ended = true;
            continue;
        }
        if (line.front() == '[') {
            if (!parse_key_line(line, segs))
                return false;
            current = &root;
            for (const auto &seg : segs)
                current = index.child(current, seg);
            if (!seen.insert(current).second)
                return false;   // a key written twice
            continue;
        }
        reg_value v;
        if (current == nullptr || !parse_value_line(line, v) || !index.add_value(current, v.name))
            return false;
        current->values.push_back(std::move(v));
    }
    return !first && ended;
}

} // namespace reg_tree
