// The process-wide default connection and database information, the library parameters of
// the calling thread and the default server name.
#include "dkw_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

// The texts in these two records are heap copies owned here. The getters copy the record but not
// its strings, so a caller receives the stored pointers themselves, which stop being valid once a
// setter, tq_sysname or a release replaces them.
tq_connection_info conn_defaults{};
tq_database_info db_defaults{};
char sysname_buffer[32];

// Replaces an owned text with a copy of another (null when the copy cannot be had).
void replace_text(char *&stored, const char *text)
{
    // Copying before freeing keeps text readable even if it points into the string being replaced.
    char *copy = vlm_strdup(text);
    std::free(stored);
    stored = copy;
}

void release(char *&text)
{
    // Nulling the pointer lets the same field be released again, or filled later by replace_text,
    // without a double free.
    std::free(text);
    text = nullptr;
}

// The six record calls refuse a null record in one way.
bool refuse_null(const void *record)
{
    if (record != nullptr)
        return false;
    vlm_client_error(nullptr, TQ_LIB_USAGE, -7520);
    return true;
}

} // namespace

void dkw_setup_defaults()
{
    const char *server = dkw_rt.vlm_getenv != nullptr ? dkw_rt.vlm_getenv("VELMORTASERVER") : nullptr;
    // A variable that is set but empty counts as unset, so both cases give the server name
    // "default".
    if (server == nullptr || server[0] == '\0')
        server = "default";
    replace_text(conn_defaults.server_name, server);
    conn_defaults.server_port = 0;
    release(conn_defaults.locale);
    char user[256];
    vlm_windows_get_username(user, sizeof user);
    // The user name doubles as the database name: for user "ann" both fields become "ann", each
    // with its own copy, and the password is null.
    replace_text(db_defaults.user_name, user);
    replace_text(db_defaults.database_name, user);
    release(db_defaults.password);
}

void dkw_release_defaults()
{
    release(db_defaults.database_name);
    release(db_defaults.user_name);
    release(db_defaults.password);
    release(conn_defaults.server_name);
    release(conn_defaults.locale);
}

extern "C" {

VLM_API char *tq_sysname(const char *new_name)
{
    if (tq_init_library(0) == -1)
        return nullptr;
    // The buffer always ends in a terminator: a longer name is cut to 31 characters.
    std::memset(sysname_buffer, 0, sizeof sysname_buffer);
    // The old name is saved before the replacement below frees it. With "default" stored,
    // tq_sysname("srv2") returns "default" and a following tq_sysname(nullptr) returns "srv2",
    // overwriting the same buffer.
    if (conn_defaults.server_name != nullptr)
        std::strncpy(sysname_buffer, conn_defaults.server_name, sizeof sysname_buffer - 1);
    if (new_name != nullptr)
        replace_text(conn_defaults.server_name, new_name);
    return sysname_buffer;
}

VLM_API int32_t tq_get_parameter_info(tq_parameter_info *info)
{
    if (tq_init_library(0) == -1)
        return -1;
    if (refuse_null(info))
        return -1;
    thread_ctx *t = vlm_get_thread();
    const int32_t flags = t != nullptr ? t->flags : 0;
    // The callbacks bit is stored inverted, so flags of 0 mean callbacks on and pointer checks
    // off. Flags 0x6 report 0 and 1.
    info->callbacks_enabled = (flags & DKW_THR_CALLBACKS_OFF) == 0 ? 1 : 0;
    info->pointer_checks_enabled = (flags & DKW_THR_POINTER_CHECKS) != 0 ? 1 : 0;
    return 0;
}

VLM_API int32_t tq_set_parameter_info(tq_parameter_info *info)
{
    if (tq_init_library(0) == -1)
        return -1;
    if (refuse_null(info))
        return -1;
    thread_ctx *t = vlm_get_thread();
    // Unlike the getter, which reports the values for flags 0, the setter has nowhere to store the
    // settings without a context.
    if (t == nullptr)
        return -1;
    if (info->callbacks_enabled != 0)
        t->flags &= ~DKW_THR_CALLBACKS_OFF;
    else
        t->flags |= DKW_THR_CALLBACKS_OFF;
    if (info->pointer_checks_enabled != 0)
        t->flags |= DKW_THR_POINTER_CHECKS;
    else
        t->flags &= ~DKW_THR_POINTER_CHECKS;
    return 0;
}

VLM_API int32_t tq_get_default_connection_info(tq_connection_info *info)
{
    if (tq_init_library(0) == -1)
        return -1;
    if (refuse_null(info))
        return -1;
    *info = conn_defaults;
    return 0;
}

VLM_API int32_t tq_set_default_connection_info(tq_connection_info *info)
{
    if (tq_init_library(0) == -1)
        return -1;
    if (refuse_null(info))
        return -1;
    if (info->server_name != nullptr) {
        // Naming a server drops the stored port, even if the name is unchanged; a positive port in
        // info is then applied below. With 1526 stored, a name with port 0 leaves 0, while a null
        // name with port 0 keeps 1526.
        conn_defaults.server_port = 0;
        if (info->server_name != conn_defaults.server_name)
            replace_text(conn_defaults.server_name, info->server_name);
    }
    if (info->server_port > 0)
        conn_defaults.server_port = info->server_port;
    if (info->locale != nullptr && info->locale != conn_defaults.locale)
        replace_text(conn_defaults.locale, info->locale);
    return 0;
}

VLM_API int32_t tq_get_default_database_info(tq_database_info *info)
{
    if (tq_init_library(0) == -1)
        return -1;
    if (refuse_null(info))
        return -1;
    *info = db_defaults;
    return 0;
}

// Null fields keep their current defaults, so a caller can get the record, change one pointer and
// set it back.
VLM_API int32_t tq_set_default_database_info(tq_database_info *info)
{
    if (tq_init_library(0) == -1)
        return -1;
    if (refuse_null(info))
        return -1;
    // A field that is the stored text itself stays (a copy of it would free what it copies).
    if (info->database_name != nullptr && info->database_name != db_defaults.database_name)
        replace_text(db_defaults.database_name, info->database_name);
    if (info->user_name != nullptr && info->user_name != db_defaults.user_name)
        replace_text(db_defaults.user_name, info->user_name);
    if (info->password != nullptr && info->password != db_defaults.password)
        replace_text(db_defaults.password, info->password);
    return 0;
}

VLM_API char *tq_client_locale(void)
{
    if (tq_init_library(0) == -1)
        return nullptr;
    // This reads the environment through the runtime, not the default locale kept in
    // conn_defaults.
    return dkw_rt.vlm_getenv("CLIENT_LOCALE");
}

} // extern "C"
