// The environment lists that travel with a connection: the connect list (DBPATH and the
// client settings) and the server-settings list sent once the connection is made.  Values
// go to the server in the database code set when the current locale context converts.
#include "core/env_lists.h"

#include "core/cfg_getenv.h"
#include "core/lvx_env.h"
#include "oslib/crt_vector.h"
#include "vlmenv.h"
#include "zq_conv.h"

#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

constexpr int32_t connect_slots = 32;
constexpr int32_t server_slots = 61;

// Client settings of the connect list, after DBPATH.
const char *const connect_names[] = {
    "DBDATE", "DBMONEY", "DBALSBC", "DBCONNECT", "DBCSCONV", "CLIENT_LOCALE",
    "VELMORTASTACKSIZE", "DBSPACETEMP", "ZQ_DATE", "COLLCHAR", "SLABEL", "SINGLELEVEL",
    "LKNOTIFY", "LOCKDOWN", "NODEFDAC", "DELIMIDENT", "SKINHIBIT", "SKALL", "SKSHOW",
    "RASHELP", "STMT_CACHE", "STMT_CACHE_DEBUG", "VLM_LONGID", "VLM_PAD_VARCHAR",
};

// The national settings a client-mode locale context adds when its DBNLS level is not 0.
const char *const national_names[] = {
    "DB_LOCALE", "DBNLS", "LC_CTYPE", "LC_COLLATE", "LC_NUMERIC", "LC_MONETARY", "LC_TIME",
};

// The server settings, in the order the server reads them.
const char *const server_names[] = {
    "DBTIME", "DBLANG", "DBMAXPROC", "DBTEMP", "DEBUG", "DUMPCORE", "DUMPDIR", "DUMPMEM",
    "DUMPSHMEM", "GCORE", "VLM_NOZEROMDY", "NOSHMSG", "PSORT_DBTEMP", "PSORT_NPROCS", "TZ",
    "W1", "W2", "NOSORTINDEX", "SORTINDEX", "DBUPSPACE", "SUBQCACHESZ", "NO_KEYFIRST",
    "NO_KEYSTART", "NO_PREDPROMOTE", "NO_SUBQF", "VLM_FLAT_UCSQ", "ANSIOWNER", "UVIEW_CRTTMP",
    "PDQPRIORITY", "VLM_DIRECTIVES", "VLM_DW_OPT", "VLM_NO_OROPT", "VLM_UPDDESC", "OPTCOMPIND",
    "OPTOFC", "VELMORTACONRETRY", "VELMORTACONTIME", "VELMORTAOPCACHE", "ZQ_DATETIME",
    "ZQ_MATCHES", "SQLSTATS", "DBCENTURY", "PLCONFIG", "DBANSIWARN", "CR_LOCKBLOB", "LOCKSSFU",
    "LIGHT_SCANS", "SQL_FROM_DBIMPORT", "PLOAD_LO_PATH", "DBTODAY", "NODEFDAC", "OPT_GOAL",
    "DEFAULT_ATTACH", "USE_DTENV", "TRACECUDRARG", "FORCE_DB_DROP", "DC_SESSION_MAX",
    "VLM_DEF_TABLE_LOCKMODE", "VLM_IMPLICIT_TRANSACTION", "FET_BUF_SIZE",
};
static_assert(std::size(connect_names) == 24 && std::size(server_names) == 60);
static_assert(1 + std::size(connect_names) + std::size(national_names) <= connect_slots);

// The conversion into the database code set of the calling thread's locale context, or null
// when it keeps the client's code set (or has none loaded).
zq_cv_handle *db_conversion()
{
    lvx_context *ctx = lvx_env_current();
    if (ctx == nullptr || ctx->settings == nullptr)
        return nullptr;
    return static_cast<zq_cv_handle *>(ctx->settings->cv_to_db);
}

