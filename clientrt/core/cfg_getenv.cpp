// Configuration lookup: the process environment, the locale context's values, the program's
// login record and the settings stored per user or per machine; setting variables; the
// once-per-process load of the stored settings.
#include "core/cfg_getenv.h"

#include "cfgreg.h"
#include "core/lvx_contexts.h"
#include "core/tcb.h"
#include "core/tcb_internal.h"
#include "oslib/crt_vector.h"
#include "oslib/os_mutex_guard.h"
#include "oslib/vlmos.h"
#include "platform/process_info.h"
#include "platform/registry.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <strings.h>

namespace {

// ---- the record and the table of known variables -----------------------------------------

// The record's fixed layout: field order and widths; the two locale pointers take this
// platform's pointer width, which moves every later field by 12 bytes.
constexpr size_t after_pointers(size_t at) { return at + 12; }
static_assert(offsetof(inetlogin, dbpath) == 19 && offsetof(inetlogin, dbdate_short) == 148);
static_assert(offsetof(inetlogin, dbansiwarn) == 354 && offsetof(inetlogin, velmortadir) == 355);
static_assert(offsetof(inetlogin, client_locale) == 616 && offsetof(inetlogin, db_locale) == 624);
static_assert(offsetof(inetlogin, dbnls) == after_pointers(620));
static_assert(offsetof(inetlogin, lang) == after_pointers(626));
static_assert(offsetof(inetlogin, lc_time) == after_pointers(1031));
static_assert(offsetof(inetlogin, velmortaconretry) == after_pointers(1112));
static_assert(offsetof(inetlogin, delimident) == after_pointers(1120));
static_assert(offsetof(inetlogin, win32pass) == after_pointers(1162));
static_assert(offsetof(inetlogin, win32options_short) == after_pointers(1221));
static_assert(offsetof(inetlogin, velmortasqlhosts) == after_pointers(1241));
static_assert(offsetof(inetlogin, fet_buf_size) == after_pointers(1496));
static_assert(offsetof(inetlogin, zq_datetime) == after_pointers(1635));
static_assert(offsetof(inetlogin, dbapicode) == after_pointers(1766));
static_assert(offsetof(inetlogin, dbcswidth) == after_pointers(1831));
static_assert(offsetof(inetlogin, dbss3) == after_pointers(1858));
static_assert(offsetof(inetlogin, vlm_deferred_prepare) == after_pointers(1869));
static_assert(offsetof(inetlogin, win32options) == after_pointers(1875));
static_assert(offsetof(inetlogin, dbdate) == after_pointers(2132));
static_assert(offsetof(inetlogin, velmortaserver) == after_pointers(2388));
static_assert(offsetof(inetlogin, win32user) == after_pointers(2517));
static_assert(offsetof(inetlogin, win32host) == after_pointers(2550));
static_assert(offsetof(inetlogin, nozeromdy) == after_pointers(2809));
static_assert(offsetof(inetlogin, reserved) == after_pointers(2811));
static_assert(sizeof(inetlogin) == 2832);

enum cfg_kind { KIND_TEXT, KIND_RECORD, KIND_FLAG, KIND_FLAG1, KIND_POINTER, KIND_TWOFORM, KIND_TWOFORM_RECORD };

struct cfgvar {
    const char *name;
    size_t offset;        // the field (the long field of a two-form variable)
    size_t size;
    size_t short_offset;  // two-form only
    size_t short_size;
    size_t width;         // a value must be shorter than this
    cfg_kind kind;
    size_t name_len;      // a name of another length is not this one
};

#define CFG_SHORT_TEXT(f) 0, 0
#define CFG_SHORT_RECORD(f) 0, 0
#define CFG_SHORT_FLAG(f) 0, 0
#define CFG_SHORT_FLAG1(f) 0, 0
#define CFG_SHORT_POINTER(f) 0, 0
#define CFG_SHORT_TWOFORM(f) offsetof(inetlogin, f##_short), sizeof(inetlogin::f##_short)
#define CFG_SHORT_TWOFORM_RECORD(f) CFG_SHORT_TWOFORM(f)
#define CFG_ROW(NAME, field, width, kind) \
    {#NAME, offsetof(inetlogin, field), sizeof(inetlogin::field), CFG_SHORT_##kind(field), width, KIND_##kind, \
     sizeof(#NAME) - 1},
constexpr cfgvar cfgvars[] = {INETLOGIN_VARS(CFG_ROW)};
#undef CFG_ROW

static_assert(std::size(cfgvars) == 55);

constexpr bool widths_fit()
{
    for (const cfgvar &v : cfgvars) {
        if (v.kind == KIND_POINTER)
            continue;
        if (v.width > v.size || (v.kind == KIND_FLAG && v.size < 2))
            return false;
    }
    return true;
}
static_assert(widths_fit(), "every accepted value fits its field");

constexpr const char *yes = "y";

// ---- state ---------------------------------------------------------------------------

inetlogin g_login;   // the program's login record (fninetlogin)

// The load's bookkeeping: made by the first load that can run, freed at process detach.
struct cfg_store {
    inetlogin *block;   // owned: the stored settings; null when they could not be had
};
cfg_store *g_store;
std::atomic<bool> g_loaded{false};
// The last load found too little memory to read the settings (they are not loaded).
std::atomic<bool> g_short_of_memory{false};
// The stored settings as lookups read them (they take no lock).
std::atomic<const inetlogin *> g_block{nullptr};

// Texts handed to vlm_putenv by the runtime itself: a record's locale pointer may point
// into one, so they live until process detach.
struct kept_text {
    kept_text *next;
    char *text() { return reinterpret_cast<char *>(this + 1); }
};
std::atomic<kept_text *> g_kept{nullptr};

// ---- small text helpers --------------------------------------------------------------

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(const char *a, size_t alen, const char *b)
{
    size_t i = 0;
    for (; i < alen; ++i)
        if (b[i] == '\0' || ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return b[i] == '\0';
}

size_t text_length(const char *s)
{
    size_t n = 0;
    while (s[n] != '\0')
        ++n;
    return n;
}

bool same_text(const char *a, const char *b) { return std::strcmp(a, b) == 0; }

const cfgvar *find_var(const char *name, size_t len)
{
    // Most names share their first letters: the length sorts them out first.
    for (const cfgvar &v : cfgvars)
        if (v.name_len == len && same_name(name, len, v.name))
            return &v;
    return nullptr;
}

// A text field's value: null when the record is missing, the field empty, or not
// terminated inside its width (an unterminated field is never read past its end).
const char *field_text(const inetlogin *rec, size_t offset, size_t size)
{
    if (rec == nullptr)
        return nullptr;
    const char *f = reinterpret_cast<const char *>(rec) + offset;
    if (f[0] == '\0' || std::memchr(f, '\0', size) == nullptr)
        return nullptr;
    return f;
}

const char *field_pointer(const inetlogin *rec, size_t offset)
{
    if (rec == nullptr)
        return nullptr;
    const char *p = nullptr;
    std::memcpy(&p, reinterpret_cast<const char *>(rec) + offset, sizeof p);
    return p;
}

bool is_yes(char c) { return c == 'Y' || c == 'y'; }
bool is_no(char c) { return c == 'N' || c == 'n'; }

void write_field(size_t offset, size_t size, const char *value, size_t len)
{
    char *f = reinterpret_cast<char *>(&g_login) + offset;
    std::memset(f, 0, size);
    std::memcpy(f, value, len);
}

const inetlogin *stored_block() { return g_block.load(std::memory_order_acquire); }

// ---- the locale context --------------------------------------------------------------

// The effective locale values of the calling thread's locale context, for the locale names
// other than LANG.
const char *locale_value(const char *name)
{
    static const lvx_value names[] = {
        LVX_CLIENT_LOCALE, LVX_DB_LOCALE, LVX_DBNLS, LVX_DBLANG, LVX_LC_CTYPE,
        LVX_LC_COLLATE, LVX_LC_NUMERIC, LVX_LC_MONETARY, LVX_DBMONEY, LVX_LC_TIME,
        LVX_DBTIME, LVX_DBDATE, LVX_ZQ_DATE, LVX_ZQ_DATETIME};
    lvx_context *ctx = lvx_env_current();
    if (ctx == nullptr || ctx->settings == nullptr)
        return nullptr;
    for (lvx_value i : names)
        if (strcasecmp(name, lvx_value_names[i]) == 0)
            return ctx->settings->values[i];
    return nullptr;
}

// ---- the load ------------------------------------------------------------------------

bool velmortadir_set(const inetlogin *block)
{
    return crtv_getenv("VELMORTADIR") != nullptr ||
           field_text(&g_login, offsetof(inetlogin, velmortadir), sizeof g_login.velmortadir) != nullptr ||
           field_text(block, offsetof(inetlogin, velmortadir), sizeof g_login.velmortadir) != nullptr;
}

// VELMORTADIR from the running program's location when no source sets it.
void derive_velmortadir(const inetlogin *block)
{
    if (velmortadir_set(block))
        return;
    char exe[260];
    uint32_t n = plat_exe_path(exe, sizeof exe);
    if (n == 0 || n >= sizeof exe)
        return;   // a path that does not fit derives nothing
    char dir[sizeof exe];
    if (cfg_installation_dir(exe, dir, sizeof dir))
        cfg_setenv("VELMORTADIR", dir);
}

// With national classes on, locale categories that are set but empty take LANG.
int32_t fill_empty_categories()
{
    const char *nls = vlm_getenv("DBNLS");
    if (nls == nullptr || !(same_text(nls, "1") || same_text(nls, "2")))
        return 0;
    const char *lang = vlm_getenv("LANG");
    if (lang != nullptr && lang[0] == '\0')
        lang = nullptr;
    static const char *const categories[] = {"LC_COLLATE", "LC_CTYPE", "LC_MONETARY", "LC_NUMERIC", "LC_TIME"};
    for (const char *name : categories) {
        const char *v = vlm_getenv(name);
        if (v != nullptr && v[0] == '\0')
            if (int32_t rc = cfg_setenv(name, lang != nullptr ? lang : "en_US.1252"); rc != 0)
                return rc;
    }
    return 0;
}

// Runs under regenv_lock.  -2 when the settings could not be had (no thread block, no
// memory): nothing is kept and the next lookup tries again.  Otherwise the settings count as
// loaded whatever the later steps give.
int32_t load_stored_settings()
{
    if (rt_check_alltcb() == nullptr)
        return -2;
    auto *store = static_cast<cfg_store *>(crtv_zalloc(sizeof(cfg_store)));
    auto *block = store != nullptr ? static_cast<inetlogin *>(crtv_zalloc(sizeof(inetlogin))) : nullptr;
    int32_t rc = block != nullptr ? 0 : PLAT_ERROR_NOT_ENOUGH_MEMORY;
    void *grown = block;
    if (block != nullptr) {
        uint32_t size = 3;
        VelmRegGetEnv(PLAT_HKEY_CURRENT_USER, "DEFAULT_USER_SETTING", block->reserved, &size);
        block->reserved[sizeof block->reserved - 1] = '\0';
        plat_hkey root = same_text(block->reserved, "CU") ? PLAT_HKEY_CURRENT_USER : PLAT_HKEY_LOCAL_MACHINE;
        rc = VelmRegEnv(root, CFGREG_ENV_READ, &grown, &crtv_realloc);
    }
    if (rc == PLAT_ERROR_NOT_ENOUGH_MEMORY) {
        // A shortage of the moment: the settings are not taken as empty for good.
        crtv_free_if(grown);
        crtv_free_if(store);
        g_short_of_memory.store(true, std::memory_order_release);
        return -2;
    }
    g_short_of_memory.store(false, std::memory_order_release);
    store->block = static_cast<inetlogin *>(grown);
    g_store = store;
    g_loaded.store(true, std::memory_order_release);
    g_block.store(store->block, std::memory_order_release);

    derive_velmortadir(store->block);
    return fill_empty_categories();
}

// Makes the stored settings available, loading them once.  False when there can be no
// value from here on (no process start-up, no configuration mutex).
bool stored_settings_ready()
{
    rt_check_alltcb();
    if (!tcb_procinit_done() || tcb_procinit_failed())
        return false;
    os_mutex_guard hold(regenv_lock);
    if (!hold.held())
        return false;
    return g_loaded.load(std::memory_order_acquire) || load_stored_settings() != -1;
}

// The login record and the stored settings; for names outside the table the environment.
char *lookup_stored(const char *name)
{
    if (!stored_settings_ready())
        return nullptr;
    int32_t found = 0;
    char *v = cfgvar_lookup(name, &found);
    if (found != 0)
        return v;
    return crtv_getenv(name);
}

} // namespace

char *cfgvar_lookup(const char *name, int32_t *found)
{
    if (found != nullptr)
        *found = 0;
    if (name == nullptr)
        return nullptr;
    const cfgvar *v = find_var(name, text_length(name));
    if (v == nullptr)
        return nullptr;
    if (found != nullptr)
        *found = 1;
    const inetlogin *stored = stored_block();
    const char *answer = nullptr;
    switch (v->kind) {
    case KIND_TEXT:
        answer = field_text(&g_login, v->offset, v->size);
        if (answer == nullptr)
            answer = field_text(stored, v->offset, v->size);
        break;
    case KIND_RECORD:
        answer = field_text(&g_login, v->offset, v->size);
        break;
    case KIND_FLAG:
    case KIND_FLAG1: {
        char mine = reinterpret_cast<const char *>(&g_login)[v->offset];
        if (is_yes(mine))
            answer = yes;
        else if (!is_no(mine) && stored != nullptr && is_yes(reinterpret_cast<const char *>(stored)[v->offset]))
            answer = yes;
        break;
    }
    case KIND_POINTER:
        answer = field_pointer(&g_login, v->offset);
        if (answer == nullptr)
            answer = field_pointer(stored, v->offset);
        break;
    case KIND_TWOFORM:
    case KIND_TWOFORM_RECORD:
        answer = field_text(&g_login, v->short_offset, v->short_size);
        if (answer == nullptr)
            answer = field_text(&g_login, v->offset, v->size);
        if (answer == nullptr && v->kind == KIND_TWOFORM) {
            answer = field_text(stored, v->short_offset, v->short_size);
            if (answer == nullptr)
                answer = field_text(stored, v->offset, v->size);
        }
        break;
    }
    return const_cast<char *>(answer);
}

bool cfg_stored_settings_short() { return g_short_of_memory.load(std::memory_order_acquire); }

char *cfg_stored_getenv(const char *name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    return lookup_stored(name);
}

int32_t cfg_setenv(const char *name, const char *value)
{
    if (name == nullptr)
        return -2;
    if (value == nullptr)
        value = "";
    size_t nlen = text_length(name), vlen = text_length(value);
    auto *kept = static_cast<kept_text *>(crtv_malloc(sizeof(kept_text) + nlen + vlen + 2));
    if (kept == nullptr)
        return -2;
    char *text = kept->text();
    std::memcpy(text, name, nlen);
    text[nlen] = '=';
    std::memcpy(text + nlen + 1, value, vlen + 1);
    if (vlm_putenv(text) != 0) {
        crtv_free(kept);
        return -2;
    }
    kept->next = g_kept.load();
    while (!g_kept.compare_exchange_weak(kept->next, kept)) {
    }
    return 0;
}

void cfg_settings_free()
{
    g_block.store(nullptr);
    if (g_store != nullptr) {
        crtv_free_if(g_store->block);
        crtv_free(g_store);
        g_store = nullptr;
    }
    g_loaded.store(false);
    g_short_of_memory.store(false);
    kept_text *k = g_kept.exchange(nullptr);
    while (k != nullptr) {
        kept_text *next = k->next;
        // The record lives on: it must not keep pointing into a text that goes.
        auto inside = [k](const char *p) {
            auto at = reinterpret_cast<uintptr_t>(p), begin = reinterpret_cast<uintptr_t>(k->text());
            return p != nullptr && at >= begin && at <= begin + text_length(k->text());
        };
        if (inside(g_login.client_locale))
            g_login.client_locale = nullptr;
        if (inside(g_login.db_locale))
            g_login.db_locale = nullptr;
        crtv_free(k);
        k = next;
    }
}

bool cfg_installation_dir(const char *exe_path, char *out, size_t size)
{
    if (exe_path == nullptr || out == nullptr || size == 0)
        return false;
    const char *slash = std::strrchr(exe_path, '/');
    if (slash == nullptr)
        return false;
    // The program's directory with its trailing separator must end in "/bin/" or "/lib/".
    size_t dir_len = static_cast<size_t>(slash - exe_path) + 1;
    if (dir_len < 5)
        return false;
    const char *tail = exe_path + dir_len - 5;
    if (!(same_name(tail, 5, "/bin/") || same_name(tail, 5, "/lib/")))
        return false;
    size_t parent_len = dir_len - 5;
    const char *parent = exe_path;
    if (parent_len == 0) {
        parent = "/";
        parent_len = 1;
    }
    if (parent_len >= size)
        return false;
    std::memcpy(out, parent, parent_len);
    out[parent_len] = '\0';
    return true;
}

extern "C" {

VLM_API char *vlm_getenv(const char *name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    if (char *v = crtv_getenv(name); v != nullptr)
        return v;
    if (const char *v = locale_value(name); v != nullptr)
        return const_cast<char *>(v);
    return lookup_stored(name);
}

VLM_API int32_t vlm_putenv(const char *assignment)
{
    if (assignment == nullptr || assignment[0] == '\0')
        return -1;
    const char *eq = std::strchr(assignment, '=');
    size_t name_len = eq != nullptr ? static_cast<size_t>(eq - assignment) : text_length(assignment);
    const char *value = eq != nullptr ? eq + 1 : assignment + name_len;
    const cfgvar *v = find_var(assignment, name_len);
    if (v == nullptr)
        return crtv_putenv(assignment);
    size_t len = text_length(value);
    char *rec = reinterpret_cast<char *>(&g_login);
    switch (v->kind) {
    case KIND_TWOFORM:
    case KIND_TWOFORM_RECORD:
        if (len >= v->width)
            return -1;
        rec[v->short_offset] = '\0';
        write_field(v->offset, v->size, value, len);
        return 0;
    case KIND_TEXT:
    case KIND_RECORD:
        if (len >= v->width)
            return -1;
        write_field(v->offset, v->size, value, len);
        return 0;
    case KIND_FLAG:
    case KIND_FLAG1: {
        char c = len == 0 ? 'n' : value[0];
        if (!is_yes(c) && !is_no(c))
            return -1;
        rec[v->offset] = c;
        if (v->kind == KIND_FLAG)
            rec[v->offset + 1] = '\0';
        return 0;
    }
    case KIND_POINTER: {
        const char *p = len == 0 ? nullptr : value;
        std::memcpy(rec + v->offset, &p, sizeof p);
        return 0;
    }
    }
    return -1;
}

VLM_API inetlogin *fninetlogin(void) { return &g_login; }

} // extern "C"
