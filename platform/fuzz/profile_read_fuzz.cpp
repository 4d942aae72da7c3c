// Profile files as a hostile file would be, read in every mode (a key of a section, the keys
// of a section, the section names) into buffers of exactly the size given.  The last byte
// of the input chooses the buffer size; the section and key asked for are the file's first.
#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "platform/profile.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

kit_fuzz::scratch *g_dir = nullptr;

// A value: terminated inside the buffer at the length returned (a value may hold NUL bytes
// of its own).
void check_value(const std::vector<char> &buf, uint32_t n)
{
    FUZZ_CHECK(n < buf.size() && buf[n] == '\0');
}

// A list: the count returned lies inside the buffer, and a double terminator ends the list
// at it (the last name's terminator and one more, or two after a cut name).
void check_list(const std::vector<char> &buf, uint32_t n)
{
    FUZZ_CHECK(n < buf.size() && buf[n] == '\0');
    FUZZ_CHECK((n > 0 && buf[n - 1] == '\0') || (n + 1 < buf.size() && buf[n + 1] == '\0') ||
          buf.size() == 1);
}

std::string trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return std::string(s.substr(0, s.find('\0')));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Removed with what it holds when the process ends.
    static kit_fuzz::scratch dir("fuzz_profile");
    g_dir = &dir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = g_dir->put("fuzz.ini", data, size);
    std::string_view text(reinterpret_cast<const char *>(data), size);
    const uint32_t room = size != 0 ? 1 + data[size - 1] % 48 : 10;

    std::string section, key;
    if (size_t open = text.find('['); open != std::string_view::npos) {
        size_t close = text.find(']', open);
        if (close != std::string_view::npos)
            section = trimmed(text.substr(open + 1, close - open - 1));
        std::string_view rest = text.substr(open);
        size_t nl = rest.find('\n');
        if (nl != std::string_view::npos) {
            std::string_view line = rest.substr(nl + 1);
            line = line.substr(0, line.find('\n'));
            size_t eq = line.find('=');
            if (eq != std::string_view::npos)
                key = trimmed(line.substr(0, eq));
        }
    }

    std::vector<char> buf(room);
    uint32_t n = plat_get_private_profile_string(section.c_str(), key.c_str(), "default ", buf.data(),
                                                 room, path.c_str());
    check_value(buf, n);
    n = plat_get_private_profile_string(section.c_str(), nullptr, nullptr, buf.data(), room,
                                        path.c_str());
    check_list(buf, n);
    n = plat_get_private_profile_string(nullptr, nullptr, nullptr, buf.data(), room, path.c_str());
    check_list(buf, n);
    n = plat_get_private_profile_string(nullptr, key.c_str(), "", buf.data(), room, path.c_str());
    check_list(buf, n);
    return 0;
}