// A NUL-terminated copy of `text`, through `cv` when it is not null; null when memory runs
// out or the text does not convert.
char *db_text(zq_cv_handle *cv, const char *text)
{
    if (cv == nullptr)
        return crtv_dup(text);
    size_t n = std::strlen(text);
    if (n > INT32_MAX - 1)
        return nullptr;
    int32_t size = zq_cv_outbuflen(cv, static_cast<int32_t>(n));
    if (size < 0)
        return nullptr;
    auto *out = static_cast<unsigned char *>(crtv_malloc(static_cast<size_t>(size) + 1));
    if (out == nullptr)
        return nullptr;
    const auto *in = reinterpret_cast<const unsigned char *>(text);
    int32_t left = static_cast<int32_t>(n);
    unsigned char *at = out;
    int32_t room = size;
    if (n != 0 && zq_miconv(cv, &in, &left, &at, &room, nullptr) != 0) {
        crtv_free(out);
        return nullptr;
    }
    *at = '\0';
    return reinterpret_cast<char *>(out);
}

// Zeroes the list and gives it `slots` empty names and values; false when memory runs out.
bool list_alloc(evlist *list, int32_t slots)
{
    list->count = 0;
    list->names = static_cast<const char **>(crtv_calloc(static_cast<size_t>(slots), sizeof(char *)));
    list->values = static_cast<char **>(crtv_calloc(static_cast<size_t>(slots), sizeof(char *)));
    if (list->names != nullptr && list->values != nullptr)
        return true;
    _osfreevlist(list);
    return false;
}

// Appends name with a copy of value; false (the list untouched) when the copy fails.
bool list_append(evlist *list, zq_cv_handle *cv, const char *name, const char *value)
{
    char *copy = db_text(cv, value);
    if (copy == nullptr)
        return false;
    list->names[list->count] = name;
    list->values[list->count] = copy;
    ++list->count;
    return true;
}

// Appends every name of `names` that the configuration answers; false on the first failure.
template <size_t N> bool list_append_set(evlist *list, zq_cv_handle *cv, const char *const (&names)[N])
{
    for (const char *name : names) {
        const char *value = vlm_getenv(name);
        if (value != nullptr && !list_append(list, cv, name, value))
            return false;
    }
    return true;
}

} // namespace

void env_lists_free() { cfg_settings_free(); }

extern "C" {

// Builds the connect list (see vlmenv.h); 0 or -1 with nothing left allocated.
VLM_API int32_t _oscpevlist(evlist *list, const char *dbpath, void *unused)
{
    (void)unused;
    if (list == nullptr || !list_alloc(list, connect_slots))
        return -1;
    zq_cv_handle *cv = db_conversion();
    bool ok = list_append(list, cv, "DBPATH", dbpath != nullptr ? dbpath : "") &&
              list_append_set(list, cv, connect_names);
    if (ok) {
        lvx_context *ctx = lvx_env_current();
        const lvx_settings *st = ctx != nullptr ? ctx->settings : nullptr;
        if (st != nullptr && st->mode == 1 && (lvx_loaded_modes(st) & 1) != 0) {
            if (st->dbnls == 0) {
                const char *db = vlm_getenv("DB_LOCALE");
                ok = db == nullptr || list_append(list, nullptr, "DB_LOCALE", db);
            } else {
                ok = list_append_set(list, cv, national_names);
            }
        }
    }
    if (ok)
        return 0;
    _osfreevlist(list);
    return -1;
}

// Builds the server-settings list (see vlmenv.h); 0 or -1 with nothing left allocated.
VLM_API int32_t _oscsevlist(evlist *list)
{
    if (list == nullptr || !list_alloc(list, server_slots))
        return -1;
    if (list_append_set(list, db_conversion(), server_names))
        return 0;
    _osfreevlist(list);
    return -1;
}

// Frees a list the runtime built (see vlmenv.h); 0.
VLM_API int32_t _osfreevlist(evlist *list)
{
    if (list == nullptr)
        return 0;
    if (list->values != nullptr)
        for (int32_t i = 0; i < list->count; ++i)
            crtv_free_if(list->values[i]);
    crtv_free_if(list->values);
    crtv_free_if(static_cast<void *>(list->names));
    list->values = nullptr;
    list->names = nullptr;
    list->count = 0;
    return 0;
}

} // extern "C"
