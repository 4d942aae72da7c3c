// Binding threads to locale contexts, and loading the client locale into a context through
// the language library.  Thread start-up does not load the locale yet: a context is loaded
// by service30 (or lvx_init), and until then the global context holds no locale.
#include "core/lvx_env.h"
#include "core/lvx_numfmt.h"
#include "core/lvx_value_seams.h"

#include "core/cfg_getenv.h"
#include "core/coll_subst_state.h"
#include "core/lvx_contexts.h"
#include "core/lvx_convert.h"
#include "core/lvx_ready.h"
#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "oslib/cv_files.h"
#include "oslib/os_leaf_lock.h"
#include "oslib/os_mutex_guard.h"
#include "oslib/vlmos.h"
#include "zq_api.h"
#include "zq_context.h"
#include "zq_conv.h"
#include "zq_text.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {
// The global context's number and money formatting record.
lvx_numfmt global_numfmt;

lvx_settings make_global_settings()
{
    lvx_settings st{};
    st.mode = 1;
    st.numfmt = &global_numfmt;
    return st;
}
lvx_settings global_settings = make_global_settings();
} // namespace

extern "C" {
VLM_API lvx_context lvx_env = {nullptr, &global_settings, {}};
}

int32_t lvx_context_count;
int32_t lvx_8bit_filenames;

lvx_context *get_lvx_env()
{
    if (__atomic_load_n(&lvx_context_count, __ATOMIC_ACQUIRE) == 1)
        return &lvx_env;
    alltcb *root = rt_check_alltcb();
    if (root == nullptr)
        return &lvx_env;
    if (root->lvx == nullptr) {
        root->lvx = &lvx_env;
        if (__atomic_load_n(&lvx_context_count, __ATOMIC_ACQUIRE) == 0) {
            os_mutex_guard hold(lvx_list_lock);
            if (hold.held() && lvx_context_count == 0)
                __atomic_store_n(&lvx_context_count, 1, __ATOMIC_RELEASE);
        }
    }
    return root->lvx;
}

void set_lvx_env(lvx_context *ctx)
{
    if (__atomic_load_n(&lvx_context_count, __ATOMIC_ACQUIRE) == 1 && ctx == &lvx_env)
        return;
    if (alltcb *root = rt_check_alltcb(); root != nullptr)
        root->lvx = ctx;
}

lvx_context *lvx_env_current_of_thread()
{
    if (__atomic_load_n(&lvx_context_count, __ATOMIC_ACQUIRE) == 1)
        return &lvx_env;
    alltcb *root = rt_check_alltcb();
    if (root == nullptr)
        return nullptr;
    return root->lvx != nullptr ? root->lvx : &lvx_env;
}

void *get_lvx_locale()
{
    lvx_context *ctx = lvx_env_current();
    return ctx != nullptr ? ctx->locale : nullptr;
}

