// What the build's SQLSTATE map generators share: the check of a list's fields, the reading
// of the runtime's list (sqlcode, message number, SQLSTATE a line; '#' starts a comment)
// and the writing of a map file ("itox00", the entry count and the entries, sorted by number
// from the highest down, all integers big-endian).  A generator stops with a line that says
// which file and line are wrong.
#ifndef CLIENTRT_SQLRT_MAPGEN_SQLSTATE_LISTS_H
#define CLIENTRT_SQLRT_MAPGEN_SQLSTATE_LISTS_H

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace mapgen {

// The generator's name, in front of every complaint.
inline const char *program = "mapgen";

struct entry {
    int32_t number;
    int32_t second;       // the message number
    std::string state;
};

[[noreturn]] inline void die(const std::string &where, const std::string &what)
{
    std::cerr << program << ": " << where << ": " << what << "\n";
    std::exit(1);
}

inline bool parse_int(const std::string &s, long min, long max, int32_t &out)
{
    if (s.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0' || v < min || v > max)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

inline bool good_state(const std::string &s)
{
    return s.size() == 5 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) || std::isupper(c); });
}

// The lines of three fields of a list, with their places, comments and blank lines left out.
struct row {
    std::string where;
    std::string f[3];
};
inline std::vector<row> read_rows(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        die(path, "cannot be read");
    std::vector<row> rows;
    std::string line;
    for (int no = 1; std::getline(in, line); ++no) {
        if (size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream fields(line);
        row r{path + ":" + std::to_string(no), {}};
        std::string extra;
        if (!(fields >> r.f[0]))
            continue;
        if (!(fields >> r.f[1] >> r.f[2]) || (fields >> extra))
            die(r.where, "expected three fields");
        rows.push_back(r);
    }
    return rows;
}

// The runtime's list: sqlcode, message number, SQLSTATE; each sqlcode once, sorted from the
// highest down, at most as many as the runtime's search can index.
inline std::vector<entry> read_runtime_list(const std::string &path)
{
    std::vector<entry> out;
    for (const row &r : read_rows(path)) {
        entry e{};
        if (!parse_int(r.f[0], INT32_MIN, INT32_MAX, e.number) || !parse_int(r.f[1], 0, INT32_MAX, e.second) ||
            !good_state(r.f[2]))
            die(r.where, "expected: sqlcode, message number, SQLSTATE");
        e.state = r.f[2];
        out.push_back(e);
    }
    std::sort(out.begin(), out.end(), [](const entry &a, const entry &b) { return a.number > b.number; });
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i].number == out[i - 1].number)
            die(path, "sqlcode " + std::to_string(out[i].number) + " appears twice");
    if (out.size() > 32767)
        die(path, "more entries than the runtime's search can index");
    return out;
}

// The map file of the entries (sorted here), written to each path.
inline void write_map(std::vector<entry> entries, const std::vector<std::string> &paths)
{
    std::sort(entries.begin(), entries.end(), [](const entry &a, const entry &b) { return a.number > b.number; });
    auto put32 = [](std::string &out, int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((u >> shift) & 0xFF));
    };
    std::string bytes = "itox00";
    put32(bytes, static_cast<int32_t>(entries.size()));
    for (const entry &e : entries) {
        put32(bytes, e.number);
        put32(bytes, e.second);
        bytes += e.state;
    }
    for (const std::string &path : paths) {
        const std::string tmp = path + ".tmp";
        {
            std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
            if (!f || !f.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
                die(tmp, "cannot be written");
        }
        if (std::rename(tmp.c_str(), path.c_str()) != 0)
            die(path, "cannot be replaced");
    }
}

} // namespace mapgen

#endif
