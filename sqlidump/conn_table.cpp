// The connection table at the connection messages: SQ_CONNECT makes an entry for the
// current thread, SQ_SETCONN chooses one of the thread's entries, SQ_DISCONNECT clears them.
// The statement statistics key their records by the entry's slot.
#include <cstring>
#include <string>

#include "sqlidump/sqlidump.h"
#include "sqlrt/wire/sqli_msgcodes.h"

namespace sqlidump {

namespace {

constexpr int kind_named = 0;
constexpr int kind_default = 1;
constexpr int kind_all = 2;
constexpr int kind_current = 3;

// The name as an entry keeps it: its first 255 bytes.
std::string entry_name(int32_t name_len, const char *name)
{
    if (name == nullptr || name_len <= 0)
        return {};
    const size_t keep = name_len < 255 ? static_cast<size_t>(name_len) : 255;
    return std::string(name, strnlen(name, keep));
}

bool starts_with(const char *entry, const std::string &name)
{
    return std::strncmp(entry, name.c_str(), name.size()) == 0;
}

void clear_active(dump_state &st, uint32_t thread)
{
    for (conn_entry &e : st.conns)
        if (e.in_use && e.thread == thread)
            e.active = false;
}

void connect(dump_state &st, int kind, const std::string &name)
{
    st.previous = st.current;
    if (kind != kind_named && kind != kind_default) {
        if (st.opt.verbose)
            std::fprintf(stderr, "handle_connect: unexpected conn_kw %d imsg=%d\n", kind, SQ_CONNECT);
        return;
    }
    const uint32_t thread = st.current->thread;
    const int32_t stmt_id = st.current->stmt_id;
    clear_active(st, thread);
    for (int i = 0; i < conn_entries; ++i) {
        conn_entry &e = st.conns[i];
        if (e.in_use)
            continue;
        e = conn_entry{};
        e.in_use = true;
        e.slot = i;
        e.thread = thread;
        e.stmt_id = stmt_id;
        e.active = true;
        if (kind == kind_named)
            std::memcpy(e.name, name.data(), name.size());
        st.current = &e;
        return;
    }
    std::fprintf(st.out, "Too much connections, exiting...\n");
    st.status = 1;
}

void set_connection(dump_state &st, int kind, const std::string &name)
{
    st.previous = st.current;
    const uint32_t thread = st.current->thread;
    clear_active(st, thread);
    for (int i = 0; i < conn_entries; ++i) {
        conn_entry &e = st.conns[i];
        if (!e.in_use)
            continue;
        if (st.opt.verbose)
            std::fprintf(stderr, "SETCONN: %d: adr=%x id=%d \"%s\"\n", i, e.thread, static_cast<int>(e.slot), e.name);
        if (e.thread != thread)
            continue;
        if (kind == kind_default ? e.name[0] == '\0' : starts_with(e.name, name)) {
            e.active = true;
            st.current = &e;
            return;
        }
    }
    if (st.opt.verbose)
        std::fprintf(stderr, "ERROR: SETCONN found no entry!!\n");
}

// After the current entry of `thread` was cleared: the entry that was current before the
// last CONNECT or SETCONN when it is one of the same thread's, else the thread's first entry
// in use.  The entry remembered may be another thread's (the records of the threads are
// interleaved); going back to it would give this thread's records to that connection.
void back_to_previous(dump_state &st, uint32_t thread)
{
    if (st.previous != nullptr && st.previous->in_use && st.previous->thread == thread) {
        st.current = st.previous;
        return;
    }
    for (conn_entry &e : st.conns)
        if (e.in_use && e.thread == thread) {
            st.current = &e;
            return;
        }
}

void disconnect(dump_state &st, int kind, const std::string &name)
{
    const uint32_t thread = st.current->thread;
    if (kind == kind_current) {
        *st.current = conn_entry{};
        back_to_previous(st, thread);
        return;
    }
    for (conn_entry &e : st.conns) {
        if (!e.in_use || e.thread != thread)
            continue;
        if (kind == kind_all) {
            e = conn_entry{};
            continue;
        }
        const bool match = kind == kind_default ? e.name[0] == '\0' : starts_with(e.name, name);
        if (!match)
            continue;
        const bool was_current = &e == st.current;
        e = conn_entry{};
        // The current connection gone, the one before it is current again.
        if (kind == kind_default || was_current)
            back_to_previous(st, thread);
        return;
    }
}

} // namespace

void handle_connect(dump_state &st, int code, int kind, int32_t name_len, const char *name)
{
    const std::string kept = entry_name(name_len, name);
    switch (code) {
    case SQ_CONNECT: connect(st, kind, kept); break;
    case SQ_SETCONN: set_connection(st, kind, kept); break;
    case SQ_DISCONNECT: disconnect(st, kind, kept); break;
    default:
        if (st.opt.verbose)
            std::fprintf(stderr, "handle_connect: unknown %d\n", code);
        break;
    }
}

} // namespace sqlidump
