// The ODBC drivers' SQLSTATE map generator, run by the build: the drivers' own states and
// the states of the server's numbers into the two map files the drivers read.
//
//   odbc_mapgen DRIVER_LIST SERVER_LIST ODBC3_OUT ODBC2_OUT
//
// DRIVER_LIST holds one entry a line ('#' starts a comment): number, ODBC 3 SQLSTATE, ODBC 2
// SQLSTATE.  SERVER_LIST is the runtime's map list: sqlcode, message number, SQLSTATE (the
// ODBC 3 form; the ODBC 2 map takes its older form).  A number may appear once in each list;
// a driver entry stands for a number both lists hold.  Each output is "itox00", the entry
// count and the entries (number, second value, SQLSTATE) sorted by number from the highest
// down, all integers big-endian.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct entry {
    int32_t number;
    int32_t second;
    std::string state;
};

[[noreturn]] void die(const std::string &where, const std::string &what)
{
    std::cerr << "odbc_mapgen: " << where << ": " << what << "\n";
    std::exit(1);
}

bool parse_int(const std::string &s, int32_t &out)
{
    if (s.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool good_state(const std::string &s)
{
    return s.size() == 5 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) || std::isupper(c); });
}

// Lines of three fields, comments and blank lines left out.
std::vector<std::vector<std::string>> read_rows(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        die(path, "cannot be read");
    std::vector<std::vector<std::string>> rows;
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        if (size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;)
            f.push_back(w);
        if (f.empty())
            continue;
        if (f.size() != 3)
            die(path + ":" + std::to_string(lineno), "expected three fields");
        rows.push_back(f);
    }
    return rows;
}

// The ODBC 2 form of an ODBC 3 state of the server's numbers.
std::string odbc2_state(const std::string &s)
{
    static const std::map<std::string, std::string> older = {
        {"07009", "S1002"}, {"22007", "22008"}, {"22018", "22005"}, {"42S01", "S0001"},
        {"42S02", "S0002"}, {"42S11", "S0011"}, {"42S12", "S0012"}, {"42S21", "S0021"},
        {"42S22", "S0022"}, {"HY024", "S1009"}, {"HYT00", "S1T00"}, {"07002", "07001"}};
    if (auto it = older.find(s); it != older.end())
        return it->second;
    if (s.compare(0, 2, "HY") == 0)
        return "S1" + s.substr(2);
    return s;
}

void put32(std::string &out, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((u >> shift) & 0xFF));
}

void write_map(const std::string &path, std::vector<entry> entries)
{
    std::sort(entries.begin(), entries.end(), [](const entry &a, const entry &b) { return a.number > b.number; });
    std::string out = "itox00";
    put32(out, static_cast<int32_t>(entries.size()));
    for (const entry &e : entries) {
        put32(out, e.number);
        put32(out, e.second);
        out += e.state;
    }
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f || !f.write(out.data(), static_cast<std::streamsize>(out.size())))
            die(tmp, "cannot be written");
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
        die(path, "cannot be replaced");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5)
        die("usage", "odbc_mapgen DRIVER_LIST SERVER_LIST ODBC3_OUT ODBC2_OUT");
    std::map<int32_t, entry> odbc3, odbc2;
    for (const auto &f : read_rows(argv[1])) {
        int32_t n = 0;
        if (!parse_int(f[0], n) || !good_state(f[1]) || !good_state(f[2]))
            die(argv[1], "bad entry for " + f[0]);
        if (odbc3.count(n) != 0)
            die(argv[1], f[0] + " appears twice");
        odbc3[n] = {n, 0, f[1]};
        odbc2[n] = {n, 0, f[2]};
    }
    std::map<int32_t, bool> server_seen;
    for (const auto &f : read_rows(argv[2])) {
        int32_t n = 0, msgno = 0;
        if (!parse_int(f[0], n) || !parse_int(f[1], msgno) || !good_state(f[2]))
            die(argv[2], "bad entry for " + f[0]);
        if (server_seen[n])
            die(argv[2], f[0] + " appears twice");
        server_seen[n] = true;
        if (odbc3.count(n) != 0)
            continue;
        odbc3[n] = {n, msgno, f[2]};
        odbc2[n] = {n, msgno, odbc2_state(f[2])};
    }
    auto values = [](const std::map<int32_t, entry> &m) {
        std::vector<entry> v;
        for (const auto &kv : m)
            v.push_back(kv.second);
        return v;
    };
    write_map(argv[3], values(odbc3));
    write_map(argv[4], values(odbc2));
    return 0;
}
