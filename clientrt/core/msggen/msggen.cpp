// Message-file generator, run by the build: turns the message lists (one text per number)
// into the binary message files of the installation and the range table of the runtime.
//
//   msggen --ranges RANGES --out DIR --table TABLE.cpp LIST.txt...
//
// Each LIST.txt becomes DIR/LIST.iem.  Every number of a list must belong to that file by
// the range table (numbers no row covers belong to os.iem); a number may appear once.
#include "core/msgfile_format.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct range_row {
    long product;
    long low;
    long high;
    std::string file;
};

struct message {
    int32_t number;
    std::string text;
};

[[noreturn]] void die(const std::string &where, const std::string &what)
{
    std::cerr << "msggen: " << where << ": " << what << "\n";
    std::exit(1);
}

bool parse_long(const std::string &s, long &out)
{
    if (s.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    out = std::strtol(s.c_str(), &end, 10);
    return errno == 0 && end != nullptr && *end == '\0';
}

std::string base_name(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool skip_line(const std::string &line)
{
    size_t i = line.find_first_not_of(" \t\r");
    return i == std::string::npos || line[i] == '#';
}

std::vector<range_row> read_ranges(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        die(path, "cannot be read");
    std::vector<range_row> rows;
    std::string line;
    for (int no = 1; std::getline(in, line); ++no) {
        if (skip_line(line))
            continue;
        std::istringstream fields(line);
        std::string p, lo, hi, file, extra;
        fields >> p >> lo >> hi >> file >> extra;
        range_row r{};
        if (!parse_long(p, r.product) || !parse_long(lo, r.low) || !parse_long(hi, r.high) ||
            file.empty() || !extra.empty() || r.product == 0 || r.low < 0 || r.high < r.low ||
            r.high > 0x7FFFFFFFL)
            die(path + ":" + std::to_string(no), "expected: product low high file");
        r.file = file;
        rows.push_back(r);
    }
    return rows;
}

std::string file_of(const std::vector<range_row> &rows, int32_t number)
{
    long long a = number < 0 ? -static_cast<long long>(number) : number;
    for (const auto &r : rows)
        if (a >= r.low && a <= r.high)
            return r.file;
    return "os.iem";
}

std::string unescape(const std::string &s, const std::string &where)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size())
            die(where, "a text ends with a lone backslash");
        switch (s[i]) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            die(where, std::string("unknown escape \\") + s[i]);
        }
    }
    return out;
}

std::vector<message> read_list(const std::string &path, const std::vector<range_row> &rows)
{
    std::ifstream in(path);
    if (!in)
        die(path, "cannot be read");
    const std::string file = base_name(path) + ".iem";
    std::vector<message> out;
    std::string line;
    for (int no = 1; std::getline(in, line); ++no) {
        const std::string where = path + ":" + std::to_string(no);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (skip_line(line))
            continue;
        size_t gap = line.find_first_of(" \t");
        if (gap == std::string::npos)
            die(where, "expected: number, white space, text");
        long number = 0;
        if (!parse_long(line.substr(0, gap), number) || number < INT32_MIN || number > INT32_MAX)
            die(where, "bad message number");
        size_t start = line.find_first_not_of(" \t", gap);
        std::string text = unescape(start == std::string::npos ? "" : line.substr(start), where);
        text += '\n';
        if (text.size() > MSGF_MAX_TEXT)
            die(where, "text longer than 65535 bytes");
        if (file_of(rows, static_cast<int32_t>(number)) != file)
            die(where, "number " + std::to_string(number) + " belongs to " +
                           file_of(rows, static_cast<int32_t>(number)) + ", not " + file);
        out.push_back({static_cast<int32_t>(number), text});
    }
    std::sort(out.begin(), out.end(),
              [](const message &a, const message &b) { return a.number < b.number; });
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i].number == out[i - 1].number)
            die(path, "number " + std::to_string(out[i].number) + " appears twice");
    if (out.size() > MSGF_MAX_ENTRIES)
        die(path, "more than 65535 messages");
    return out;
}

std::vector<unsigned char> encode(const std::vector<message> &msgs, const std::string &where)
{
    bool long_entries = false;
    for (const auto &m : msgs)
        long_entries = long_entries || m.number < INT16_MIN || m.number > INT16_MAX;
    const uint32_t esize = long_entries ? MSGF_LONG_ENTRY : MSGF_SHORT_ENTRY;
    std::vector<unsigned char> out(MSGF_HEADER_SIZE + esize * msgs.size());
    msgf_put(out.data(), long_entries ? MSGF_MAGIC_LONG : MSGF_MAGIC_SHORT, 2);
    msgf_put(out.data() + 2, static_cast<uint32_t>(msgs.size()), 2);
    for (size_t i = 0; i < msgs.size(); ++i) {
        if (out.size() + msgs[i].text.size() > 0x7FFFFFFFu)
            die(where, "message file larger than 2 GB");
        msgf_entry e{msgs[i].number, static_cast<uint16_t>(msgs[i].text.size()),
                     static_cast<uint32_t>(out.size())};
        msgf_encode(out.data() + MSGF_HEADER_SIZE + esize * i, e, long_entries);
        out.insert(out.end(), msgs[i].text.begin(), msgs[i].text.end());
    }
    return out;
}

// Writes through a temporary file and a rename, so that a reader never sees half a file.
void write_file(const std::string &path, const void *data, size_t n)
{
    const std::string tmp = path + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr)
        die(tmp, std::strerror(errno));
    bool ok = std::fwrite(data, 1, n, f) == n;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0)
        die(path, "cannot be written");
}

std::string c_string(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string range_table(const std::vector<range_row> &rows, const std::string &source)
{
    std::string out = "// Generated by msggen from " + source + "; do not edit.\n";
    out += "#include \"core/msgfile_format.h\"\n\n";
    out += "extern const msg_range msg_range_table[] = {\n";
    for (const auto &r : rows)
        out += "    {" + std::to_string(r.product) + ", " + std::to_string(r.low) + ", " +
               std::to_string(r.high) + ", " + c_string(r.file) + "},\n";
    out += "    {0, 0, 0, nullptr},\n};\n";
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    std::string ranges, out_dir, table;
    std::vector<std::string> lists;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--ranges" || a == "--out" || a == "--table") && i + 1 < argc) {
            (a == "--ranges" ? ranges : a == "--out" ? out_dir : table) = argv[++i];
        } else if (a.rfind("--", 0) == 0) {
            die(a, "unknown option");
        } else {
            lists.push_back(a);
        }
    }
    if (ranges.empty() || out_dir.empty() || table.empty())
        die("usage", "msggen --ranges RANGES --out DIR --table TABLE.cpp LIST.txt...");
    const auto rows = read_ranges(ranges);
    for (const auto &list : lists) {
        const auto msgs = read_list(list, rows);
        const auto bytes = encode(msgs, list);
        write_file(out_dir + "/" + base_name(list) + ".iem", bytes.data(), bytes.size());
    }
    const std::string text = range_table(rows, base_name(ranges) + ".txt");
    write_file(table, text.data(), text.size());
    return 0;
}