namespace {

// The language library's error word for the calling thread.  It is the runtime's own, not
// the C runtime's errno, so that a system error number left by a file or memory call is
// never read as a library error.
thread_local int32_t zq_thread_errno;

int32_t *hook_errno(zq_locale *) { return &zq_thread_errno; }

// The stream and memory hooks call the C-runtime table's entries.
template <int Slot, typename Fn> Fn crt_entry() { return reinterpret_cast<Fn>(crt_vector[Slot]); }

int hook_fclose(FILE *f) { return crtv_fclose(f); }
int hook_feof(FILE *f) { return crt_entry<CRTV_FEOF, int (*)(FILE *)>()(f); }
int hook_ferror(FILE *f) { return crt_entry<CRTV_FERROR, int (*)(FILE *)>()(f); }
int hook_fgetc(FILE *f) { return crt_entry<CRTV_FGETC, int (*)(FILE *)>()(f); }
char *hook_fgets(char *b, int n, FILE *f)
{
    return crt_entry<CRTV_FGETS, char *(*)(char *, int, FILE *)>()(b, n, f);
}
FILE *hook_fopen(const char *p, const char *m) { return crtv_fopen(p, m); }
void hook_free(void *p) { crtv_free(p); }
int hook_fseek(FILE *f, int32_t off, int origin) { return crtv_fseek(f, off, origin); }
int32_t hook_ftell(FILE *f)
{
    return static_cast<int32_t>(crt_entry<CRTV_FTELL, long (*)(FILE *)>()(f));
}
size_t hook_fwrite(const void *d, size_t s, size_t n, FILE *f) { return crtv_fwrite(d, s, n, f); }
int hook_getc(FILE *f) { return crtv_getc(f); }
void *hook_malloc(size_t n) { return crtv_malloc(n); }
int hook_ungetc(int c, FILE *f) { return crt_entry<CRTV_UNGETC, int (*)(int, FILE *)>()(c, f); }

// The current date and time come from the value types (DBTODAY and the runtime's clock).
int hook_currdate(int16_t *mdy) { return lvx_current_mdy(mdy); }
int hook_currtime(zq_tm *out) { return lvx_current_tm(out); }

zq_ext_func hook_for(int32_t slot)
{
    switch (slot) {
    case ZQ_EXT_GETENV: return reinterpret_cast<zq_ext_func>(&vlm_getenv);
    case ZQ_EXT_ERRNO: return reinterpret_cast<zq_ext_func>(&hook_errno);
    case ZQ_EXT_FCLOSE: return reinterpret_cast<zq_ext_func>(&hook_fclose);
    case ZQ_EXT_FEOF: return reinterpret_cast<zq_ext_func>(&hook_feof);
    case ZQ_EXT_FERROR: return reinterpret_cast<zq_ext_func>(&hook_ferror);
    case ZQ_EXT_FGETC: return reinterpret_cast<zq_ext_func>(&hook_fgetc);
    case ZQ_EXT_FGETS: return reinterpret_cast<zq_ext_func>(&hook_fgets);
    case ZQ_EXT_FOPEN: return reinterpret_cast<zq_ext_func>(&hook_fopen);
    case ZQ_EXT_FREE: return reinterpret_cast<zq_ext_func>(&hook_free);
    case ZQ_EXT_FSEEK: return reinterpret_cast<zq_ext_func>(&hook_fseek);
    case ZQ_EXT_FTELL: return reinterpret_cast<zq_ext_func>(&hook_ftell);
    case ZQ_EXT_FWRITE: return reinterpret_cast<zq_ext_func>(&hook_fwrite);
    case ZQ_EXT_GETC: return reinterpret_cast<zq_ext_func>(&hook_getc);
    case ZQ_EXT_MALLOC: return reinterpret_cast<zq_ext_func>(&hook_malloc);
    case ZQ_EXT_UNGETC: return reinterpret_cast<zq_ext_func>(&hook_ungetc);
    case ZQ_EXT_PUTENV: return reinterpret_cast<zq_ext_func>(&lvx_ext_putenv);
    case ZQ_EXT_CURRDATE: return reinterpret_cast<zq_ext_func>(&hook_currdate);
    default: return reinterpret_cast<zq_ext_func>(&hook_currtime);
    }
}

// Set once the binding has installed its hooks; process detach reinstalls them only then.
std::atomic<bool> hooks_installed{false};
// What each slot holds, so that a slot is written only when its value changes and the table
// is never rewritten while another thread's load reads it.
zq_ext_func installed[ZQ_EXT_SLOTS];
os_leaf_lock hook_mutex;

int32_t install_hooks()
{
    os_leaf_hold hold(hook_mutex);
    for (int32_t slot : lvx_hook_order) {
        zq_ext_func fn = hook_for(slot);
        if (installed[slot] == fn)
            continue;
        if (zq_setextfunc(nullptr, slot, fn) != 0)
            return -1;
        installed[slot] = fn;
    }
    // Paths reach the file system through the context's file-name conversion from now on.
    cv_files_set_converter(&lvx_convert_path);
    hooks_installed.store(true);
    return 0;
}

char *copy_text(const char *s)
{
    size_t n = std::strlen(s) + 1;
    auto *p = static_cast<char *>(crtv_malloc(n));
    if (p != nullptr)
        std::memcpy(p, s, n);
    return p;
}

} // namespace

int32_t lvx_set_value(lvx_settings *st, int i, const char *v, bool defaulted)
{
    char *&slot = st->values[i];
    if (v == nullptr) {
        crtv_free(slot);
        slot = nullptr;
    } else if (slot == nullptr || std::strcmp(slot, v) != 0) {
        char *c = copy_text(v);
        if (c == nullptr)
            return -2;
        crtv_free(slot);
        slot = c;
    }
    if (defaulted)
        st->defaulted |= 1 << i;
    else
        st->defaulted &= ~(1 << i);
    return 0;
}

