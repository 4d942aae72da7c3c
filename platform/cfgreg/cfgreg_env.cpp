// Stored environment settings: single values and the settings record.
#include "cfgreg.h"
#include "platform/registry.h"

#include "inetlogin.h"
#include "platform/names.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum field_kind { KIND_TEXT, KIND_RECORD, KIND_FLAG, KIND_FLAG1, KIND_POINTER, KIND_TWOFORM, KIND_TWOFORM_RECORD };

struct field_row {
    const char *name;
    size_t offset;
    size_t size;
    int width;
    field_kind kind;
};

// The record's map, from the same list as the runtime's table of variables.
#define CFGREG_ROW(NAME, field, width, kind) \
    {#NAME, offsetof(inetlogin, field), sizeof(inetlogin::field), width, KIND_##kind},
const field_row record_map[] = {INETLOGIN_VARS(CFGREG_ROW)};
#undef CFGREG_ROW

// A stored text longer than any field is not read at all.
constexpr uint32_t max_text = 4096;

bool is_root(plat_hkey k) { return k == PLAT_HKEY_CURRENT_USER || k == PLAT_HKEY_LOCAL_MACHINE; }

// Settings that hold a password.
bool is_password(const char *name)
{
    return plat_same_name(name, "WIN32PASS");
}

// A stored text value; false when there is none or it is not a text.
bool read_text(plat_hkey key, const char *name, std::string &out)
{
    uint32_t type = 0, size = 0;
    if (plat_reg_query_value(key, name, &type, nullptr, &size) != 0 || type != PLAT_REG_SZ ||
        size == 0 || size > max_text)
        return false;
    std::vector<char> buf(size);
    if (plat_reg_query_value(key, name, &type, buf.data(), &size) != 0 || type != PLAT_REG_SZ)
        return false;
    out.assign(buf.data(), strnlen(buf.data(), size));
    return true;
}

bool is_yes_no(char c) { return c == 'Y' || c == 'y' || c == 'N' || c == 'n'; }

void put_text(char *record, const field_row &row, const std::string &v)
{
    if (v.size() >= static_cast<size_t>(row.width) || v.size() >= row.size)
        return;   // left out, never cut
    std::memset(record + row.offset, 0, row.size);
    std::memcpy(record + row.offset, v.data(), v.size());
}

} // namespace

extern "C" {

VLM_API int32_t VelmRegGetEnv(plat_hkey root, const char *name, char *buf, uint32_t *size)
{
    if (!is_root(root) || name == nullptr || buf == nullptr || size == nullptr)
        return PLAT_ERROR_INVALID_PARAMETER;
    if (is_password(name) &&
        (root != PLAT_HKEY_CURRENT_USER || plat_reg_hive_private(PLAT_HKEY_CURRENT_USER) != 1))
        return PLAT_ERROR_ACCESS_DENIED;
    plat_hkey key = nullptr;
    int32_t rc = plat_reg_open_key(root, CFGREG_ENVIRONMENT_KEY, &key);
    if (rc != 0)
        return rc;
    uint32_t type = 0, need = 0;
    rc = plat_reg_query_value(key, name, &type, nullptr, &need);
    if (rc == 0 && type != PLAT_REG_SZ)
        rc = PLAT_ERROR_FILE_NOT_FOUND;
    if (rc == 0 && need > *size) {
        *size = need;
        rc = PLAT_ERROR_MORE_DATA;
    }
    if (rc == 0) {
        // Read into a copy first: the value may have changed since its size was asked.
        std::string text;
        if (!read_text(key, name, text)) {
            rc = PLAT_ERROR_FILE_NOT_FOUND;
        } else if (text.size() + 1 > *size) {
            *size = static_cast<uint32_t>(text.size() + 1);
            rc = PLAT_ERROR_MORE_DATA;
        } else {
            std::memcpy(buf, text.c_str(), text.size() + 1);
            *size = static_cast<uint32_t>(text.size() + 1);
        }
    }
    plat_reg_close_key(key);
    return rc;
}

VLM_API int32_t VelmRegEnv(plat_hkey root, int32_t op, void **block, cfgreg_realloc_fn realloc_fn)
{
    if (!is_root(root) || op != CFGREG_ENV_READ || block == nullptr || *block == nullptr ||
        realloc_fn == nullptr)
        return PLAT_ERROR_INVALID_PARAMETER;
    plat_hkey key = nullptr;
    int32_t rc = plat_reg_open_key(root, CFGREG_ENVIRONMENT_KEY, &key);
    if (rc != 0)
        return rc;
    auto *record = static_cast<char *>(*block);
    struct pointer_text {
        size_t offset;
        std::string text;
    };
    std::vector<pointer_text> pointers;
    std::string v;
    for (const field_row &row : record_map) {
        if (row.kind == KIND_RECORD || row.kind == KIND_TWOFORM_RECORD || is_password(row.name))
            continue;
        if (!read_text(key, row.name, v))
            continue;
        switch (row.kind) {
        case KIND_TEXT:
        case KIND_TWOFORM:
            put_text(record, row, v);
            break;
        case KIND_FLAG:
        case KIND_FLAG1:
            if (!v.empty() && is_yes_no(v[0])) {
                record[row.offset] = v[0];
                if (row.kind == KIND_FLAG)
                    record[row.offset + 1] = '\0';
            }
            break;
        case KIND_POINTER:
            if (!v.empty())
                pointers.push_back({row.offset, v});
            break;
        default:
            break;
        }
    }
    plat_reg_close_key(key);
    if (pointers.empty())
        return 0;
    size_t tail = 0;
    for (const auto &p : pointers)
        tail += p.text.size() + 1;
    auto *grown = static_cast<char *>(realloc_fn(*block, sizeof(inetlogin) + tail));
    if (grown == nullptr)
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;   // the block stays as it was, pointers empty
    *block = grown;
    char *at = grown + sizeof(inetlogin);
    for (const auto &p : pointers) {
        std::memcpy(at, p.text.c_str(), p.text.size() + 1);
        const char *text = at;
        std::memcpy(grown + p.offset, &text, sizeof text);
        at += p.text.size() + 1;
    }
    return 0;
}

} // extern "C"
