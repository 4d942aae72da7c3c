// Creating locale contexts and filling their categories from locale objects: the null
// context, zq_setlocale_4 and the whole-locale creators.
#include <cstring>

#include "lc_category.h"
#include "lc_fmt_cache.h"
#include "lc_context.h"
#include "lc_files.h"
#include "lc_trie.h"
#include "zq_api.h"
#include "zq_context.h"

namespace {

// Builds locale contexts and changes their categories. A change goes category by category: a file
// name is picked from the text or the environment, the file is opened and its bytes loaded, and
// the category is emptied, refilled and given its new name. Creation starts from a zeroed context
// with null categories and fills them from one file in a single forward pass. Both take CTYPE
// first, because later categories depend on it, and both end in finish. Two static contexts serve
// when memory or the file is lacking; they are never freed.
constexpr zq_locale static_locale(int32_t err)
{
    zq_locale l{};
    l.lc_errno = err;
    return l;
}

// The contexts handed out when no context of its own can be had.
constinit zq_locale no_memory_locale = static_locale(ZQ_ENOMEM);
constinit zq_locale not_found_locale = static_locale(ZQ_ENOFILE);

// Counts the NUL, so put keeps at most 310 characters. For ZQ_LC_ALL the keywords and separators
// take 93 of them, leaving 217 for the six file names.
constexpr size_t result_size = 311;
constexpr size_t text_limit = 312;
constexpr const char *default_file = "default.lco";

int32_t error_word(zq_locale *ctx)
{
    int32_t *w = _zq_ext_errno(ctx);
    return w != nullptr ? *w : 0;
}

// The file name of a category in a text: after its keyword and '=' in a list, else the
// whole text.  False with 7 when the name does not fit the category's file field.
bool name_in_text(zq_locale *ctx, int32_t category, const char *text, char (&name)[ZQ_CAT_FILE_SIZE])
{
    // In "ZQ_CTYPE = a.lco ; ZQ_TIME = b.lco" CTYPE gives a.lco, ended by a blank, and TIME gives
    // b.lco, ended by the NUL. NUMERIC, whose keyword is absent, takes the whole text as its name.
    const char *kw = strstr(text, zq_category_keyword(category));
    const char *start = text;
    size_t len = strlen(text);
    if (kw != nullptr) {
        const char *p = kw + strlen(zq_category_keyword(category));
        while (*p != '\0' && *p != '=')
            ++p;
        if (*p == '=')
            ++p;
        while (*p == ' ')
            ++p;
        start = p;
        len = 0;
        while (start[len] != '\0' && start[len] != ' ')
            ++len;
    }
    if (len >= ZQ_CAT_FILE_SIZE) {
        zq_set_error(ctx, ZQ_EINVAL);
        return false;
    }
    memcpy(name, start, len);
    name[len] = '\0';
    return true;
}

// The file name a category takes from an empty text.
const char *name_from_env(int32_t category)
{
    static const char *const vars[] = {"ZQ_CTYPE",    "ZQ_COLLATE", "ZQ_NUMERIC",
                                       "ZQ_MONETARY", "ZQ_TIME",    "ZQ_MESSAGES"};
    // ZQ_ALL overrides the category's own variable, and ZQ_LANG comes after both. The value may
    // itself be a keyword list, as load_one passes it through name_in_text.
    if (const char *v = zq_env_value("ZQ_ALL"))
        return v;
    if (const char *v = zq_env_value(vars[category - 2]))
        return v;
    if (const char *v = zq_env_value("ZQ_LANG"))
        return v;
    return default_file;
}

FILE *open_locale_file(zq_locale *ctx, const char *name, const char *dir)
{
    if (dir == nullptr)
        return zq_open_object(ctx, name, ZQ_LC_DIRWORD, ZQ_LC_VERSION);
    size_t dl = strlen(dir);
    size_t nl = strlen(name);
    auto *marked = static_cast<char *>(zq_mem_alloc(dl + nl + 2));
    if (marked == nullptr) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return nullptr;
    }
    zq_put_dir_mark(marked, dir);
    memcpy(marked + strlen(marked), name, nl + 1);
    FILE *f = zq_open_marked(ctx, marked);
    zq_mem_free(marked);
    return f;
}

// The bytes of the file the last category of one change came from: the categories of a
// locale mostly share one file, which is then opened for each (as the search and its log
// say) but read only once.
struct file_bytes {
    char file[ZQ_CAT_FILE_SIZE] = {};
    bool held = false;
    zq_in in;
};

