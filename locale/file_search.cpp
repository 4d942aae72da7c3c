// Turning the name of a locale, character-map, conversion or registry file into an open
// stream, and the exported file functions through the hooks.
#include <cstring>
#include <string_view>

#include "lc_files.h"
#include "lc_support.h"

#ifndef ZQ_DEFAULT_ROOT
// A replacement value must also end with a separator, because search_root puts "lvx" straight
// behind it.
#define ZQ_DEFAULT_ROOT "/opt/velmorta/"
#endif

namespace {

constexpr unsigned char mark_byte = 0xFF;

// A candidate path in a fixed buffer; a candidate that does not fit is flagged, never cut.
struct path_buf {
    char text[ZQ_PATH_BUF];
    size_t len = 0;
    bool too_long = false;

    // Appends s whole or not at all. The >= keeps a byte for the terminator: with 10 bytes left, 9
    // characters fit and 10 set too_long. Once that is set, later pieces are refused as well, so a
    // short name cannot be joined to a path that lacks its middle.
    path_buf &add(std::string_view s)
    {
        if (s.empty())
            return *this;
        if (too_long || s.size() >= sizeof text - len) {
            too_long = true;
            return *this;
        }
        memcpy(text + len, s.data(), s.size());
        len += s.size();
        text[len] = '\0';
        return *this;
    }
    path_buf &add(char c) { return add(std::string_view(&c, 1)); }
};

// Drive-letter paths and a leading backslash count too. A character is read only once the one
// before it is known not to be the terminator, so short names such as "C" are not overrun.
bool is_absolute(const char *name)
{
    if (name[0] == '/' || name[0] == '\\')
        return true;
    bool letter = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
    return letter && name[1] == ':' && (name[2] == '\\' || name[2] == '/');
}

// A nonzero plain goes to the C library's fopen even when an fopen hook is installed.
FILE *open_path(const char *path, int plain)
{
    return plain ? fopen(path, "r") : _zq_ext_fopen(path, "r");
}

// Opens one candidate and logs the outcome.
FILE *try_path(const path_buf &p, int plain)
{
    if (p.too_long) {
        zq_diag_logf("Path too long, skipped: %.*s...", 200, p.text);
        return nullptr;
    }
    FILE *f = open_path(p.text, plain);
    zq_diag_logf(f != nullptr ? "Opened: %s" : "Could not open: %s", p.text);
    return f;
}

// The directories of ZQ_PATH, within its first ZQ_PATH_BUF bytes, in order.
FILE *search_zq_path(std::string_view list, const char *name, int plain)
{
    if (list.size() > ZQ_PATH_BUF) {
        // Looks at the first byte beyond the limit: a ';' there means the last entry kept is
        // whole. With a limit of 8, "/a;/b;/cd" is cut to "/a;/b;/c", and the partial "/c" is then
        // dropped, leaving "/a;/b".
        bool cut_inside_entry = list[ZQ_PATH_BUF] != ';';
        list = list.substr(0, ZQ_PATH_BUF);
        if (cut_inside_entry) {
            // The entry the limit cuts would name another directory: it is not tried.
            size_t last = list.rfind(';');
            std::string_view dropped =
                last == std::string_view::npos ? list : list.substr(last + 1);
            zq_diag_logf("ZQ_PATH entry cut at %zu bytes, skipped: %.*s...", ZQ_PATH_BUF,
                         static_cast<int>(dropped.size() < 200 ? dropped.size() : 200),
                         dropped.data());
            list = last == std::string_view::npos ? std::string_view{} : list.substr(0, last);
        }
    }
    while (!list.empty()) {
        size_t semi = list.find(';');
        std::string_view dir = list.substr(0, semi);
        list = semi == std::string_view::npos ? std::string_view{} : list.substr(semi + 1);
        // An empty entry, as in "a;;b", would otherwise yield a path that begins with the
        // separator.
        if (dir.empty())
            continue;
        path_buf p;
        p.add(dir).add(ZQ_SEP).add(name);
        if (FILE *f = try_path(p, plain); f != nullptr)
            return f;
    }
    return nullptr;
}

FILE *search_root(const char *name, const char *dirword, const char *version, int plain)
{
    const char *root_dir = zq_env_value("VELMORTADIR");
    path_buf root;
    if (root_dir != nullptr)
        root.add(root_dir).add(ZQ_SEP);
    else
        root.add(ZQ_DEFAULT_ROOT);
    root.add("lvx").add(ZQ_SEP).add(dirword);

    // The version is joined to dirword without a separator: "d" and "2" try lvx/d2/name first and
    // then lvx/d/name. Both candidates start from copies of root, so the first does not alter the
    // second.
    path_buf kind = root;
    kind.add(version).add(ZQ_SEP).add(name);
    if (FILE *f = try_path(kind, plain); f != nullptr)
        return f;
    path_buf fallback = root;
    fallback.add(ZQ_SEP).add(name);
    return try_path(fallback, plain);
}

} // namespace

