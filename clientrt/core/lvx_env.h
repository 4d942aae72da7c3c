// Locale contexts of the runtime and the binding of a thread to one.
#ifndef CLIENTRT_CORE_LVX_ENV_H
#define CLIENTRT_CORE_LVX_ENV_H

#include <atomic>
#include <cstdint>

#include "rt_records.h"
#include "vlmdefs.h"
#include "vlmlocale.h"

struct lvx_numfmt;

// Number of effective locale values a context keeps, and the width of a category
// specification (36 characters and a terminator).
constexpr int LVX_VALUES = 15;
constexpr int LVX_CAT_SPEC = 37;

// Index of each effective value; its defaulted bit is 1 << index.
enum lvx_value : int {
    LVX_CLIENT_LOCALE, LVX_DB_LOCALE, LVX_DBNLS, LVX_DBLANG, LVX_LANG, LVX_LC_CTYPE,
    LVX_LC_COLLATE, LVX_LC_NUMERIC, LVX_LC_MONETARY, LVX_LC_TIME, LVX_DBTIME, LVX_DBMONEY,
    LVX_DBDATE, LVX_ZQ_DATE, LVX_ZQ_DATETIME
};

// A name list of month or era names: one allocation holding the texts after the pointers.
struct lvx_namelist {
    int32_t count;
    lvx_namelist *next;
    char *names[1];
};

// The settings of a locale context.  The layout is read by sibling libraries; keep the order.
struct lvx_settings {
    int16_t mode;               // 1 for a client locale
    void *client_locale;        // copy of the context's loaded locale
    void *pending_locale;       // brought by a library with its own locale; taken at binding
    void *db_locale;            // the DB_LOCALE locale when its code set differs, else client
    void *cv_to_db;             // conversion client to database, null for equal code sets
    void *cv_from_db;           // conversion database to client
    void *cv_filename;          // file-name conversion: never opened by the client binding
    void *cv_stored;            // stored-settings conversion: likewise
    void *pending_handles[2];
    int16_t loaded_modes;
    int32_t loading;
    char *date_format;
    int32_t date_format_set;
    int32_t field_order[3];     // 1 day, 2 month, 3 year
    int32_t era_kind;
    int32_t dbdate_style;
    lvx_namelist *month_abbr;
    lvx_namelist *month_full;
    lvx_namelist *era_second;
    lvx_namelist *era_names;
    int32_t gregorian;
    int32_t dbnls;
    char cat_spec[6][LVX_CAT_SPEC];   // CTYPE, COLLATE, NUMERIC, MONETARY, TIME, MESSAGES
    int32_t cat_is_file[6];
    char front_currency[65];
    char back_currency[65];
    int16_t money_ready;
    lvx_numfmt *numfmt;
    int32_t defaulted;
    char *values[LVX_VALUES];
};

// The loaded modes are tested without the load lock on the fast paths, while a load sets
// them under it: both go through atomic access.
inline int16_t lvx_loaded_modes(const lvx_settings *st)
{
    return std::atomic_ref<int16_t>(const_cast<int16_t &>(st->loaded_modes))
        .load(std::memory_order_acquire);
}
inline void lvx_set_loaded_modes(lvx_settings *st, int16_t modes)
{
    std::atomic_ref<int16_t>(st->loaded_modes).store(modes, std::memory_order_release);
}

// A locale context.  Its first word is the loaded language-library locale, which sibling
// libraries read through the exported global context, so it stays first.
struct lvx_context {
    void *locale;
    lvx_settings *settings;
    const char *dt_formats[11][11];   // DATETIME formats by start and end unit; null unset
};

// The global locale context (exported as data).
extern "C" lvx_context lvx_env;

// Number of locale contexts in the process list (guarded by lvx_list_lock).
extern int32_t lvx_context_count;

// The calling thread's current context; binds the thread to the global one on first use.
lvx_context *get_lvx_env();
// Makes a context the calling thread's current one.
void set_lvx_env(lvx_context *ctx);
// Like get_lvx_env but never changes the count; null without a control block.  While the
// global context is the only one, that is the answer without a look at the thread.
lvx_context *lvx_env_current_of_thread();
inline lvx_context *lvx_env_current()
{
    if (__atomic_load_n(&lvx_context_count, __ATOMIC_ACQUIRE) == 1) [[likely]]
        return &lvx_env;
    return lvx_env_current_of_thread();
}
// The loaded locale of the current context, or null.
void *get_lvx_locale();

// Makes sure the client locale is loaded for the thread's blocks; 0 or a negative error.
int32_t lvx_init_tcb(alltcb *root);
// Installs the runtime's functions in the language library's hook table; 0 or -1.
int32_t lvx_hooks_register();
// Gives the language library's hook slots back to their defaults (at process detach).
void lvx_hooks_remove();
// Unloads the loaded locale objects, conversion handles and the cached code-set registry.
void lvx_unload_all();

// 1 when file names are 8-bit (LVX8BITFSYS).
extern int32_t lvx_8bit_filenames;

// Makes sure the calling thread's context is loaded; 0, or -1 (-1 without a thread block).
int32_t lvx_init();
// As lvx_init; a library error of 7 or 11 left in the loaded locale reads as 9.
extern "C" VLM_API int32_t vlm_zq_init(void);
// Loads the current context for a mode (only 1, the client locale); 0 or a negative code.
extern "C" VLM_API int32_t service30(int32_t mode);
// Unloads the current context's objects and clears each pointer.
void lvx_unload();
// The code a failed load reports for the thread's locale error word.
int32_t lvx_map_load_error(int32_t err);
// The putenv hook: "NAME=value" with a name of at most 79 characters; 0 or -1.
int lvx_ext_putenv(const char *assignment);
// The hook slots in the order they are installed.
extern const int32_t lvx_hook_order[18];

// Makes v the effective value at index i of the settings (null clears it; a new copy only
// when the stored value differs) and sets or clears its defaulted bit.  0, or -2 when
// memory runs out.
int32_t lvx_set_value(lvx_settings *st, int i, const char *v, bool defaulted);
// Unloads a context's objects and clears each pointer (lvx_unload for any context).
void lvx_unload_context(lvx_context *ctx);

// Prepares the formats of a just loaded context: date format, Gregorian flag, month and era
// name lists, DATETIME table.  0, or -1 with the code in the thread's locale error word.
int32_t lvx_prepare_formats(lvx_context *ctx);
// Frees the name lists and the date format of a context.
void lvx_free_formats(lvx_context *ctx);
// Chooses the current context's date format again; 0 or the negative code of the choice.
extern "C" VLM_API int32_t getlvxfmt();

// Orders two texts, given by the address of each, in the current locale (for qsort).
int lvx_qsortcmp(const void *a, const void *b);
// Removes adjacent equal texts (byte comparison) from a sorted array; the new count.
int32_t str_uniq(char **texts, int32_t count);

#endif
