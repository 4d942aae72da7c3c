// Registry hive files as a hostile file would be: the parser, the writer (a hive that was
// read writes back to text that reads back the same), and the public read calls on the hive.
#include "fuzz_check.h"
#include "registry_tree.h"

#include "fuzz_scratch.h"
#include "platform/registry.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

kit_fuzz::scratch *g_dir = nullptr;

// The path of the first key line of the text, as the public calls name it.
std::string first_key_path(std::string_view text)
{
    size_t open = text.find("\n[");
    if (open == std::string_view::npos)
        return std::string();
    size_t close = text.find("]\n", open);
    if (close == std::string_view::npos)
        return std::string();
    return std::string(text.substr(open + 2, close - open - 2));
}

// Enumerates and reads what a key holds, with buffers of exactly the size given.
void read_key(plat_hkey key, uint32_t room)
{
    for (uint32_t i = 0; i < 64; ++i) {
        std::vector<char> name(room);
        uint32_t size = room;
        int32_t rc = plat_reg_enum_key(key, i, name.data(), &size);
        if (rc == PLAT_ERROR_NO_MORE_ITEMS)
            break;
        if (rc == 0)
            FUZZ_CHECK(size < room && name[size] == '\0' && std::strlen(name.data()) == size);
        else
            FUZZ_CHECK(rc == PLAT_ERROR_MORE_DATA && size >= room);
    }
    for (uint32_t i = 0; i < 64; ++i) {
        std::vector<char> name(room + 1);
        uint32_t size = room;
        uint32_t type = 0;
        int32_t rc = plat_reg_enum_value(key, i, name.data(), &size, &type);
        if (rc == PLAT_ERROR_NO_MORE_ITEMS)
            break;
        if (rc != 0)
            continue;
        FUZZ_CHECK(size < room && name[size] == '\0');
        if (std::strlen(name.data()) != size)
            continue;   // a name with a NUL in it cannot be asked for by name
        uint32_t need = 0;
        FUZZ_CHECK(plat_reg_query_value(key, name.data(), &type, nullptr, &need) == 0);
        std::vector<unsigned char> data(room);
        uint32_t got = room;
        rc = plat_reg_query_value(key, name.data(), &type, data.data(), &got);
        if (rc == 0)
            FUZZ_CHECK(got == need && got <= room);
        else
            FUZZ_CHECK(rc == PLAT_ERROR_MORE_DATA);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Removed with what it holds when the process ends.
    static kit_fuzz::scratch dir("fuzz_hive");
    g_dir = &dir;
    setenv(PLAT_REGISTRY_DIR_ENV, g_dir->dir().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > reg_tree::max_hive_bytes)
        return 0;
    std::string_view text(reinterpret_cast<const char *>(data), size);

    reg_tree::reg_key root;
    const bool parsed = reg_tree::parse(text, root);
    if (parsed) {
        const std::string written = reg_tree::serialize(root);
        reg_tree::reg_key again;
        FUZZ_CHECK(reg_tree::parse(written, again));
        FUZZ_CHECK(reg_tree::serialize(again) == written);
    }

    // The same bytes as the machine hive, read through the public calls.
    g_dir->put(PLAT_REGISTRY_MACHINE_FILE, data, size);
    const uint32_t room = size != 0 ? 1 + data[size - 1] % 40 : 8;
    plat_hkey key = nullptr;
    int32_t rc = plat_reg_open_key(PLAT_HKEY_LOCAL_MACHINE, "", &key);
    FUZZ_CHECK(size == 0 || parsed ? rc == 0 : rc == PLAT_ERROR_BADDB);
    if (rc == 0) {
        read_key(key, room);
        plat_reg_close_key(key);
        plat_hkey sub = nullptr;
        if (plat_reg_open_key(PLAT_HKEY_LOCAL_MACHINE, first_key_path(text).c_str(), &sub) == 0) {
            read_key(sub, room);
            plat_reg_close_key(sub);
        }
    }
    return 0;
}