namespace {

int32_t set_value(lvx_settings *st, int i, const char *v, bool defaulted)
{
    return lvx_set_value(st, i, v, defaulted);
}

void put_spec(char *dst, const char *src)
{
    size_t n = src != nullptr ? std::strlen(src) : 0;
    if (n > LVX_CAT_SPEC - 1)
        n = LVX_CAT_SPEC - 1;
    if (n != 0)
        std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// Records a failure for the error mapping; -1.
int32_t fail_with(int32_t err)
{
    set_lvxerrno(err);
    return -1;
}

const char *const zq_cat_names[6] = {"ZQ_CTYPE", "ZQ_COLLATE", "ZQ_NUMERIC", "ZQ_MONETARY",
                                     "ZQ_TIME", "ZQ_MESSAGES"};

// The locale file a specification names, or false when it names none.
bool file_of(const char *spec, char (&fname)[ZQ_LC_FNAME_SIZE(0)])
{
    return spec[0] != '\0' && zq_lc_spec2lc_fname(nullptr, spec, fname, nullptr, nullptr) == 0;
}

// The value of one category in a composite specification: the text after its name and
// " = ", up to the next ';', at most 36 characters, without surrounding blanks.  False
// when the category is not there.
bool category_value(const char *spec, const char *cat, char (&value)[LVX_CAT_SPEC])
{
    const char *at = std::strstr(spec, cat);
    if (at == nullptr)
        return false;
    at += std::strlen(cat);
    while (*at == ' ')
        ++at;
    if (*at == '=')
        ++at;
    while (*at == ' ')
        ++at;
    size_t n = 0;
    while (at[n] != '\0' && at[n] != ';' && n < LVX_CAT_SPEC - 1)
        ++n;
    while (n > 0 && at[n - 1] == ' ')
        --n;
    std::memcpy(value, at, n);
    value[n] = '\0';
    return true;
}

// What the language library is asked to load for a specification, with the file flag of
// each category: a name that maps to a locale file as that file, else each category of the
// composite form as its file, or as the operating system's locale of that name ("os/" in
// front, flag 0) when it names no file; on the second attempt every category is the
// operating system's.
std::string load_text(const char *spec, bool second, int32_t (&flags)[6])
{
    char fname[ZQ_LC_FNAME_SIZE(0)];
    if (!second && file_of(spec, fname)) {
        for (int32_t &f : flags)
            f = 1;
        return spec;
    }
    for (int32_t &f : flags)
        f = 0;
    char value[LVX_CAT_SPEC];
    if (!category_value(spec, zq_cat_names[0], value))
        return std::string("os/") + spec;
    std::string text;
    for (int i = 0; i < 6; ++i) {
        if (!category_value(spec, zq_cat_names[i], value))
            continue;
        text += zq_cat_names[i];
        text += " = ";
        if (!second && file_of(value, fname)) {
            flags[i] = 1;
            text += fname;
        } else {
            text += "os/";
            text += value;
        }
        text += " ; ";
    }
    return text;
}

// Opens a locale specification (at most 285 characters); 0 with *out and the file flag of
// each category, or -1 with the error in the thread's word.
int32_t open_spec(const char *spec, zq_locale **out, int32_t (&flags)[6])
{
    *out = nullptr;
    if (std::strlen(spec) > ZQ_LC_SPEC_MAX)
        return fail_with(-23101);
    for (bool second : {false, true}) {
        const std::string text = load_text(spec, second, flags);
        zq_thread_errno = 0;
        zq_locale *loc = nullptr;
        // Categories of different code sets load, and leave 12 in the error word.
        if (zq_lc_load(&loc, text.c_str(), nullptr, nullptr) == 0 && zq_thread_errno != ZQ_EMIXEDCS) {
            *out = loc;
            return 0;
        }
        const int32_t err = zq_thread_errno != 0 ? zq_thread_errno : ZQ_ENOFILE;
        zq_lc_unload(loc);
        set_lvxerrno(err);
        if (second || (err != ZQ_ENOFILE && err != ZQ_EBADARG && err != ZQ_EBADOBJ))
            return -1;
    }
    return -1;
}

// Opens a specification whose category flags nobody reads.
int32_t open_spec(const char *spec, zq_locale **out)
{
    int32_t flags[6];
    return open_spec(spec, out, flags);
}

// A category specification that names a file in its normal form: through the file name to
// its pieces and back (en_US.CP1252 becomes en_US.1252).  Left as it is otherwise.
void normalise(char (&spec)[LVX_CAT_SPEC])
{
    char fname[ZQ_LC_FNAME_SIZE(0)];
    char lang[6], codeset[6], modifier[5];
    char item[ZQ_LC_ITEM_SIZE];
    if (!file_of(spec, fname) || zq_lc_fname2lc_pieces(nullptr, fname, lang, codeset, modifier) != 0 ||
        zq_lc_pieces2lc_spec(nullptr, lang, codeset, modifier[0] != '\0' ? modifier : nullptr,
                             item) != 0)
        return;
    put_spec(spec, item);
}

const char *const lc_names[5] = {"LC_CTYPE", "LC_COLLATE", "LC_NUMERIC", "LC_MONETARY",
                                 "LC_TIME"};
int32_t dbnls_level()
{
    const char *v = vlm_getenv("DBNLS");
    if (v != nullptr && std::strcmp(v, "1") == 0)
        return 1;
    if (v != nullptr && std::strcmp(v, "2") == 0)
        return 2;
    return 0;
}

// Opens one conversion between the code sets of two specifications; 0, or -1.
int32_t open_conversion(void **out, const char *target, const char *source)
{
    zq_cv_handle *cv = nullptr;
    zq_thread_errno = 0;
    int32_t rc = zq_cv_load(&cv, target, source, nullptr, nullptr);
    if (rc == 1) {
        *out = cv;
        return 0;
    }
    if (rc == 0)
        return 0;
    int32_t err = cv != nullptr ? lvx_cv_error(cv) : ZQ_ENOMEM;
    zq_cv_unload(cv);
    return fail_with(err == ZQ_ENOMEM ? -23102 : -23104);
}

void unload_context(lvx_context *ctx)
{
    lvx_settings *st = ctx->settings;
    lvx_free_formats(ctx);
    lvx_free_dt_formats(ctx);
    zq_free_registry_cache();
    if (st->db_locale != nullptr && st->db_locale != ctx->locale)
        zq_lc_unload(static_cast<zq_locale *>(st->db_locale));
    st->db_locale = nullptr;
    zq_lc_unload(static_cast<zq_locale *>(ctx->locale));
    ctx->locale = nullptr;
    st->client_locale = nullptr;
    for (void **cv : {&st->cv_to_db, &st->cv_from_db, &st->cv_filename, &st->cv_stored}) {
        if (*cv != nullptr) {
            // The single-byte table outlives its handle: the binding owns the tables of its
            // own handles.
            auto *h = static_cast<zq_cv_handle *>(*cv);
            zq_destroystring(h->sb_table);
            h->sb_table = nullptr;
            zq_cv_unload(h);
        }
        *cv = nullptr;
    }
    lvx_set_loaded_modes(st, 0);
    // The number and money conventions came from the locale just unloaded: the next load
    // builds them again.
    st->money_ready = LVX_MONEY_UNBUILT;
}

// Loads the client locale into ctx; 0, or -1 with the error in the thread's word.
int32_t load_client_locale(lvx_context *ctx)
{
    lvx_settings *st = ctx->settings;
    zq_cache_registry(nullptr, nullptr);   // without a cache lookups read the registry file
    int32_t dbnls = dbnls_level();
    const char *client = vlm_getenv("CLIENT_LOCALE");
    zq_locale *loc = nullptr;
    int32_t flags[6] = {};
    if (client != nullptr) {
        if (set_value(st, LVX_CLIENT_LOCALE, client, false) != 0)
            return fail_with(-2);
        if (open_spec(client, &loc, flags) != 0)
            return -1;
        for (auto &spec : st->cat_spec)
            put_spec(spec, client);
    } else if (dbnls != 0) {
        for (int i = 0; i < 5; ++i) {
            const char *v = vlm_getenv(lc_names[i]);
            if (set_value(st, LVX_LC_CTYPE + i, v, false) != 0)
                return fail_with(-2);
            put_spec(st->cat_spec[i], v);
        }
        put_spec(st->cat_spec[5], st->cat_spec[0]);
        if (st->cat_spec[0][0] == '0')
            return fail_with(-23109);
        char composite[6 * (LVX_CAT_SPEC + 20)];
        size_t at = 0;
        for (int i = 0; i < 6; ++i)
            at += static_cast<size_t>(std::snprintf(composite + at, sizeof composite - at,
                                                    "%s = %s ; ", zq_cat_names[i],
                                                    st->cat_spec[i]));
        if (open_spec(composite, &loc, flags) != 0)
            return -1;
    } else {
        if (open_spec("en_US.1252", &loc, flags) != 0)
            return -1;
        for (auto &spec : st->cat_spec)
            put_spec(spec, "en_US.1252");
        if (set_value(st, LVX_CLIENT_LOCALE, "en_US.CP1252", true) != 0) {
            zq_lc_unload(loc);
            return fail_with(-2);
        }
    }
    ctx->locale = loc;
    // Pattern matching substitutes by this locale's collation lists from now on.
    wm_trie_built.store(false, std::memory_order_release);
    // Keywords and identifiers are scanned byte by byte: the ASCII letters must stay single.
    static const unsigned char abc[] = "ABCDE";
    if (loc->single_byte == 0 && zq_full_mbsnext(loc, abc) != abc + 1)
        return fail_with(-34394);
    for (int i = 0; i < 6; ++i) {
        st->cat_is_file[i] = flags[i];
        if (flags[i] != 0)
            normalise(st->cat_spec[i]);
    }
    if (client != nullptr && dbnls != 0)
        for (int i = 0; i < 5; ++i)
            if (set_value(st, LVX_LC_CTYPE + i, st->cat_spec[i], true) != 0)
                return fail_with(-2);
    const char *db = vlm_getenv("DB_LOCALE");
    const char *db_spec = db;
    if (db != nullptr) {
        if (set_value(st, LVX_DB_LOCALE, db, false) != 0)
            return fail_with(-2);
    } else {
        db_spec = st->cat_spec[0];
        if (client != nullptr && dbnls == 0 && set_value(st, LVX_DB_LOCALE, db_spec, true) != 0)
            return fail_with(-2);
    }
    st->client_locale = loc;
    st->dbnls = dbnls;
    uint16_t cs_client = zq_lc_spec2cs_num(nullptr, st->cat_spec[0], nullptr);
    uint16_t cs_db = zq_lc_spec2cs_num(nullptr, db_spec, nullptr);
    if (cs_client != ZQ_CS_NONE && cs_db != ZQ_CS_NONE && cs_client != cs_db) {
        if (open_conversion(&st->cv_to_db, db_spec, st->cat_spec[0]) != 0 ||
            open_conversion(&st->cv_from_db, st->cat_spec[0], db_spec) != 0)
            return -1;
    }
    if (st->cv_to_db != nullptr) {
        zq_locale *dbloc = nullptr;
        if (open_spec(db_spec, &dbloc) != 0)
            return -1;
        st->db_locale = dbloc;
    } else {
        st->db_locale = loc;
    }
    return lvx_prepare_formats(ctx);
}

lvx_context *current_context()
{
    lvx_context *ctx = get_lvx_env();
    return ctx != nullptr && ctx->settings != nullptr ? ctx : nullptr;
}

// Loads the current context once; 0 or a negative code.
int32_t load_once(lvx_context *ctx)
{
    if (lvx_loaded_modes(ctx->settings) != 0)
        return 0;
    os_mutex_guard hold(lvx_init_lock);
    if (!hold.held())
        return -1;
    if (lvx_loaded_modes(ctx->settings) == 0 && ctx->settings->loading == 0)
        return service30(ctx->settings->mode);
    return 0;
}

} // namespace

const int32_t lvx_hook_order[18] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1, 16, 17};

