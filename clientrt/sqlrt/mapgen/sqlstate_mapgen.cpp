// SQLSTATE map generator, run by the build: turns the text list of sqlcodes, message
// numbers and SQLSTATEs into the binary map files that ship with the message files.
//
//   sqlstate_mapgen LIST OUT.pam...
//
// The list holds one entry a line ('#' starts a comment): sqlcode, message number,
// SQLSTATE (five letters or digits).  An sqlcode may appear once.  Each output is written
// as "itox00", the entry count and the entries sorted by sqlcode from the highest down, all
// integers big-endian.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct entry {
    int32_t sqlcode;
    int32_t msgno;
    std::string state;
};

[[noreturn]] void die(const std::string &where, const std::string &what)
{
    std::cerr << "sqlstate_mapgen: " << where << ": " << what << "\n";
    std::exit(1);
}

bool parse_int(const std::string &s, long min, long max, int32_t &out)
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

bool good_state(const std::string &s)
{
    return s.size() == 5 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) || std::isupper(c); });
}

std::vector<entry> read_list(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        die(path, "cannot be read");
    std::vector<entry> out;
    std::string line;
    for (int no = 1; std::getline(in, line); ++no) {
        if (size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream fields(line);
        std::string code, msg, state, extra;
        if (!(fields >> code))
            continue;
        fields >> msg >> state >> extra;
        entry e{};
        const std::string where = path + ":" + std::to_string(no);
        if (!parse_int(code, INT32_MIN, INT32_MAX, e.sqlcode) || !parse_int(msg, 0, INT32_MAX, e.msgno) ||
            !good_state(state) || !extra.empty())
            die(where, "expected: sqlcode, message number, SQLSTATE");
        e.state = state;
        out.push_back(e);
    }
    std::sort(out.begin(), out.end(), [](const entry &a, const entry &b) { return a.sqlcode > b.sqlcode; });
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i].sqlcode == out[i - 1].sqlcode)
            die(path, "sqlcode " + std::to_string(out[i].sqlcode) + " appears twice");
    if (out.size() > 32767)
        die(path, "more entries than the runtime's search can index");
    return out;
}

void put32(std::string &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xff));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::cerr << "usage: sqlstate_mapgen LIST OUT.pam...\n";
        return 2;
    }
    const std::vector<entry> entries = read_list(argv[1]);
    std::string bytes = "itox00";
    put32(bytes, static_cast<uint32_t>(entries.size()));
    for (const entry &e : entries) {
        put32(bytes, static_cast<uint32_t>(e.sqlcode));
        put32(bytes, static_cast<uint32_t>(e.msgno));
        bytes += e.state;
    }
    for (int i = 2; i < argc; ++i) {
        std::ofstream out(argv[i], std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
            die(argv[i], "cannot be written");
    }
    return 0;
}