// Loads one category from its file in the text; the recorded file text goes to name.
bool load_one(zq_locale *ctx, int32_t category, const char *text, const char *dir,
              char (&name)[ZQ_CAT_FILE_SIZE], file_bytes &bytes)
{
    const char *source = text[0] != '\0' ? text : name_from_env(category);
    if (!name_in_text(ctx, category, source, name))
        return false;
    if (name[0] == '\0') {
        zq_set_error(ctx, ZQ_ENOFILE);
        return false;
    }
    // Only the file to open changes for "native"; name keeps the word, and that is what gets
    // recorded.
    const char *file = strcmp(name, "native") == 0 ? default_file : name;
    FILE *stream = open_locale_file(ctx, file, dir);
    if (stream == nullptr)
        return false;
    // Comparing names is enough because dir stays the same for the whole change.
    if (!bytes.held || strcmp(bytes.file, file) != 0) {
        bytes.held = bytes.in.load(stream);
        if (!bytes.held) {
            _zq_ext_fclose(stream);
            zq_set_error(ctx, ZQ_ENOMEM);
            return false;
        }
        memcpy(bytes.file, file, strlen(file) + 1);
    }
    _zq_ext_fclose(stream);
    // The category before left the position behind its own section.
    bytes.in.rewind();
    // The old category is dropped only now, so a file that cannot be opened or read leaves it as
    // it was.
    bool ok = zq_make_null_category(ctx, category) == 0 &&
              zq_load_category(ctx, category, bytes.in) == 0;
    // The categories loaded after a new CTYPE widen their texts by its code set.
    if (ok && category == ZQ_LC_CTYPE)
        ok = zq_prep_flags(ctx) == 0;
    return ok;
}

// Cuts what does not fit: with 300 characters held, 20 more are cut to 10. len never passes 310,
// so the NUL has its place.
void put(char *out, size_t &len, const char *s)
{
    size_t n = strlen(s);
    if (len + n >= result_size)
        n = result_size - 1 - len;
    memcpy(out + len, s, n);
    len += n;
    out[len] = '\0';
}

void write_result(const zq_locale *ctx, int32_t category, char *out)
{
    size_t len = 0;
    out[0] = '\0';
    if (category != ZQ_LC_ALL) {
        put(out, len, ctx->cat_files[category - 2]);
        return;
    }
    for (int32_t c = ZQ_LC_CTYPE; c <= ZQ_LC_MESSAGES; ++c) {
        put(out, len, zq_category_keyword(c));
        put(out, len, " = ");
        put(out, len, ctx->cat_files[c - 2]);
        put(out, len, " ; ");
    }
}

// Needs the sections and file names in place, as the wide names are copied from them. Mixed code
// sets only set the error word; the callers still return success.
void finish(zq_locale *ctx)
{
    zq_lc_changed();
    zq_prep_flags(ctx);
    zq_check_codesets(ctx);
    zq_widen_names(ctx);
}

} // namespace

bool zq_is_static_locale(const zq_locale *ctx)
{
    return ctx == &no_memory_locale || ctx == &not_found_locale;
}

zq_locale *zq_static_locale(int32_t err)
{
    return err == ZQ_ENOMEM ? &no_memory_locale : &not_found_locale;
}

void zq_release_locale(zq_locale *ctx)
{
    if (ctx == nullptr || zq_is_static_locale(ctx))
        return;
    for (int32_t c = ZQ_LC_CTYPE; c <= ZQ_LC_MESSAGES; ++c)
        zq_free_category(ctx, c);
    zq_free_byte_tables(ctx);
    zq_lc_changed();
    zq_mem_free(ctx);
}

// Returns a new block that the caller owns. A null text changes nothing and just reports the
// current names. The block is allocated first, so a lack of memory for it cannot leave categories
// half changed.
char *zq_set_categories(zq_locale *ctx, int32_t category, const char *text, const char *dir)
{
    if (ctx == nullptr || zq_is_static_locale(ctx))
        return nullptr;
    auto *result = static_cast<char *>(zq_mem_alloc(result_size));
    if (result == nullptr) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return nullptr;
    }
    if (category < ZQ_LC_ALL || category > ZQ_LC_MESSAGES ||
        (text != nullptr && strnlen(text, text_limit) >= text_limit)) {
        zq_mem_free(result);
        zq_set_error(ctx, ZQ_EBADARG);
        return nullptr;
    }
    if (text != nullptr) {
        int32_t first = category == ZQ_LC_ALL ? ZQ_LC_CTYPE : category;
        int32_t last = category == ZQ_LC_ALL ? ZQ_LC_MESSAGES : category;
        file_bytes bytes;
        for (int32_t c = first; c <= last; ++c) {
            int32_t before = error_word(ctx);
            char name[ZQ_CAT_FILE_SIZE] = {};
            if (!load_one(ctx, c, text, dir, name, bytes)) {
                zq_mem_free(result);
                // An unchanged or zero error word is taken to mean that the failure recorded
                // nothing, so the general error is set. The same code recorded again also counts
                // as unchanged.
                if (error_word(ctx) == before || error_word(ctx) == 0)
                    zq_set_error(ctx, ZQ_ESETCAT);
                return nullptr;
            }
            // Done after the load, which empties this field when it nulls the category.
            memcpy(ctx->cat_files[c - 2], name, sizeof name);
        }
        finish(ctx);
    }
    write_result(ctx, category, result);
    return result;
}

