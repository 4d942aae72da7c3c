// The SQLSTATE map: the file that ships with the message files, its loading, and the
// SQLSTATE and message number of an sqlcode.
#include "sqlrt/sqli_diag.h"

#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "oslib/os_mutex_guard.h"
#include "oslib/vlmos.h"
#include "vlmmsg.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char map_magic[] = "itox00";
constexpr const char client_map[] = "citoxmsg.pam";
constexpr const char server_map[] = "itoxmsg.pam";
constexpr size_t map_max_size = SQLI_MAP_HEADER + SQLI_MAP_ENTRY * SQLI_MAP_MAX_ENTRIES;

// The loaded table: shared by every thread, written only under sqlstate_lock and, once
// loaded, never changed until it is dropped.
sqli_map_entry *g_table = nullptr;
int32_t g_count = 0;
bool g_loaded = false;
const char *g_name = client_map;

uint32_t get32(const unsigned char *p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void drop_table()
{
    crtv_free_if(g_table);
    g_table = nullptr;
    g_count = 0;
    g_loaded = false;
}

// Runs under sqlstate_lock.  0, or the error that keeps the map from being loaded.
int32_t load_map()
{
    const char *path = rmsgfname(g_name);
    FILE *f = path != nullptr && path[0] != '\0' ? crtv_fopen(path, "rb") : nullptr;
    if (f == nullptr)
        return g_name == client_map ? DIAG_E_NOMAP : DIAG_E_NOFILE;
    // One byte more than the largest map can hold, so that a longer file is seen.
    auto *bytes = static_cast<unsigned char *>(crtv_malloc(map_max_size + 1));
    if (bytes == nullptr) {
        crtv_fclose(f);
        return DIAG_E_NOMEM;
    }
    size_t n = 0;
    while (n < map_max_size + 1) {
        const size_t got = crtv_fread(bytes + n, 1, map_max_size + 1 - n, f);
        if (got == 0)
            break;
        n += got;
    }
    crtv_fclose(f);
    sqli_map_entry *table = nullptr;
    int32_t count = 0;
    const int32_t rc = sqli_sqlstate_decode(bytes, n, &table, &count);
    crtv_free(bytes);
    if (rc != 0)
        return rc;
    g_table = table;
    g_count = count;
    g_loaded = true;
    return 0;
}

// A map that cannot be read is reported beside the status, not in its place: the error
// being recorded keeps its sqlcode, SQLSTATE reads "IX001" and a diagnostics record carries
// the map's error (once per statement).
void note_map_failure(int32_t err, sqlitcb *s)
{
    if (s->sqlcode == nullptr)
        return;
    const sqli_diag_area *d = s->diag;
    if (d == nullptr || d->count == 0 || d->recs[d->count - 1].sqlcode != err) {
        const int32_t was = *s->sqlcode;
        *s->sqlcode = err;
        sqli_diag_record(s);
        *s->sqlcode = was;
    }
    if (s->sqlstate != nullptr)
        std::memcpy(s->sqlstate, "IX001", 6);
}

// The SQLSTATE and message number of an sqlcode; -1 when the map cannot be read (noted in
// the status when `note`).
int32_t lookup(char *out, int32_t code, const char *w, sqlitcb *s, bool note)
{
    int32_t err = 0;
    sqli_map_entry hit{};
    const sqli_map_entry *e = nullptr;
    {
        os_mutex_guard hold(sqlstate_lock);
        if (!hold.held())
            return -1;
        err = g_loaded ? 0 : load_map();
        // The search runs under the lock too: a change of map name frees the table.
        e = err == 0 ? sqli_sqlstate_find(g_table, g_count, code) : nullptr;
        if (e != nullptr)
            hit = *e;
    }
    if (err != 0) {
        if (note)
            note_map_failure(err, s);
        return -1;
    }
    if (e == nullptr) {
        std::memcpy(out, code == DIAG_SRV_ROUTINE ? "*****" : "IX000", 6);
        return 0;
    }
    if (code == 0 && w != nullptr && w[0] != '\0') {
        std::memmove(out, w, 5);
        out[5] = '\0';
        return sqli_warn_msgno(out);
    }
    std::memcpy(out, hit.sqlstate, 6);
    return hit.msgno;
}

struct warn_number {
    const char *state;
    int32_t msgno;
};

const warn_number warn_numbers[] = {
    {"01000", 36001}, {"01003", 36003}, {"01004", 36004}, {"01006", 36006}, {"01007", 36117},
    {"01I01", 36106}, {"01I03", 36108}, {"01I04", 36109}, {"01I05", 36110}, {"01I06", 36112},
    {"01I07", 36111}, {"01I08", 36113}, {"01I09", 36114},
};

} // namespace

