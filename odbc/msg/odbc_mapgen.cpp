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
#include <map>
#include <string>
#include <vector>

#include "sqlstate_lists.h"

namespace {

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

} // namespace

int main(int argc, char **argv)
{
    mapgen::program = "odbc_mapgen";
    if (argc != 5)
        mapgen::die("usage", "odbc_mapgen DRIVER_LIST SERVER_LIST ODBC3_OUT ODBC2_OUT");
    std::map<int32_t, mapgen::entry> odbc3, odbc2;
    for (const mapgen::row &r : mapgen::read_rows(argv[1])) {
        int32_t n = 0;
        if (!mapgen::parse_int(r.f[0], INT32_MIN, INT32_MAX, n) || !mapgen::good_state(r.f[1]) ||
            !mapgen::good_state(r.f[2]))
            mapgen::die(r.where, "bad entry for " + r.f[0]);
        if (odbc3.count(n) != 0)
            mapgen::die(r.where, r.f[0] + " appears twice");
        odbc3[n] = {n, 0, r.f[1]};
        odbc2[n] = {n, 0, r.f[2]};
    }
    // The server's numbers that the drivers do not name themselves.
    for (const mapgen::entry &e : mapgen::read_runtime_list(argv[2])) {
        if (odbc3.count(e.number) != 0)
            continue;
        odbc3[e.number] = e;
        odbc2[e.number] = {e.number, e.second, odbc2_state(e.state)};
    }
    auto values = [](const std::map<int32_t, mapgen::entry> &m) {
        std::vector<mapgen::entry> v;
        for (const auto &kv : m)
            v.push_back(kv.second);
        return v;
    };
    mapgen::write_map(values(odbc3), {argv[3]});
    mapgen::write_map(values(odbc2), {argv[4]});
    return 0;
}
