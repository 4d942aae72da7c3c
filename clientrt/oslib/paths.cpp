// Path routines: joining, splitting, list items and temporary names.  Paths are written
// with this system's separator '/'; both '/' and '\' are read as separators, so names that
// come from the original platform's conventions still split where they should.
#include "oslib/paths.h"

#include "oslib/cv_files.h"
#include "oslib/crt_vector.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

constexpr size_t spare = 8;
constexpr char separator = '/';
constexpr int32_t counter_cycle = 26 * 26 * 26;

std::atomic<int32_t> g_path_error{0};
std::atomic<uint32_t> g_counter{0};

void set_error(int32_t code) { g_path_error.store(code, std::memory_order_relaxed); }

bool is_sep(char c) { return c == '/' || c == '\\'; }

// A new text of the given pieces, or null with -2.
char *make(std::initializer_list<std::string_view> parts)
{
    size_t n = 0;
    for (auto p : parts)
        n += p.size();
    auto *out = static_cast<char *>(crtv_malloc(n + 1 + spare));
    if (out == nullptr) {
        set_error(PATH_ENOMEM);
        return nullptr;
    }
    size_t at = 0;
    for (auto p : parts) {
        if (!p.empty())
            std::memcpy(out + at, p.data(), p.size());
        at += p.size();
    }
    out[at] = '\0';
    return out;
}

std::string_view view(const char *s)
{
    return s != nullptr ? std::string_view(s) : std::string_view{};
}

// The position of the last separator, or npos.
size_t last_sep(std::string_view s)
{
    for (size_t i = s.size(); i > 0; --i)
        if (is_sep(s[i - 1]))
            return i - 1;
    return std::string_view::npos;
}

// Checks one string argument: false with -7 or -6 when it is null or empty.
bool usable(const char *s)
{
    if (s == nullptr) {
        set_error(PATH_ENULLARG);
        return false;
    }
    if (*s == '\0') {
        set_error(PATH_EEMPTYARG);
        return false;
    }
    return true;
}

} // namespace

int32_t path_error_get() { return g_path_error.load(std::memory_order_relaxed); }

int32_t path_remove(const char *path)
{
    set_error(PATH_OK);
    *crtv_errno() = 0;
    if (!usable(path))
        return -1;
    int32_t r = crtv_unlink(path);
    set_error(*crtv_errno());
    return r;
}

int32_t path_rename(const char *from, const char *to)
{
    set_error(PATH_OK);
    *crtv_errno() = 0;
    if (!usable(from) || !usable(to))
        return -1;
    int32_t r = crtv_rename(from, to);
    set_error(*crtv_errno());
    return r;
}

char *path_join3(const char *dir, const char *name, const char *suffix)
{
    set_error(PATH_OK);
    const bool have_dir = dir != nullptr && *dir != '\0';
    if (!have_dir && view(name).empty() && view(suffix).empty()) {
        set_error(PATH_ENOTHING);
        return nullptr;
    }
    return make({view(dir), have_dir ? std::string_view("/", 1) : std::string_view{}, view(name),
                 view(suffix)});
}

// directory + "/" + name; the separator is written even without a directory.  The caller
// frees the result (free of the C-runtime table, or SqlFreeMem kind 2); null when memory
// runs out.
extern "C" VLM_API char *gcatfpath(const char *dir, const char *name)
{
    set_error(PATH_OK);
    return make({view(dir), std::string_view(&separator, 1), view(name)});
}

char *path_hostjoin(const char *host, const char *path)
{
    set_error(PATH_OK);
    if (!usable(host) || !usable(path))
        return nullptr;
    return make({host, ":", path});
}

char *path_listnext(const char **cursor)
{
    set_error(PATH_OK);
    if (cursor == nullptr || *cursor == nullptr) {
        set_error(PATH_ENULLARG);
        return nullptr;
    }
    const char *p = *cursor;
    if (*p == '\0') {
        set_error(PATH_EEMPTYARG);
        return nullptr;
    }
    const char *end = std::strchr(p, ';');
    size_t n = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    char *item = make({std::string_view(p, n)});
    if (item == nullptr)
        return nullptr;
    *cursor = end != nullptr ? end + 1 : p + n;
    return item;
}

char *path_filepart(const char *path, const char *suffix)
{
    set_error(PATH_OK);
    if (path == nullptr) {
        set_error(PATH_ENULLARG);
        return nullptr;
    }
    std::string_view s(path);
    size_t sep = last_sep(s);
    std::string_view part = sep == std::string_view::npos ? s : s.substr(sep + 1);
    std::string_view suf = view(suffix);
    if (!suf.empty() && part.size() >= suf.size() && part.substr(part.size() - suf.size()) == suf)
        part = part.substr(0, part.size() - suf.size());
    if (part.empty()) {
        set_error(PATH_EEMPTY);
        return nullptr;
    }
    return make({part});
}

// The directory part of a path: the text before its last separator ('/' or '\'), without
// that separator unless the path lies directly under the root ("/name" gives "/").  The
// caller frees the result; null when the path has no separator or is null, or when memory
// runs out.
extern "C" VLM_API char *gpathname(const char *path)
{
    set_error(PATH_OK);
    if (path == nullptr) {
        set_error(PATH_ENULLARG);
        return nullptr;
    }
    std::string_view s(path);
    size_t sep = last_sep(s);
    if (sep == std::string_view::npos) {
        set_error(PATH_EEMPTY);
        return nullptr;
    }
    std::string_view head = s.substr(0, sep + 1);
    if (head.size() > 1)
        head.remove_suffix(1);
    return make({head});
}

char *path_mktemp(char *templ)
{
    set_error(PATH_OK);
    if (templ == nullptr) {
        set_error(PATH_ENULLARG);
        return nullptr;
    }
    char *at = std::strstr(templ, "NNNXXXXX");
    if (at == nullptr) {
        set_error(PATH_ENOTHING);
        return nullptr;
    }
    int pid = crtv_getpid();
    unsigned digits = static_cast<unsigned>(pid < 0 ? -(pid % 100000) : pid % 100000);
    for (int i = 7; i >= 3; --i) {
        at[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    for (int32_t tries = 0; tries < counter_cycle; ++tries) {
        uint32_t ticket = g_counter.fetch_add(1, std::memory_order_relaxed);
        int32_t n = static_cast<int32_t>(ticket % counter_cycle);
        at[0] = static_cast<char>('a' + n / (26 * 26));
        at[1] = static_cast<char>('a' + n / 26 % 26);
        at[2] = static_cast<char>('a' + n % 26);
        if (crtv_access(templ, 0) != 0)
            return templ;
    }
    set_error(PATH_EEXHAUSTED);
    *crtv_errno() = EEXIST;
    return nullptr;
}

int32_t path_readable(const char *path) { return cv_access(path, 4) == 0 ? 1 : 0; }

void path_mktemp_counter_reset() { g_counter.store(0); }
