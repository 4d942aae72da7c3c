// Connections by generated names, for programs that keep only a name: open one ("Conn1",
// "Conn2", ...), switch to one, close one.  The previous name that a switch or a close
// returns stays readable after that connection is closed: it is the thread's own copy,
// kept until the thread's next such call.
#include "sqlrt/sqli_conn.h"

#include "core/tcb.h"
#include "vlmenv.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// The counter of generated names; atomic, so two threads never make the same name.
std::atomic<int32_t> g_conn_counter{0};

constexpr size_t name_copy_size = 256;
thread_local char t_name_copy[name_copy_size];

// The name of the thread's current connection, copied into the thread's own buffer: "default"
// for the default connection, null without a current connection.
char *current_name(sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr)
        return nullptr;
    const char *name = c == sqli_default_conn || c->name == nullptr ? "default" : c->name;
    std::snprintf(t_name_copy, sizeof t_name_copy, "%s", name);
    return t_name_copy;
}

bool is_default(const char *name) { return strcasecmp(name, "default") == 0; }

// The common frame of SetConnect and ReleaseConnect: the name current on entry; with a
// name, act on it (null for "default" in any case) first.
template <typename Act> char *on_named(const char *name, Act act)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr || t->sqli == nullptr)
        return nullptr;
    char *was = current_name(t->sqli);
    if (name != nullptr)
        act(is_default(name) ? nullptr : name, t);
    return was;
}

} // namespace

extern "C" {

// Opens a connection named "Conn" and the next counter value to the server VELMORTASERVER
// names (WITH CONCURRENT TRANSACTION, no user record).  Its name, the text the connection
// holds, or null after an error or without a thread block.
VLM_API char *GetConnect(void)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr || t->sqli == nullptr)
        return nullptr;
    const int32_t n = g_conn_counter.fetch_add(1, std::memory_order_relaxed) + 1;
    char name[32];
    std::snprintf(name, sizeof name, "Conn%d", n);
    const char *server = vlm_getenv("VELMORTASERVER");
    char env[300];
    std::snprintf(env, sizeof env, "@%s", server != nullptr ? server : "");
    if (sqli_connect_open_tcb(1, SQLI_CONNECT_NAMED, env, name, nullptr, 1, t) != 0)
        return nullptr;
    sqlitcb *s = t->sqli;
    if (s->sqlcode != nullptr && *s->sqlcode < 0)
        return nullptr;
    sqli_connection *c = sqli_cur_conn(s);
    return c != nullptr ? c->name : nullptr;
}

// The name of the connection current on entry ("default" for the default connection, null
// without one); with a name, switches to that connection ("default" in any case: the
// default connection).
VLM_API char *SetConnect(const char *name)
{
    return on_named(name, [](const char *n, alltcb *t) {
        if (n == nullptr)
            sqli_connect_set_tcb(SQLI_SET_DEFAULT, nullptr, 0, t);
        else
            sqli_connect_set_tcb(SQLI_SET_NAMED, n, 0, t);
    });
}

// The name of the connection current on entry, as SetConnect; with a name, closes that
// connection in orderly mode ("default" in any case: the default connection).
VLM_API char *ReleaseConnect(const char *name)
{
    return on_named(name, [](const char *n, alltcb *t) {
        if (n == nullptr)
            sqli_connect_close_tcb(1, nullptr, SQLI_CLOSE_ORDERLY, 0, t);
        else
            sqli_connect_close_tcb(0, n, SQLI_CLOSE_ORDERLY, 0, t);
    });
}

} // extern "C"
