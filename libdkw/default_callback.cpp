// The default handling of an event that no callback took, and the printing path: every
// printed text is raised as a print event, so that an application's print callback gets it
// before the output handler does.
#include "dkw_internal.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t PRINT_BUFFER = 512;
constexpr size_t ERRMSG_BUFFER = 8192;

std::atomic<dkw_reconnect_fn> reconnect_fn{nullptr};

// Warnings of these SQLSTATE subclasses ("01Ixx") say nothing a user needs to see.
bool silent_warning(const char *sqlstate)
{
    if (sqlstate[2] != 'I')
        return false;
    static const char *const quiet[] = {"01", "03", "04", "05", "06", "10", "11"};
    for (const char *q : quiet)
        if (sqlstate[3] == q[0] && sqlstate[4] == q[1])
            return true;
    return false;
}

const char *level_name(int32_t level)
{
    switch (level) {
    case TQ_LIB_BADARG: return "TQ_LIB_BADARG";
    case TQ_LIB_USAGE: return "TQ_LIB_USAGE";
    case TQ_LIB_INTERR: return "TQ_LIB_INTERR";
    case TQ_LIB_NOIMP: return "TQ_LIB_NOIMP";
    case TQ_LIB_DROPCONN: return "TQ_LIB_DROPCONN";
    default: return "UNKNOWN";
    }
}

void server_error(tq_connection *conn, tq_error_desc *d)
{
    switch (d->error_level) {
    case TQ_LEVEL_WARNING:
        if (silent_warning(d->sqlstate))
            return;
        [[fallthrough]];
    case TQ_LEVEL_EXCEPTION:
        // Only the first record of a failed call reports -111 (an error written to the
        // server's log); later records of that number are repeats.
        if (d->itemno >= 2 && d->error_code == -111)
            return;
        tq_print_errmsg(conn, "", d);
        return;
    case 4:
        tq_print_errmsg(conn, "", d);
        return;
    default:
        return;
    }
}

void library_error(tq_connection *conn, tq_error_desc *d, int32_t suppress)
{
    tq_print_errmsg(conn, level_name(d->error_level), d);
    if (d->error_level != TQ_LIB_DROPCONN || suppress != 0)
        return;
    tq_disable_callbacks();
    const int32_t rc = dkw_reconnect(conn);
    tq_enable_callbacks();
    tq_error_printf(conn, "%s", rc == -1 ? "Server reconnect was NOT successful\n" : "Server reconnect was successful\n");
}

} // namespace

void dkw_set_reconnect(dkw_reconnect_fn fn) { reconnect_fn.store(fn); }

int32_t dkw_reconnect(tq_connection *conn)
{
    dkw_reconnect_fn fn = reconnect_fn.load();
    return fn != nullptr ? fn(conn) : -1;
}

extern "C" {

VLM_API void tq_default_callback(int32_t event_type, tq_connection *conn, void *payload, int32_t suppress)
{
    if (conn != nullptr && (conn->conn_flags & DKW_CONN_LOGOUT) != 0)
        suppress = 1;
    switch (event_type) {
    case TQ_EVENT_SERVER_ERROR:
        if (payload != nullptr)
            server_error(conn, static_cast<tq_error_desc *>(payload));
        break;
    case TQ_EVENT_LIBRARY_ERROR:
        if (payload != nullptr)
            library_error(conn, static_cast<tq_error_desc *>(payload), suppress);
        break;
    case TQ_EVENT_TRANSACTION:
        break;
    case TQ_EVENT_PRINT:
        if (payload != nullptr)
            tq_windows_output_handler(static_cast<const char *>(payload));
        break;
    default:
        tq_error_printf(conn, "Caught an unknown event: %ld\n", static_cast<long>(event_type));
        break;
    }
}

VLM_API void tq_error_printf(tq_connection *conn, const char *format, ...)
{
    if (format == nullptr)
        return;
    char buf[PRINT_BUFFER];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0)
        return;
    // A longer text is cut where a whole character ends, never inside one.
    if (static_cast<size_t>(n) >= sizeof buf)
        buf[dkw_whole_chars(buf, sizeof buf - 1)] = '\0';
    tq_call_callback(conn, TQ_EVENT_PRINT, buf);
}

void tq_print_errmsg(tq_connection *conn, const char *prefix, tq_error_desc *desc)
{
    char message[ERRMSG_BUFFER];
    message[0] = '\0';
    tq_errmsg(desc, message, sizeof message);
    if (prefix == nullptr)
        prefix = "";
    tq_error_printf(conn, "%s%s%s\n", prefix, prefix[0] != '\0' ? ": " : "", message);
}

} // extern "C"