int32_t lvx_map_load_error(int32_t err)
{
    switch (err) {
    case ZQ_ENOMEM: case -2: return -23102;
    case ZQ_ENOFILE: case ZQ_EBADARG: case ZQ_EBADOBJ: case ZQ_ECHARLEN: return -23101;
    case ZQ_EMIXEDCS: case ZQ_ECSMISMATCH: return -23115;
    case -8: case -7: case -6: case -5: case -4: case -3: case -1: return -23110;
    default: return err;
    }
}

int lvx_ext_putenv(const char *assignment)
{
    if (assignment == nullptr)
        return -1;
    const char *eq = std::strchr(assignment, '=');
    if (eq == nullptr || eq - assignment > 79)
        return -1;
    char name[80];
    std::memcpy(name, assignment, static_cast<size_t>(eq - assignment));
    name[eq - assignment] = '\0';
    return cfg_setenv(name, eq + 1) == 0 ? 0 : -1;
}

extern "C" int32_t service30(int32_t mode)
{
    if (install_hooks() != 0) {
        set_lvxerrno(-23101);
        return -1;
    }
    if (mode != 1)
        return -1;
    lvx_context *ctx = current_context();
    if (ctx == nullptr)
        return -1;
    lvx_settings *st = ctx->settings;
    if ((lvx_loaded_modes(st) & mode) != 0)
        return 0;
    st->loading = 1;
    if (load_client_locale(ctx) != 0) {
        alltcb *root = rt_check_alltcb();
        int32_t mapped = lvx_map_load_error(root != nullptr ? get_lvxerrno_tcb(root) : -1);
        set_lvxerrno(mapped);
        unload_context(ctx);
        // The global context's values come from the load itself: the next try derives them
        // again instead of reading back the ones that failed.
        if (ctx == &lvx_env)
            for (int i : {LVX_CLIENT_LOCALE, LVX_DB_LOCALE, LVX_LC_CTYPE, LVX_LC_COLLATE,
                          LVX_LC_NUMERIC, LVX_LC_MONETARY, LVX_LC_TIME})
                set_value(st, i, nullptr, false);
        st->loading = 0;
        return mapped;
    }
    st->mode = static_cast<int16_t>(mode);
    if (const char *v = vlm_getenv("LVX8BITFSYS"); v != nullptr)
{
        if (std::strcmp(v, "1") == 0)
            lvx_8bit_filenames = 1;
        else if (std::strcmp(v, "0") == 0)
            lvx_8bit_filenames = 0;
    }
    lvx_set_loaded_modes(st, static_cast<int16_t>(lvx_loaded_modes(st) | mode));
    st->loading = 0;
    set_lvxerrno(0);
    return 0;
}