int32_t sqli_sqlstate_decode(const unsigned char *bytes, size_t n, sqli_map_entry **table,
                             int32_t *count)
{
    *table = nullptr;
    *count = 0;
    if (bytes == nullptr || n < SQLI_MAP_HEADER || std::memcmp(bytes, map_magic, 6) != 0)
        return DIAG_E_BADMAP;
    const uint32_t entries = get32(bytes + 6);
    // Exactly the header's entries: a table that the search cannot leave.
    if (entries > static_cast<uint32_t>(SQLI_MAP_MAX_ENTRIES) ||
        n - SQLI_MAP_HEADER != SQLI_MAP_ENTRY * entries)
        return DIAG_E_BADMAP;
    auto *t = static_cast<sqli_map_entry *>(crtv_zalloc(sizeof(sqli_map_entry) * (entries > 0 ? entries : 1)));
    if (t == nullptr)
        return DIAG_E_NOMEM;
    const unsigned char *p = bytes + SQLI_MAP_HEADER;
    for (uint32_t i = 0; i < entries; ++i, p += SQLI_MAP_ENTRY) {
        t[i].sqlcode = static_cast<int32_t>(get32(p));
        t[i].msgno = static_cast<int32_t>(get32(p + 4));
        std::memcpy(t[i].sqlstate, p + 8, 5);
        t[i].sqlstate[5] = '\0';
        // The binary search relies on strictly descending sqlcodes; a message number is a
        // message's, never negative.
        if ((i > 0 && t[i].sqlcode >= t[i - 1].sqlcode) || t[i].msgno < 0) {
            crtv_free(t);
            return DIAG_E_BADMAP;
        }
    }
    *table = t;
    *count = static_cast<int32_t>(entries);
    return 0;
}

const sqli_map_entry *sqli_sqlstate_find(const sqli_map_entry *table, int32_t count, int32_t code)
{
    int16_t low = 0;
    auto high = static_cast<int16_t>(count - 1);
    while (low <= high) {
        const auto mid = static_cast<int16_t>(low + (high - low) / 2);
        if (table[mid].sqlcode == code)
            return &table[mid];
        if (table[mid].sqlcode < code)
            high = static_cast<int16_t>(mid - 1);
        else
            low = static_cast<int16_t>(mid + 1);
    }
    return nullptr;
}

int32_t sqli_sqlstate_of(char *out, int32_t code, const char *w, sqlitcb *s)
{
    return lookup(out, code, w, s, false);
}

int32_t sqli_sqlstate_set(sqlitcb *s)
{
    if (s->diag == nullptr && sqli_diag_clear(s) != 0)
        return -1;
    if (s->sqlstate == nullptr)
        return -1;
    char w[6];
    std::memcpy(w, s->diag->recs[0].sqlstate, 6);
    w[5] = '\0';
    const int32_t code = s->sqlcode != nullptr ? *s->sqlcode : 0;
    if (lookup(s->sqlstate, code, w, s, true) >= 0)
        return 0;
    // A clean status keeps its SQLSTATE whatever the map.
    if (code == 0)
        std::memcpy(s->sqlstate, w[0] != '\0' ? w : "00000", 6);
    return -1;
}

int32_t sqli_warn_msgno(const char *state)
{
    if (state == nullptr)
        return 0;
    for (const warn_number &w : warn_numbers)
        if (std::strcmp(w.state, state) == 0)
            return w.msgno;
    return 0;
}

int32_t sqli_sqlstate_mapsel(int32_t letter)
{
    const char *name = letter == 's' ? server_map : letter == 'c' ? client_map : nullptr;
    if (name == nullptr)
        return -1;
    os_mutex_guard hold(sqlstate_lock);
    if (!hold.held())
        return -1;
    if (name != g_name) {
        drop_table();
        g_name = name;
    }
    return 0;
}

void sqli_diag_msgfree()
{
    // Process detach: no other thread runs any more.
    drop_table();
    g_name = client_map;
}
