// Stored environment settings: single values and the settings record, read and written.
#include "cfgreg.h"
#include "platform/registry.h"

#include "inetlogin.h"
#include "platform/names.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Moves text settings between a stored key under the user or machine root and either one named
// value or a whole inetlogin record. One table drives the record in both directions: a write
// gathers and checks the rows before it opens the key, while a read fills the fixed fields in
// place and then grows the block for texts held by pointer. Passwords stay out of the record
// paths; the single-value calls accept them only under the current-user root, and only when its
// hive is reported private.
enum field_kind { KIND_TEXT, KIND_RECORD, KIND_FLAG, KIND_FLAG1, KIND_POINTER, KIND_TWOFORM, KIND_TWOFORM_RECORD };

struct field_row {
    const char *name;
    size_t offset;
    size_t size;
    // The limit from the list, counting the NUL. Both it and size must be respected, and the
    // smaller one decides.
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
    // The first query asks only for type and size. A size of 4096 bytes, NUL included, is the
    // largest accepted.
    if (plat_reg_query_value(key, name, &type, nullptr, &size) != 0 || type != PLAT_REG_SZ ||
        size == 0 || size > max_text)
        return false;
    std::vector<char> buf(size);
    // The type is checked again because the value can change between the two queries.
    if (plat_reg_query_value(key, name, &type, buf.data(), &size) != 0 || type != PLAT_REG_SZ)
        return false;
    // Ends at the first NUL or at the stored size, so a value stored without a terminator is not
    // read past its end.
    out.assign(buf.data(), strnlen(buf.data(), size));
    return true;
}

bool is_yes_no(char c) { return c == 'Y' || c == 'y' || c == 'N' || c == 'n'; }

// Stores one text value, or removes it when the text is empty (an empty setting is no
// setting); a value that is not there needs no removing.
int32_t store_text(plat_hkey key, const char *name, std::string_view text)
{
    if (text.empty()) {
        int32_t rc = plat_reg_delete_value(key, name);
        return rc == PLAT_ERROR_FILE_NOT_FOUND ? 0 : rc;
    }
    // A view need not end in a NUL, so the text is copied to get one. The size counts it: "abc" is
    // stored as 4 bytes.
    std::string copy(text);
    return plat_reg_set_value(key, name, PLAT_REG_SZ, copy.c_str(), static_cast<uint32_t>(copy.size() + 1));
}

// The text a row of the record holds for a write: false when the field is not terminated
// inside its width (a record we must not read past).
bool field_text(const char *record, const field_row &row, std::string &out)
{
    out.clear();
    switch (row.kind) {
    case KIND_TEXT:
    case KIND_TWOFORM: {
        // With a size of 20 and a width of 18, room is 18: a text of 17 characters passes, while
        // 18 bytes without a NUL are refused.
        const size_t room = std::min(row.size, static_cast<size_t>(row.width));
        const size_t n = strnlen(record + row.offset, room);
        if (n == room)
            return false;
        out.assign(record + row.offset, n);
        return true;
    }
    case KIND_FLAG:
    case KIND_FLAG1:
        // Any other character leaves the text empty, which still succeeds, and store_text then
        // removes the stored value. A null pointer field below ends the same way.
        if (is_yes_no(record[row.offset]))
            out.assign(1, record[row.offset]);
        return true;
    case KIND_POINTER: {
        const char *text = nullptr;
        // The record is handled as raw bytes, so the pointer is copied out and not read through a
        // cast.
        std::memcpy(&text, record + row.offset, sizeof text);
        if (text == nullptr)
            return true;
        const size_t n = strnlen(text, max_text);
        // A text of 4096 characters would need 4097 bytes with its NUL, more than read_text
        // accepts back.
        if (n == max_text)
            return false;
        out.assign(text, n);
        return true;
    }
    default:
        return true;
    }
}

// Rows a write stores: never a password, never a field the stored settings do not keep.
bool stored_row(const field_row &row)
{
    return row.kind != KIND_RECORD && row.kind != KIND_TWOFORM_RECORD && !is_password(row.name);
}

int32_t write_record(plat_hkey root, const char *record)
{
    std::vector<std::pair<const char *, std::string>> values;
    for (const field_row &row : record_map) {
        if (!stored_row(row))
            continue;
        std::string text;
        if (!field_text(record, row, text))
            return PLAT_ERROR_INVALID_PARAMETER;   // checked whole before anything is written
        values.emplace_back(row.name, std::move(text));
    }
    plat_hkey key = nullptr;
    int32_t rc = plat_reg_create_key(root, CFGREG_ENVIRONMENT_KEY, &key);
    if (rc != 0)
        return rc;
    // The first failure ends the loop, but rows stored before it stay stored. The key is closed
    // either way.
    for (const auto &[name, text] : values)
        if (rc = store_text(key, name, text); rc != 0)
            break;
    plat_reg_close_key(key);
    return rc;
}