extern "C" {

// On failure *out still receives a context, the static one that holds the memory error, unless out
// itself is null.
VLM_API int32_t zq_create_null_locale_4(zq_locale **out)
{
    if (out == nullptr)
        return -1;
    auto *ctx = static_cast<zq_locale *>(zq_mem_alloc(sizeof(zq_locale)));
    if (ctx == nullptr) {
        *out = &no_memory_locale;
        return -1;
    }
    // zq_make_null_category releases before it builds, so the pointers must be null by then.
    memset(ctx, 0, sizeof *ctx);
    ctx->case_expansion = 1.0;
    ctx->coll_max_chars = 1.0;
    for (int32_t c = ZQ_LC_CTYPE; c <= ZQ_LC_MESSAGES; ++c) {
        if (zq_make_null_category(ctx, c) != 0) {
            zq_release_locale(ctx);
            *out = &no_memory_locale;
            return -1;
        }
    }
    ctx->lc_errno = 0;
    *out = ctx;
    return 0;
}

VLM_API char *zq_setlocale_4(zq_locale *ctx, int32_t category, const char *text)
{
    return zq_set_categories(ctx, category, text, nullptr);
}

// dir is joined to the file name as it stands, so it must end with its own separator. One longer
// than 116 characters is passed over, as 117 + 11 would fill all 128 bytes and leave no room for
// the NUL; the usual search then follows, as after a failed open. Once *out holds the new context,
// a failure returns -1 and leaves it there for the caller to release.
VLM_API int32_t zq_createlocale2_4(zq_locale **out, const char *dir)
{
    if (out == nullptr)
        return -1;
    zq_locale *ctx = nullptr;
    if (zq_create_null_locale_4(&ctx) != 0) {
        *out = ctx;
        return -1;
    }
    FILE *stream = nullptr;
    if (dir != nullptr) {
        char path[128];
        size_t dl = strlen(dir);
        if (dl + strlen(default_file) < sizeof path) {
            memcpy(path, dir, dl);
            memcpy(path + dl, default_file, strlen(default_file) + 1);
            stream = _zq_ext_fopen(path, "r");
            zq_diag_logf(stream != nullptr ? "Opened: %s" : "Could not open: %s", path);
        }
    }
    if (stream == nullptr)
        stream = zq_open_object(ctx, default_file, ZQ_LC_DIRWORD, ZQ_LC_VERSION);
    if (stream == nullptr) {
        zq_release_locale(ctx);
        *out = &not_found_locale;
        return -1;
    }
    *out = ctx;
    zq_in in;
    bool loaded = in.load(stream);
    _zq_ext_fclose(stream);
    if (!loaded) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return -1;
    }
    int32_t err = 0;
    char csname[ZQ_CS_NAME_SIZE] = {};
    if (zq_lc_read_header(in, csname, &err) != 1) {
        zq_set_error(ctx, err != 0 ? err : ZQ_EBADOBJ);
        return -1;
    }
    for (auto &n : ctx->cs_names)
        memcpy(n, csname, sizeof csname);
    // The sections must lie in category order, since the search only moves forward. Pieces of 31
    // bytes are enough: the longest marker takes 17 with a carriage return.
    for (int32_t c = ZQ_LC_CTYPE; c <= ZQ_LC_MESSAGES; ++c) {
        if (!zq_find_marker(in, c, 32)) {
            zq_set_error(ctx, ZQ_EBADOBJ);
            return -1;
        }
        int32_t before = error_word(ctx);
        if (zq_read_section(ctx, c, in, true) != 0) {
            if (error_word(ctx) == before || error_word(ctx) == 0)
                zq_set_error(ctx, ZQ_ESETCAT);
            return -1;
        }
        if (c == ZQ_LC_CTYPE)
            zq_prep_flags(ctx);
    }
    for (auto &f : ctx->cat_files) {
        // The zeroing supplies the NUL, which the copy below leaves out.
        memset(f, 0, sizeof f);
        memcpy(f, default_file, strlen(default_file));
    }
    finish(ctx);
    return 0;
}

VLM_API int32_t zq_createlocale_4(zq_locale **out) { return zq_createlocale2_4(out, nullptr); }

} // extern "C"