// A variable set to an empty text counts as unset, so an empty ZQ_PATH leaves the root search in
// force.
const char *zq_env_value(const char *name)
{
    const char *v = _zq_ext_getenv(name);
    return v != nullptr && *v != '\0' ? v : nullptr;
}

int zq_has_dir_mark(const char *name)
{
    return name != nullptr && strchr(name, static_cast<char>(mark_byte)) != nullptr ? 1 : 0;
}

// dest needs strlen(dir) + 2 bytes, for the mark and the terminator: "/a" takes 4. A null or empty
// dir gives an empty text without a mark. memmove allows dest and dir to be the same buffer.
void zq_put_dir_mark(char *dest, const char *dir)
{
    if (dest == nullptr)
        return;
    size_t n = dir != nullptr ? strlen(dir) : 0;
    if (n == 0) {
        dest[0] = '\0';
        return;
    }
    memmove(dest, dir, n);
    dest[n] = static_cast<char>(mark_byte);
    dest[n + 1] = '\0';
}

FILE *zq_open_marked(zq_locale *ctx, const char *marked)
{
    if (marked == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return nullptr;
    }
    path_buf p;
    p.add(marked);
    // The mark stands where a separator belongs. The comparison goes through unsigned char because
    // 0xFF in a signed char is -1 and would not equal mark_byte.
    for (size_t i = 0; i < p.len; ++i)
        if (static_cast<unsigned char>(p.text[i]) == mark_byte)
            p.text[i] = ZQ_SEP;
    FILE *f = try_path(p, 0);
    if (f == nullptr)
        zq_set_error(ctx, ZQ_ENOFILE);
    return f;
}

FILE *zq_open_in_dir(zq_locale *ctx, const char *dir, const char *name, int plain)
{
    if (dir == nullptr || name == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return nullptr;
    }
    path_buf p;
    p.add(dir).add(ZQ_SEP).add(name);
    FILE *f = try_path(p, plain);
    if (f == nullptr)
        zq_set_error(ctx, ZQ_ENOFILE);
    return f;
}

// The first rule that fits the name decides: a directory mark, an absolute path, ZQ_PATH, then the
// root. A rule that fails does not hand over to the next, so with ZQ_PATH set a file that exists
// only under the root is not found.
FILE *zq_find_file(zq_locale *ctx, const char *name, const char *dirword, const char *version,
                   int plain)
{
    if (name == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return nullptr;
    }
    if (zq_has_dir_mark(name))
        return zq_open_marked(ctx, name);

    FILE *f = nullptr;
    if (is_absolute(name)) {
        f = open_path(name, plain);
        zq_diag_logf(f != nullptr ? "Opened: %s" : "Could not open: %s", name);
        if (f != nullptr)
            return f;
    } else if (const char *list = zq_env_value("ZQ_PATH"); list != nullptr) {
        f = search_zq_path(list, name, plain);
    } else {
        f = search_root(name, dirword != nullptr ? dirword : "", version != nullptr ? version : "",
                        plain);
    }
    if (f != nullptr)
        return f;
    zq_diag_logf("Could not open: %s", name);
    zq_set_error(ctx, ZQ_ENOFILE);
    return nullptr;
}

FILE *zq_open_object(zq_locale *ctx, const char *name, const char *dirword, const char *version)
{
    return zq_find_file(ctx, name, dirword, version, 0);
}

FILE *zq_open_plain(zq_locale *ctx, const char *name, const char *dirword, const char *version)
{
    return zq_find_file(ctx, name, dirword, version, 1);
}

extern "C" {

// These exports go through the dispatchers, so a stream opened by an fopen hook also reaches the
// matching hooks for closing, seeking and the rest, provided they are installed too.
VLM_API FILE *zq_fopen(const char *path, const char *mode) { return _zq_ext_fopen(path, mode); }
VLM_API int zq_fclose(FILE *stream) { return _zq_ext_fclose(stream); }
VLM_API int zq_feof(FILE *stream) { return _zq_ext_feof(stream); }
VLM_API int zq_ferror(FILE *stream) { return _zq_ext_ferror(stream); }

VLM_API int zq_fseek(FILE *stream, int32_t offset, int origin)
{
    return _zq_ext_fseek(stream, offset, origin);
}

VLM_API int32_t zq_ftell(FILE *stream) { return _zq_ext_ftell(stream); }

} // extern "C"
