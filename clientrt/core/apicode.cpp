// The byte-translation file named by DBAPICODE: two fixed 256-byte tables that take the
// place of code-set conversion for text received from and sent to the server.
#include "core/text_helpers.h"

#include "core/layer_services.h"
#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "oslib/os_leaf_lock.h"
#include "vlmenv.h"
#include "vlmmsg.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

constexpr char magic[] = "crtc00";
constexpr size_t magic_len = 6;
constexpr size_t table_len = 256;
static_assert(APICODE_FILE_SIZE == magic_len + 2 * table_len);

uint8_t to_client[table_len];
uint8_t to_server[table_len];
std::atomic<bool> loaded{false};
// The first users may arrive together; one of them reads the file.
os_leaf_lock load_lock;

void record_load_error(int32_t code) { sqli_seterr_ix001(code, rt_check_sqli()); }

// Reads the file's bytes (at most APICODE_FILE_SIZE of them are looked at).
int32_t read_table_file(FILE *f)
{
    unsigned char bytes[APICODE_FILE_SIZE];
    size_t n = crtv_fread(bytes, 1, sizeof bytes, f);
    return apicode_decode(bytes, n, to_client, to_server);
}

int32_t load_tables()
{
    if (loaded.load(std::memory_order_acquire))
        return 0;
    os_leaf_hold hold(load_lock);
    if (loaded.load(std::memory_order_relaxed))
        return 0;
    const char *name = vlm_getenv("DBAPICODE");
    const char *path = name != nullptr ? rmsgfname(name) : nullptr;
    if (path == nullptr || path[0] == '\0') {
        record_load_error(APICODE_UNSET);
        return -1;
    }
    FILE *f = crtv_fopen(path, "rb");
    if (f == nullptr) {
        record_load_error(APICODE_NO_OPEN);
        return -1;
    }
    int32_t rc = read_table_file(f);
    crtv_fclose(f);
    if (rc != 0) {
        record_load_error(rc);
        return -1;
    }
    loaded.store(true, std::memory_order_release);
    return 0;
}

int32_t translate_bytes(const uint8_t *table, const char *in, char *out, int32_t len)
{
    if (load_tables() != 0)
        return -1;
    if (in == nullptr || out == nullptr || len < 0)
        return -1;
    for (int32_t i = 0; i < len; ++i)
        out[i] = static_cast<char>(table[static_cast<uint8_t>(in[i])]);
    out[len] = '\0';
    return 0;
}

} // namespace

int32_t apicode_decode(const unsigned char *bytes, size_t n, uint8_t *client, uint8_t *server)
{
    if (n < magic_len || std::memcmp(bytes, magic, magic_len) != 0)
        return APICODE_BAD_FILE;
    // A file cut short inside the tables is no translation file either.
    if (n < APICODE_FILE_SIZE)
        return APICODE_BAD_FILE;
    std::memcpy(client, bytes + magic_len, table_len);
    std::memcpy(server, bytes + magic_len + table_len, table_len);
    return 0;
}

void apicode_reset()
{
    os_leaf_hold hold(load_lock);
    loaded.store(false, std::memory_order_release);
}

extern "C" {

VLM_API int32_t apicode_to_client(const char *in, char *out, int32_t len)
{
    return translate_bytes(to_client, in, out, len);
}

VLM_API int32_t apicode_to_server(const char *in, char *out, int32_t len)
{
    return translate_bytes(to_server, in, out, len);
}

} // extern "C"