namespace {

// lvx_init_tcb when the root is not bound yet or its context not loaded: out of line, so
// that the common check needs no frame of its own.
[[gnu::noinline, gnu::cold]] int32_t init_tcb_slow(alltcb *root)
{
    // The thread's blocks may still be under construction here: bind through the root
    // itself rather than through the thread's lookup.
    if (root->lvx == nullptr) {
        root->lvx = &lvx_env;
        if (__atomic_load_n(&lvx_context_count, __ATOMIC_ACQUIRE) == 0) {
            os_mutex_guard hold(lvx_list_lock);
            if (hold.held() && lvx_context_count == 0)
                __atomic_store_n(&lvx_context_count, 1, __ATOMIC_RELEASE);
        }
    }
    lvx_context *ctx = __atomic_load_n(&lvx_context_count, __ATOMIC_ACQUIRE) == 1 ? &lvx_env
                                                                                 : root->lvx;
    if (ctx->settings == nullptr)
        return -1;
    if (lvx_loaded_modes(ctx->settings) != 0)
        return 0;
    const int32_t rc = load_once(ctx);
    if (rc == 0)
        lvx_money_setup(ctx);
    return rc;
}

} // namespace

int32_t lvx_init_tcb(alltcb *root)
{
    if (root == nullptr)
        return -1;
    // Bound and loaded already: the call of every exported routine.
    if (lvx_tcb_ready(root)) [[likely]]
        return 0;
    return init_tcb_slow(root);
}