void put_text(char *record, const field_row &row, const std::string &v)
{
    // The NUL needs a byte too: a width of 8 takes at most 7 characters. A text that does not fit
    // leaves the field's present content alone.
    if (v.size() >= static_cast<size_t>(row.width) || v.size() >= row.size)
        return;   // left out, never cut
    // Clearing the whole field removes the tail of a longer earlier value and supplies the
    // terminator.
    std::memset(record + row.offset, 0, row.size);
    std::memcpy(record + row.offset, v.data(), v.size());
}

} // namespace

extern "C" {

// On entry *size is the room in buf; on success or PLAT_ERROR_MORE_DATA it becomes the bytes
// needed with the NUL. For a stored "abc" and a *size of 3, it is set to 4 and buf is left
// untouched, so the caller can try again with a larger buffer.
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
    // A value that is not text is reported as if it were not there.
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
            // A text over the 4096-byte limit also ends here when the caller's buffer was large
            // enough for it.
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

// A read changes only fields that have a usable stored value, so the caller's defaults survive. It
// may replace *block through realloc_fn, so earlier pointers into the block must not be used
// afterwards.
VLM_API int32_t VelmRegEnv(plat_hkey root, int32_t op, void **block, cfgreg_realloc_fn realloc_fn)
{
    if (!is_root(root) || block == nullptr || *block == nullptr)
        return PLAT_ERROR_INVALID_PARAMETER;
    if (op == CFGREG_ENV_WRITE) {
        try {
            return write_record(root, static_cast<const char *>(*block));
        } catch (const std::bad_alloc &) {
            return PLAT_ERROR_NOT_ENOUGH_MEMORY;
        }
    }
    if (op != CFGREG_ENV_READ || realloc_fn == nullptr)
        return PLAT_ERROR_INVALID_PARAMETER;
    plat_hkey key = nullptr;
    int32_t rc = plat_reg_open_key(root, CFGREG_ENVIRONMENT_KEY, &key);
    if (rc != 0)
        return rc;
    auto *record = static_cast<char *>(*block);
    struct pointer_text {
        // An offset and not an address, because realloc_fn may move the record before the pointer
        // is set.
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
                // KIND_FLAG takes a second byte for its NUL; KIND_FLAG1 writes the one character
                // only.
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
    // The texts go behind the record, each with its NUL: "ab" and "cde" need 3 + 4 = 7 bytes.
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
        // The field now points into its own block, so the text lives as long as the block does;
        // moving the block later would leave these pointers stale.
        std::memcpy(grown + p.offset, &text, sizeof text);
        at += p.text.size() + 1;
    }
    return 0;
}

VLM_API int32_t VelmRegSetEnv(plat_hkey root, const char *assignment, int32_t form)
{
    if (!is_root(root) || assignment == nullptr || form != CFGREG_FORM_1)
        return PLAT_ERROR_INVALID_PARAMETER;
    // The first "=" splits, so "A=b=c" sets A to "b=c". "A=" gives an empty text, which removes
    // the value, and "=b" is refused for its missing name.
    const char *eq = std::strchr(assignment, '=');
    if (eq == nullptr || eq == assignment)
        return PLAT_ERROR_INVALID_PARAMETER;
    try {
        const std::string name(assignment, eq);
        const std::string_view text(eq + 1);
        // At most 4095 characters, so that with the NUL the value stays within what read_text
        // accepts.
        if (text.size() >= max_text)
            return PLAT_ERROR_INVALID_PARAMETER;
        // Checked before the key is created, and it covers removing a password as well as setting
        // one.
        if (is_password(name.c_str()) &&
            (root != PLAT_HKEY_CURRENT_USER || plat_reg_hive_private(PLAT_HKEY_CURRENT_USER) != 1))
            return PLAT_ERROR_ACCESS_DENIED;
        plat_hkey key = nullptr;
        int32_t rc = plat_reg_create_key(root, CFGREG_ENVIRONMENT_KEY, &key);
        if (rc != 0)
            return rc;
        rc = store_text(key, name.c_str(), text);
        plat_reg_close_key(key);
        return rc;
    } catch (const std::bad_alloc &) {
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // extern "C"
