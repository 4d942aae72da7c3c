// The code-set registry: the text file that maps code-set names to numbers, its
// process-wide cache and the built-in table used when the file cannot be cached.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "lc_files.h"
#include "lc_names.h"
#include "lc_readers.h"
#include "lc_support.h"

namespace {

struct cache_node {
    char name[ZQ_CS_NAME_MAX + 1];
    uint16_t number;
    cache_node *next;
};

// Lookups hold the lock shared while they read the cache, so the cache is never freed
// under a reader; caching and freeing hold it exclusively.
std::shared_mutex registry_mu;
cache_node *registry_cache;
bool builtin_fallback;

bool is_alnum(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_punct(int c) { return c > ' ' && c < 0x7F && !is_alnum(c); }
bool is_name_char(int c) { return is_alnum(c) || is_punct(c); }
bool is_blank(int c) { return c == ' ' || c == '\t'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The registry is read with the C runtime, one entry a line.
class registry_reader {
public:
    explicit registry_reader(FILE *f) : f_(f) {}

    enum status { entry, end, bad };

    // Reads the next entry's name (lower-cased) and leaves the reader before its number.
    // A name that is too long or holds other characters is read whole and flagged.
    status next_name(char (&name)[ZQ_CS_NAME_MAX + 1], bool &valid)
    {
        int c;
        for (;;) {
            do
                c = getc(f_);
            while (c != EOF && zq_is_space(c));
            if (c == EOF)
                return end;
            if (c != '#')
                break;
            if (!skip_line())
                return end; // a comment ends the file
        }
        size_t n = 0;
        valid = true;
        for (; c != EOF && !zq_is_space(c); c = getc(f_)) {
            if (n < ZQ_CS_NAME_MAX)
                name[n] = lower(static_cast<char>(c));
            ++n;
            valid = valid && is_name_char(c);
        }
        if (c != EOF)
            ungetc(c, f_);
        valid = valid && n <= ZQ_CS_NAME_MAX;
        name[n < ZQ_CS_NAME_MAX ? n : ZQ_CS_NAME_MAX] = '\0';
        return entry;
    }

    // Blanks, then decimal digits (at least one) that must be followed by some character;
    // the rest of the line is dropped.  False for a missing number, a number above 65535 or
    // a number that ends the file.
    bool number(uint16_t &out)
    {
        int c;
        do
            c = getc(f_);
        while (is_blank(c));
        uint32_t v = 0;
        int digits = 0;
        for (; c >= '0' && c <= '9'; c = getc(f_)) {
            v = v * 10 + static_cast<uint32_t>(c - '0');
            if (v > 0xFFFF)
                return false;
            ++digits;
        }
        if (digits == 0 || c == EOF)
            return false;
        if (c != '\n')
            skip_line();
        out = static_cast<uint16_t>(v);
        return true;
    }

    // Reads through the end of the line; false when the file ends first.
    bool skip_line()
    {
        int c;
        while ((c = getc(f_)) != EOF)
            if (c == '\n')
                return true;
        return false;
    }

private:
    FILE *f_;
};

FILE *open_registry(const char *registry)
{
    if (registry != nullptr)
        return fopen(registry, "r");
    return zq_open_plain(nullptr, ZQ_REGISTRY_NAME, ZQ_CM_DIRWORD, ZQ_CM_VERSION);
}

void free_nodes(cache_node *n)
{
    while (n != nullptr) {
        cache_node *next = n->next;
        free(n);
        n = next;
    }
}

// Step 6 of a lookup: a name of decimal digits stands for itself.
uint16_t numeric_name(const char *name, int32_t &err)
{
    uint32_t v = 0;
    size_t n = 0;
    for (; name[n] >= '0' && name[n] <= '9'; ++n) {
        v = v * 10 + static_cast<uint32_t>(name[n] - '0');
        if (v > 0xFFFF)
            break;
    }
    if (n == 0 || name[n] != '\0' || v > 0xFFFF || v == ZQ_CS_NONE) {
        err = ZQ_EINVAL;
        return ZQ_CS_NONE;
    }
    return static_cast<uint16_t>(v);
}

enum class file_lookup { found, absent, failed };

file_lookup search_file(const char *key, const char *registry, uint16_t &number, int32_t &err)
{
    FILE *f = open_registry(registry);
    if (f == nullptr) {
        err = ZQ_ENOOPEN;
        return file_lookup::failed;
    }
    registry_reader r(f);
    char name[ZQ_CS_NAME_MAX + 1];
    bool valid = false;
    file_lookup result = file_lookup::absent;
    while (r.next_name(name, valid) == registry_reader::entry) {
        if (valid && strcmp(name, key) == 0) {
            if (r.number(number)) {
                result = file_lookup::found;
            } else {
                err = ZQ_EBADOBJ;
                result = file_lookup::failed;
            }
            break;
        }
        if (!r.skip_line()) {
            err = ZQ_EBADOBJ;
            result = file_lookup::failed;
            break;
        }
    }
    fclose(f);
    return result;
}

} // namespace

uint16_t zq_cs_lookup(std::string_view name, const char *registry, int32_t &err)
{
    char key[ZQ_CS_NAME_MAX + 1];
    size_t n = name.size() < ZQ_CS_NAME_MAX ? name.size() : ZQ_CS_NAME_MAX;
    for (size_t i = 0; i < n; ++i)
        key[i] = lower(name[i]);
    key[n] = '\0';
    {
        std::shared_lock<std::shared_mutex> lock(registry_mu);
        if (registry_cache != nullptr) {
            for (const cache_node *e = registry_cache; e != nullptr; e = e->next)
                if (strcmp(e->name, key) == 0)
                    return e->number;
            return numeric_name(key, err);
        }
        if (builtin_fallback) {
            size_t count = 0;
            const zq_cs_row *rows = zq_builtin_codesets(&count);
            for (size_t i = 0; i < count; ++i)
                if (strcmp(rows[i].name, key) == 0)
                    return rows[i].number;
            return numeric_name(key, err);
        }
    }
    uint16_t number = ZQ_CS_NONE;
    switch (search_file(key, registry, number, err)) {
    case file_lookup::found:
        return number;
    case file_lookup::failed:
        return ZQ_CS_NONE;
    case file_lookup::absent:
        break;
    }
    return numeric_name(key, err);
}

extern "C" {

VLM_API uint16_t zq_cs_name2cs_num(zq_locale *ctx, const char *name, const char *registry)
{
    if (name == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return ZQ_CS_NONE;
    }
    int32_t err = 0;
    uint16_t number = zq_cs_lookup(name, registry, err);
    if (number == ZQ_CS_NONE)
        zq_set_error(ctx, err != 0 ? err : ZQ_EINVAL);
    return number;
}

VLM_API int32_t zq_cache_registry(zq_locale *ctx, const char *registry)
{
    // The file is read before the lock is taken: opening it may log and ask the getenv hook.
    cache_node *head = nullptr;
    int32_t err = 0;
    if (FILE *f = open_registry(registry); f == nullptr) {
        err = ZQ_ENOOPEN;
    } else {
        registry_reader r(f);
        cache_node **tail = &head;
        char name[ZQ_CS_NAME_MAX + 1];
        bool valid = false;
        while (r.next_name(name, valid) == registry_reader::entry) {
            uint16_t number = 0;
            if (!valid || !r.number(number)) {
                err = ZQ_EBADOBJ;
                break;
            }
            auto *node = static_cast<cache_node *>(malloc(sizeof(cache_node)));
            if (node == nullptr) {
                err = ZQ_ENOMEM;
                break;
            }
            memcpy(node->name, name, sizeof node->name);
            node->number = number;
            node->next = nullptr;
            *tail = node;
            tail = &node->next;
        }
        fclose(f);
        if (err != 0) {
            free_nodes(head);
            head = nullptr;
        }
    }

    cache_node *old;
    {
        std::unique_lock<std::shared_mutex> lock(registry_mu);
        old = registry_cache;
        registry_cache = head;
        builtin_fallback = err != 0;
    }
    free_nodes(old);
    if (err != 0) {
        zq_set_error(ctx, err);
        return -1;
    }
    return 0;
}

VLM_API void zq_free_registry_cache(void)
{
    cache_node *old;
    {
        std::unique_lock<std::shared_mutex> lock(registry_mu);
        old = registry_cache;
        registry_cache = nullptr;
        builtin_fallback = false;
    }
    free_nodes(old);
}

} // extern "C"