int32_t lvx_init()
{
    return lvx_init_tcb(rt_check_alltcb());
}

extern "C" int32_t vlm_zq_init()
{
    if (lvx_init() == 0)
        return 0;
    if (auto *loc = static_cast<zq_locale *>(get_lvx_locale()); loc != nullptr) {
        int32_t *word = _zq_ext_errno(loc);
        if (word != nullptr && (*word == ZQ_EINVAL || *word == ZQ_EBADOBJ))
            *word = ZQ_EBADARG;
    }
    return -1;
}

void lvx_unload()
{
    if (lvx_context *ctx = current_context(); ctx != nullptr)
        unload_context(ctx);
}

int32_t lvx_hooks_register()
{
    return hooks_installed.load() ? install_hooks() : 0;
}

void lvx_hooks_remove()
{
    if (!hooks_installed.load())
        return;
    os_leaf_hold hold(hook_mutex);
    // The language library outlives this library in a process that loaded both: its slots
    // must not keep pointing at functions that go away with the runtime.
    for (int32_t slot : lvx_hook_order) {
        if (installed[slot] != nullptr)
            zq_setextfunc(nullptr, slot, nullptr);
        installed[slot] = nullptr;
    }
    cv_files_set_converter(nullptr);
    hooks_installed.store(false);
}

void lvx_unload_context(lvx_context *ctx) { unload_context(ctx); }

void lvx_unload_all()
{
    lvx_contexts_release();
    // The global context's effective values go with it: the next load derives them again.
    for (int i = 0; i < LVX_VALUES; ++i)
        set_value(&global_settings, i, nullptr, false);
    global_settings.defaulted = 0;
}
