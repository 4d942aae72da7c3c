// Where a message lives: the number-range table and the directory search under the
// installation directory for the user's language.
#include "core/msgfile.h"

#include "core/cfg_getenv.h"
#include "oslib/crt_vector.h"
#include "oslib/os_leaf_lock.h"
#include "platform/files.h"
#include "zq_api.h"

#include <cstring>

namespace {

constexpr size_t lang_max = MSG_PATH_SIZE - 1;
constexpr size_t min_room = 21;        // bytes that must remain for a directory part
constexpr size_t dname_size = 64;      // a message-directory name ll_tt/hhhh and more

// The language directory value: process-wide, taken again while it is empty.
os_leaf_lock g_lang_mu;
char g_lang[lang_max + 1];
bool g_lang_too_long = false;

// Case resolutions of candidate paths found so far (directory names such as 04E4 / 04e4
// differ in case between the search and the installation on a case-sensitive file system).
constexpr int case_cache_rows = 16;
struct case_row {
    char key[MSG_PATH_SIZE];
    char found[MSG_PATH_SIZE];
};
os_leaf_lock g_case_mu;
case_row g_case[case_cache_rows];
int g_case_next = 0;

bool text_empty(const char *s) { return s == nullptr || *s == '\0'; }

int32_t dbnls_level()
{
    const char *v = vlm_getenv("DBNLS");
    if (v != nullptr && v[0] != '\0' && v[1] == '\0' && (v[0] == '1' || v[0] == '2'))
        return v[0] - '0';
    return 0;
}

// Copies the language directory value into out; false when there is none or it is too
// long for a candidate.
bool language_value(char *out)
{
    os_leaf_hold lock(g_lang_mu);
    if (g_lang[0] == '\0' && !g_lang_too_long) {
        const char *v = vlm_getenv("DBLANG");
        if (text_empty(v) && dbnls_level() != 0)
            v = vlm_getenv("LANG");
        if (!text_empty(v)) {
            if (std::strlen(v) > lang_max)
                g_lang_too_long = true;
            else
                std::strcpy(g_lang, v);
        }
    }
    if (g_lang[0] == '\0')
        return false;
    std::strcpy(out, g_lang);
    return true;
}

void load_base(msg_state *st)
{
    st->base_read = true;
    st->base_too_long = false;
    const char *v = vlm_getenv("VELMORTADIR");
    if (text_empty(v))
        v = MSG_DEFAULT_BASE;
    size_t n = std::strlen(v);
    if (n > 0 && (v[n - 1] == '/' || v[n - 1] == '\\'))
        --n;
    if (n >= sizeof st->base) {
        st->base_too_long = true;
        st->base[0] = '\0';
        return;
    }
    std::memcpy(st->base, v, n);
    st->base[n] = '\0';
}

bool exists(const char *path) { return crtv_access(path, 0) == 0; }

// An existing path that differs from `path` in case only, remembered once found.
bool resolve_case(const char *path, char *out)
{
    os_leaf_hold lock(g_case_mu);
    for (auto &row : g_case) {
        if (row.key[0] != '\0' && std::strcmp(row.key, path) == 0) {
            if (exists(row.found)) {
                std::strcpy(out, row.found);
                return true;
            }
            row.key[0] = '\0';
        }
    }
    char found[MSG_PATH_SIZE];
    if (plat_find_path_nocase(path, found, sizeof found) == 0)
        return false;
    case_row &row = g_case[g_case_next];
    g_case_next = (g_case_next + 1) % case_cache_rows;
    std::strcpy(row.key, path);
    std::strcpy(row.found, found);
    std::strcpy(out, found);
    return true;
}

// The message-directory name of a locale name ("ll_tt/hhhh"), or false.
bool msg_dname(const char *locale, char *out)
{
    char buf[dname_size];
    if (zq_lc_spec2msg_dname(nullptr, locale, buf, nullptr, nullptr) != 0)
        return false;
    std::strcpy(out, buf);
    return true;
}

// Tries base + sep + dir + fname; true with the path in out when it exists.
bool try_candidate(const char *base, const char *sep, const char *dir, const char *fname,
                   char *out)
{
    size_t total = std::strlen(base) + std::strlen(sep) + std::strlen(dir) + std::strlen(fname);
    if (total >= MSG_PATH_SIZE)
        return false;
    char path[MSG_PATH_SIZE];
    std::strcpy(path, base);
    std::strcat(path, sep);
    std::strcat(path, dir);
    std::strcat(path, fname);
    if (exists(path)) {
        std::strcpy(out, path);
        return true;
    }
    return resolve_case(path, out);
}

} // namespace

const char *msg_range_file(int32_t number, int32_t *rc)
{
    int64_t a = number < 0 ? -static_cast<int64_t>(number) : number;
    for (const msg_range *r = msg_range_table; r->product != 0; ++r) {
        if (a >= r->low && a <= r->high) {
            if (rc != nullptr)
                *rc = 0;
            return r->file;
        }
    }
    if (rc != nullptr)
        *rc = -3;
    return MSG_DEFAULT_FILE;
}

int32_t msg_search(msg_state *st, const char *fname, const char *locale, char *out)
{
    out[0] = '\0';
    if (!st->base_read)
        load_base(st);
    if (st->base_too_long || fname == nullptr)
        return MSG_ENOPATH;
    const size_t base_len = std::strlen(st->base);
    const size_t used = base_len + std::strlen("/msg//") + std::strlen(fname);
    if (used >= MSG_PATH_SIZE || MSG_PATH_SIZE - used < min_room)
        return MSG_ENOPATH;
    const char *sep = base_len > 0 && st->base[base_len - 1] == '/' ? "" : "/";

    char dir[MSG_PATH_SIZE + dname_size];
    char name[dname_size];
    auto attempt = [&](const char *a, const char *b, const char *c) {
        size_t n = std::strlen(a) + std::strlen(b) + std::strlen(c);
        if (n >= sizeof dir)
            return false;
        std::strcpy(dir, a);
        std::strcat(dir, b);
        std::strcat(dir, c);
        return try_candidate(st->base, sep, dir, fname, out);
    };
    auto found = [&] {
        *crtv_errno() = 0;
        return 0;
    };

    char lang[lang_max + 1];
    if (locale == nullptr && language_value(lang)) {
        if (attempt("msg/", lang, "/") || attempt("", lang, "/"))
            return found();
        if (msg_dname(lang, name) && attempt("msg/", name, "/"))
            return found();
    }
    const char *loc = locale != nullptr ? locale : vlm_getenv("CLIENT_LOCALE");
    if (!text_empty(loc)) {
        if (msg_dname(loc, name) && attempt("msg/", name, "/"))
            return found();
        if (attempt("msg/", loc, "/"))
            return found();
    }
    if (attempt("msg/en_us/04E4/", "", "") || attempt("msg/en_US.1252/", "", "") ||
        attempt("msg/", "", "") || attempt("msg/english/", "", ""))
        return found();
    out[0] = '\0';
    return 0;
}

void msg_language_forget()
{
    os_leaf_hold lock(g_lang_mu);
    g_lang[0] = '\0';
    g_lang_too_long = false;
}
