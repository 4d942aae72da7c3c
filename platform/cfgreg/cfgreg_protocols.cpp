// The list of protocol names that the settings editor offers, kept per user as one list
// value.
#include "cfgreg.h"
#include "platform/registry.h"
#include "cfgreg_items.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

using namespace cfgreg_items;

namespace {

// Reads and replaces a user's list of protocol names, held in one list value. The exported call
// either loads the list and hands it out through the shared size-query scheme, or checks the
// caller's run of names and stores it whole. Both directions apply the same length limit, but
// reading skips a name that is too long while writing rejects the entire run.
constexpr char names_value[] = "Names";

// The list value's names; CFGREG_NO_ENTRY when there is no list.
int32_t read_list(std::vector<std::string> &out)
{
    out.clear();
    plat_hkey key = nullptr;
    int32_t rc = plat_reg_open_key(PLAT_HKEY_CURRENT_USER, CFGREG_PROTOCOLS_KEY, &key);
    if (rc != 0)
        return missing_as_no_entry(rc);
    uint32_t type = 0, size = 0;
    // Asks for type and size only, so that the buffer can be made to fit. If the value grows
    // before the second query, that query's error is returned.
    rc = plat_reg_query_value(key, names_value, &type, nullptr, &size);
    std::string data;
    if (rc == 0 && type != PLAT_REG_MULTI_SZ)
        rc = CFGREG_ERROR_INVALID_DATA;
    if (rc == 0) {
        data.assign(size, '\0');
        rc = plat_reg_query_value(key, names_value, &type, data.data(), &size);
        // The value may have shrunk between the two queries, so the second size decides.
        data.resize(rc == 0 ? size : 0);
    }
    plat_reg_close_key(key);
    if (rc != 0)
        return missing_as_no_entry(rc);
    for (size_t pos = 0; pos < data.size() && data[pos] != '\0';) {
        size_t end = data.find('\0', pos);
        if (end == std::string::npos)
            end = data.size();
        if (end - pos <= CFGREG_PROTOCOL_MAX)
            out.emplace_back(data, pos, end - pos);
        pos = end + 1;
    }
    return 0;
}

// The *count names of a run inside its size; false when the run does not hold them.
bool names_of_run(const char *buf, uint32_t size, int32_t count, std::vector<std::string> &out)
{
    size_t pos = 0;
    for (int32_t i = 0; i < count; ++i) {
        // The search never goes beyond the given size. For "ab" and "c" in 5 bytes the position
        // moves 0, 3, 5; a count of 3 fails there because no bytes are left. A closing empty
        // string is not required.
        const void *nul = pos < size ? std::memchr(buf + pos, '\0', size - pos) : nullptr;
        if (nul == nullptr)
            return false;
        const size_t n = static_cast<const char *>(nul) - (buf + pos);
        // An empty name would end the stored list early and hide the names after it.
        if (n == 0 || n > CFGREG_PROTOCOL_MAX)
            return false;
        out.emplace_back(buf + pos, n);
        pos += n + 1;
    }
    return true;
}

int32_t write_list(const std::vector<std::string> &names)
{
    // Built before the key is opened, so running out of memory here leaves no handle open. No
    // names give a single zero byte, which later reads back as an empty list and not as a missing
    // one.
    std::string data;
    for (const std::string &n : names) {
        data += n;
        data += '\0';
    }
    data += '\0';
    plat_hkey key = nullptr;
    int32_t rc = plat_reg_create_key(PLAT_HKEY_CURRENT_USER, CFGREG_PROTOCOLS_KEY, &key);
    if (rc != 0)
        return rc;
    rc = plat_reg_set_value(key, names_value, PLAT_REG_MULTI_SZ, data.data(), static_cast<uint32_t>(data.size()));
    plat_reg_close_key(key);
    return rc;
}

} // namespace

extern "C" VLM_API int32_t VelmRegProtocolEnum(int32_t op, char *buf, uint32_t *size, int32_t *count)
{
    if (size == nullptr || count == nullptr)
        return PLAT_ERROR_INVALID_PARAMETER;
    try {
        std::vector<std::string> names;
        if (op == CFGREG_OP_READ) {
            int32_t rc = read_list(names);
            return rc != 0 ? rc : hand_out(names, buf, size, count);
        }
        // For a write, size and count are input: the bytes of the run and the names in it. A null
        // buffer is allowed only with count 0, which empties the list. The whole run is checked
        // before anything is stored, so a bad one leaves the old list in place.
        if (op != CFGREG_OP_WRITE || *count < 0 || (buf == nullptr && *count > 0) ||
            !names_of_run(buf, *size, *count, names))
            return PLAT_ERROR_INVALID_PARAMETER;
        return write_list(names);
    } catch (const std::bad_alloc &) {
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
}
