// The SQLSTATE maps: the ODBC 2 map "/msg/clixmsg.pam" and the ODBC 3 map
// "/msg/cli3xmsg.pam" under VELMORTADIR, loaded at the first posting that needs one and kept
// until the library is unloaded.  A map that cannot be read leaves the default state and is
// tried again at the next posting.
#include "cli.h"

#include "vlmenv.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The six-byte mark "itox00" and a four-byte entry count.
constexpr size_t header_size = 10;
// Two four-byte numbers and five SQLSTATE characters, stored without a terminator.
constexpr size_t entry_size = 13;
constexpr size_t path_limit = 515;

cli_sqlstate_map g_maps[2];   // [0] ODBC 2, [1] ODBC 3; under cli_proc_lock

// Reads a big-endian number whatever the host's byte order. The bytes are widened to unsigned
// first, so that shifting a high byte of 0x80 or more does not overflow a signed int.
int32_t be32(const unsigned char *p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]));
}

bool read_file(const std::string &path, std::vector<unsigned char> &out)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    unsigned char chunk[4096];
    size_t n = 0;
    bool ok = true;
    // Growing the vector can throw; catching it here lets the file be closed and the failure
    // returned as false.
    try {
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            out.insert(out.end(), chunk, chunk + n);
    } catch (...) {
        ok = false;
    }
    // fread returns 0 at the end of the file and on a read error alike; only ferror tells them
    // apart.
    if (std::ferror(f) != 0)
        ok = false;
    std::fclose(f);
    return ok;
}

int32_t map_load(bool odbc3, cli_sqlstate_map *out)
{
    const char *dir = vlm_getenv("VELMORTADIR");
    if (dir == nullptr)
        return -1;
    std::string path = std::string(dir) + (odbc3 ? "/msg/cli3xmsg.pam" : "/msg/clixmsg.pam");
    if (path.size() > path_limit)
        return -1;
    std::vector<unsigned char> bytes;
    if (!read_file(path, bytes))
        return -1;
    return cli_sqlstate_map_parse(bytes.data(), bytes.size(), out);
}

} // namespace

// On success with entries, out owns an array that cli_sqlstate_map_release frees. The old pointer
// is overwritten without being freed, so out must not hold a loaded map.
int32_t cli_sqlstate_map_parse(const unsigned char *bytes, size_t size, cli_sqlstate_map *out)
{
    out->entries = nullptr;
    out->count = 0;
    if (bytes == nullptr || size < header_size || std::memcmp(bytes, "itox00", 6) != 0)
        return -1;
    // Taken as unsigned, so a count with its top bit set becomes a large number and not a negative
    // one.
    const int64_t claimed = static_cast<uint32_t>(be32(bytes + 6));
    // No more entries than the file holds, whatever its count says.
    const int64_t present = static_cast<int64_t>((size - header_size) / entry_size);
    // A 40-byte file has room for (40 - 10) / 13 = 2 entries, so a claimed count of 100 gives 2.
    const int64_t n = claimed < present ? claimed : present;
    if (n > INT32_MAX)
        return -1;
    if (n == 0)
        return 0;
    auto *entries = static_cast<cli_sqlstate_entry *>(std::calloc(static_cast<size_t>(n), sizeof(cli_sqlstate_entry)));
    if (entries == nullptr)
        return -1;
    for (int64_t i = 0; i < n; ++i) {
        const unsigned char *e = bytes + header_size + entry_size * static_cast<size_t>(i);
        entries[i].number = be32(e);
        entries[i].second = be32(e + 4);
        std::memcpy(entries[i].sqlstate, e + 8, 5);
        entries[i].sqlstate[5] = '\0';
    }
    out->entries = entries;
    out->count = static_cast<int32_t>(n);
    return 0;
}

// Relies on the file's order, which the parser does not check. Among 30, 20, 10 a search for 10
// meets 20 first, goes on to the right and finds it; an empty map starts with high at -1 and gives
// null.
const cli_sqlstate_entry *cli_sqlstate_search(const cli_sqlstate_map *map, int32_t number)
{
    // Sorted from the highest number down.
    int32_t low = 0, high = map->count - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const int32_t at = map->entries[middle].number;
        if (at == number)
            return &map->entries[middle];
        if (at > number)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

void cli_sqlstate_map_release(cli_sqlstate_map *map)
{
    std::free(map->entries);
    map->entries = nullptr;
    map->count = 0;
}

// out needs room for six bytes. The default state is written first, so each way out leaves a
// complete SQLSTATE there.
void cli_sqlstate_of(cli_handle *h, char *out, int32_t number)
{
    const bool odbc3 = cli_is_odbc3(h) != 0;
    std::memcpy(out, odbc3 ? "HY000" : "S1000", 6);
    int rc = plat_mutex_wait(cli_proc_lock);
    // An abandoned wait also gives this thread the mutex, so it goes on and releases it below;
    // after any other result nothing is held.
    if (rc != PLAT_WAIT_OBJECT_0 && rc != PLAT_WAIT_ABANDONED)
        return;
    cli_sqlstate_map &map = g_maps[odbc3 ? 1 : 0];
    // Null entries stand for "not loaded", so a valid file with no entries is also read again each
    // time.
    if (map.entries != nullptr || map_load(odbc3, &map) == 0) {
        if (const cli_sqlstate_entry *e = cli_sqlstate_search(&map, number); e != nullptr)
            std::memcpy(out, e->sqlstate, 6);
    }
    plat_mutex_release(cli_proc_lock);
}

// Takes no lock itself, unlike cli_sqlstate_of, so no posting may be running. The maps are left
// empty and usable, and a later posting would load them again.
void cli_sqlstate_maps_free()
{
    for (cli_sqlstate_map &map : g_maps)
        cli_sqlstate_map_release(&map);
}
