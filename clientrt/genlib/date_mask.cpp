// Format masks of programs ('mm/dd/yyyy', 'ddd, mmm dd yyyy') as strftime-style formats, and
// the process-wide mask that DBDATE stands for.
#include "core/cfg_getenv.h"
#include "genlib/date_text.h"
#include "oslib/crt_vector.h"
#include "oslib/os_leaf_lock.h"
#include "vlmdate.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <string>

namespace {

bool starts_nocase(const char *p, const char *word)
{
    for (; *word != '\0'; ++p, ++word)
        if (std::tolower(static_cast<unsigned char>(*p)) != *word)
            return false;
    return true;
}

struct mask_element {
    const char *text;
    const char *fmt;     // null: the year by the mask's era designator
    int32_t field;
    int32_t era_kind;    // of an era year element
};

// Longest first where one element begins another.
constexpr mask_element elements[] = {
    {"nnnnyyyy", "%EC%04.4Ey", DATE_FIELD_YEAR, 3},
    {"nnnnyy", "%EC%02.2Ey", DATE_FIELD_YEAR, 3},
    {"eyyyy", "%EC%04.4Ey", DATE_FIELD_YEAR, 3},
    {"eyy", "%EC%02.2Ey", DATE_FIELD_YEAR, 3},
    {"gyyyy", "%Eg%04.4Ey", DATE_FIELD_YEAR, 3},
    {"gyy", "%Eg%02.2Ey", DATE_FIELD_YEAR, 3},
    {"nyyyy", "%Eg%04.4Ey", DATE_FIELD_YEAR, 1},
    {"nyy", "%Eg%02.2Ey", DATE_FIELD_YEAR, 1},
    {"yyyy", nullptr, DATE_FIELD_YEAR, 0},
    {"yy", nullptr, DATE_FIELD_YEAR, 0},
    {"ddd", "%a", DATE_FIELD_NONE, 0},
    {"dd", "%d", DATE_FIELD_DAY, 0},
    {"ww", "%a", DATE_FIELD_NONE, 0},
    {"mmm", "%b", DATE_FIELD_MONTH, 0},
    {"mm", "%m", DATE_FIELD_MONTH, 0},
};

// The era designator that ends a mask: its year style ('E' or 'G') and era kind.
struct designator {
    char style = 0;
    int32_t kind = 0;
};

designator mask_designator(const char *mask, size_t *len)
{
    designator d;
    if (*len < 2)
        return d;
    const char *end = mask + *len - 2;
    const auto up = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
    const char a = up(end[0]);
    if (a == 'C' && end[1] == '1')
        d = {'G', 2};
    else if (a == 'J' && end[1] == '1')
        d = {'G', 1};
    else if (a == 'J' && end[1] == '2')
        d = {'E', 1};
    if (d.style != 0)
        *len -= 2;
    return d;
}

os_leaf_lock dbdate_mask_mu;
std::atomic<bool> dbdate_mask_ready{false};
char dbdate_mask[32];

// The mask of a DBDATE value; empty when it does not hold exactly one D, one M and one year
// of 2 or 4 digits.
std::string mask_of_dbdate(const char *v)
{
    std::string fields[3];
    int n = 0;
    int days = 0;
    int months = 0;
    int years = 0;
    int year_at = -1;
    char prefix = 0;
    const size_t len = std::strlen(v);
    for (size_t i = 0; i < len; ++i) {
        const char c = v[i];
        const char next = v[i + 1];
        const bool next_y = next == 'Y' || next == 'y';
        if (c == 'D' || c == 'd') {
            ++days;
            if (n < 3)
                fields[n++] = "dd";
        } else if (c == 'M' || c == 'm') {
            ++months;
            if (n < 3)
                fields[n++] = "mm";
        } else if ((c == 'E' || c == 'e' || c == 'G' || c == 'g') && next_y) {
            prefix = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (c == 'n' && next_y) {
            prefix = 'g';
        } else if ((c == 'Y' || c == 'y') && (next == '2' || next == '4')) {
            ++years;
            if (n < 3) {
                year_at = n;
                fields[n++] = next == '4' ? "yyyy" : "yy";
            }
            ++i;
        }
    }
    if (days != 1 || months != 1 || years != 1 || n != 3)
        return {};
    if (prefix == 0 && len >= 2) {
        const char *end = v + len - 2;
        if ((end[0] == 'C' || end[0] == 'J') && end[1] == '1')
            prefix = 'g';
        else if (end[0] == 'J' && end[1] == '2')
            prefix = 'e';
    }
    if (prefix != 0)
        fields[year_at].insert(fields[year_at].begin(), prefix);
    char sep = 0;
    bool found = false;
    for (size_t i = 0; i < len; ++i)
        if (std::strchr("/-.0", v[i]) != nullptr) {
            sep = v[i];
            found = true;
        }
    if (!found)
        sep = std::strchr(" -./", v[0]) != nullptr && v[0] != '\0' ? v[0] : '/';
    std::string out = fields[0];
    for (int i = 1; i < 3; ++i) {
        if (sep != '0')
            out += sep;
        out += fields[i];
    }
    return out;
}

} // namespace

int32_t rmasktofmt(const char *mask, char **fmt, int32_t *era_kind, int32_t order[3],
                   bool require_all)
{
    if (mask == nullptr || fmt == nullptr)
        return DATE_E_FORMAT;
    size_t len = std::strlen(mask);
    const designator d = mask_designator(mask, &len);
    std::string out;
    int32_t fields[3] = {0, 0, 0};
    int n = 0;
    int32_t kind = d.kind;
    for (size_t i = 0; i < len;) {
        const mask_element *hit = nullptr;
        for (const auto &e : elements)
            if (std::strlen(e.text) <= len - i && starts_nocase(mask + i, e.text)) {
                hit = &e;
                break;
            }
        if (hit == nullptr) {
            // Text of the mask is copied; a '%' must not start a conversion.
            if (mask[i] == '%')
                out += '%';
            out += mask[i++];
            continue;
        }
        i += std::strlen(hit->text);
        if (hit->fmt != nullptr) {
            out += hit->fmt;
            if (hit->era_kind != 0)
                kind = hit->era_kind;
        } else {
            const bool four = hit->text[2] != '\0';
            if (d.style == 0)
                out += four ? "%iY" : "%iy";
            else
                out += std::string(d.style == 'E' ? "%EC" : "%Eg") + (four ? "%04.4Ey" : "%02.2Ey");
        }
        if (hit->field != DATE_FIELD_NONE && n < 3)
            fields[n++] = hit->field;
    }
    if (require_all) {
        int seen[4] = {0, 0, 0, 0};
        for (int32_t f : fields)
            seen[f] = 1;
        if (!seen[DATE_FIELD_DAY] || !seen[DATE_FIELD_MONTH] || !seen[DATE_FIELD_YEAR])
            return DATE_E_FORMAT;
    }
    auto *copy = static_cast<char *>(crtv_malloc(out.size() + 1));
    if (copy == nullptr)
        return DATE_E_NOMEM;
    std::memcpy(copy, out.c_str(), out.size() + 1);
    *fmt = copy;
    if (era_kind != nullptr)
        *era_kind = kind;
    if (order != nullptr)
        std::memcpy(order, fields, sizeof fields);
    return 0;
}

// Copies the mask that DBDATE (or "MDY4/" when it is unset) stands for into out, which
// holds VLM_DATE_MASK_SIZE bytes; an empty text for a value without exactly one day, one
// month and one year of 2 or 4 digits.
extern "C" VLM_API void fmtstr(char *out)
{
    if (out == nullptr)
        return;
    if (!dbdate_mask_ready.load(std::memory_order_acquire)) {
        os_leaf_hold hold(dbdate_mask_mu);
        if (!dbdate_mask_ready.load(std::memory_order_relaxed)) {
            const char *v = vlm_getenv("DBDATE");
            const std::string mask = mask_of_dbdate(v != nullptr ? v : "MDY4/");
            std::memcpy(dbdate_mask, mask.c_str(), mask.size() + 1);
            // An unusable value is looked at again on the next call.
            if (!mask.empty())
                dbdate_mask_ready.store(true, std::memory_order_release);
        }
        std::memcpy(out, dbdate_mask, std::strlen(dbdate_mask) + 1);
        return;
    }
    std::memcpy(out, dbdate_mask, std::strlen(dbdate_mask) + 1);
}

void date_mask_forget()
{
    os_leaf_hold hold(dbdate_mask_mu);
    dbdate_mask_ready.store(false, std::memory_order_release);
    dbdate_mask[0] = '\0';
}
