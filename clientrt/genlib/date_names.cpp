// The day, month and DATETIME unit names that the DATETIME text reader takes from the
// message file, loaded once per process, and the process-wide DATE text state.
#include "core/layer_services.h"
#include "core/msgfile.h"
#include "core/tcb.h"
#include "genlib/date_text.h"
#include "oslib/crt_vector.h"
#include "oslib/os_leaf_lock.h"

#include <atomic>
#include <cstring>

namespace {

struct name_source {
    int32_t number;
    int32_t count;
};
constexpr name_source sources[4] = {{1200, 7}, {1201, 12}, {1206, 6}, {1207, 6}};
constexpr int32_t first_read = 120;

// One allocation per list: the pointers, then the texts.
char **lists[4] = {nullptr, nullptr, nullptr, nullptr};
std::atomic<bool> names_ready{false};
os_leaf_lock names_mu;

// The text of a message without its line end, in a new allocation; 0 or the reader's error.
int32_t read_text(alltcb *root, int32_t number, char **out)
{
    char first[first_read];
    int32_t len = 0;
    int32_t rc = msg_read_tcb(root, number, first, first_read, &len, nullptr);
    char *text = nullptr;
    if (rc == 0) {
        len = static_cast<int32_t>(std::strlen(first));
        text = static_cast<char *>(crtv_malloc(static_cast<size_t>(len) + 1));
        if (text == nullptr)
            return DATE_E_NOMEM;
        std::memcpy(text, first, static_cast<size_t>(len) + 1);
    } else if (rc == MSG_ETOOSMALL) {
        // A longer text is read again into a buffer of its full length.
        text = static_cast<char *>(crtv_malloc(static_cast<size_t>(len) + 2));
        if (text == nullptr)
            return DATE_E_NOMEM;
        rc = msg_read_tcb(root, number, text, len + 2, &len, nullptr);
        if (rc != 0) {
            crtv_free(text);
            return rc;
        }
    } else {
        return rc;
    }
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r'))
        text[--n] = '\0';
    *out = text;
    return 0;
}

// Splits a text at "|" into `count` names (missing ones empty) in one allocation.
char **split_names(const char *text, int32_t count)
{
    const size_t ptrs = sizeof(char *) * static_cast<size_t>(count);
    const size_t len = std::strlen(text);
    auto *block = static_cast<char *>(crtv_malloc(ptrs + len + 1 + static_cast<size_t>(count)));
    if (block == nullptr)
        return nullptr;
    auto **names = reinterpret_cast<char **>(block);
    char *at = block + ptrs;
    const char *p = text;
    for (int32_t i = 0; i < count; ++i) {
        const char *bar = std::strchr(p, '|');
        const size_t n = bar != nullptr ? static_cast<size_t>(bar - p) : std::strlen(p);
        std::memcpy(at, p, n);
        at[n] = '\0';
        names[i] = at;
        at += n + 1;
        p = bar != nullptr ? bar + 1 : p + n;
    }
    return names;
}

void free_lists()
{
    for (char **&l : lists) {
        crtv_free(l);
        l = nullptr;
    }
}

} // namespace

int32_t rloaddtnames()
{
    if (names_ready.load(std::memory_order_acquire))
        return 0;
    alltcb *root = rt_check_alltcb();
    if (root == nullptr)
        return -406;
    os_leaf_hold hold(names_mu);
    if (names_ready.load(std::memory_order_relaxed))
        return 0;
    int32_t rc = 0;
    for (int i = 0; i < 4 && rc == 0; ++i) {
        char *text = nullptr;
        rc = read_text(root, sources[i].number, &text);
        if (rc != 0)
            break;
        lists[i] = split_names(text, sources[i].count);
        crtv_free(text);
        if (lists[i] == nullptr)
            rc = DATE_E_NOMEM;
    }
    if (rc != 0) {
        free_lists();
        set_toerrno_tcb(rc, root);
        return rc;
    }
    names_ready.store(true, std::memory_order_release);
    return 0;
}

const char *const *date_name_list(int32_t which, int32_t *count)
{
    if (which < 0 || which > 3 || !names_ready.load(std::memory_order_acquire))
        return nullptr;
    if (count != nullptr)
        *count = sources[which].count;
    return lists[which];
}

void date_text_process_free()
{
    {
        os_leaf_hold hold(names_mu);
        names_ready.store(false, std::memory_order_release);
        free_lists();
    }
    date_century_forget();
    date_mask_forget();
}
