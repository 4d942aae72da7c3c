// The driver's XA switch: the switch record, its two exported accessors and the ten entry
// points, which run the server's XA messages over connections that xa_open makes from its
// information string ("number|connection string" or "number|data-source name").
#include "xa_conn.h"

#include "proto/proto.h"
#include "session.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr long tm_async = TMASYNC, tm_onephase = TMONEPHASE, tm_fail = TMFAIL, tm_nowait = TMNOWAIT,
               tm_resume = TMRESUME, tm_success = TMSUCCESS, tm_suspend = TMSUSPEND, tm_startrscan = TMSTARTRSCAN,
               tm_endrscan = TMENDRSCAN, tm_join = TMJOIN, tm_migrate = TMMIGRATE;

// Holds cli_xa_lock for a whole entry point (it is recursive: start and end call each other).
class xa_hold {
public:
    xa_hold() : held_(cli_xa_list_lock() == 0) {}
    ~xa_hold()
    {
        if (held_)
            cli_xa_list_unlock();
    }
    xa_hold(const xa_hold &) = delete;
    xa_hold &operator=(const xa_hold &) = delete;
    bool held() const { return held_; }

private:
    bool held_;
};

// Flags of xa_open and xa_close: 0 or TMASYNC.
int32_t check_open_flags(const char *info, long flags)
{
    if (flags != 0 && flags != tm_async)
        return XAER_INVAL;
    if (info == nullptr)
        return XAER_INVAL;
    return flags == tm_async ? XAER_ASYNC : XA_OK;
}

int32_t check_start_flags(long flags)
{
    if ((flags & ~(tm_async | tm_nowait | tm_resume | tm_join)) != 0)
        return XAER_INVAL;
    if ((flags & (tm_async | tm_nowait)) == (tm_async | tm_nowait) || (flags & (tm_resume | tm_join)) == (tm_resume | tm_join))
        return XAER_INVAL;
    return flags == tm_async ? XAER_ASYNC : XA_OK;
}

int32_t check_end_flags(long flags)
{
    long allowed = 0;
    if ((flags & tm_suspend) != 0)
        allowed = tm_suspend | tm_async | tm_migrate;
    else if ((flags & tm_success) != 0)
        allowed = tm_success | tm_async;
    else if ((flags & tm_fail) != 0)
        allowed = tm_fail | tm_async;
    else
        return (flags & tm_async) != 0 ? XAER_ASYNC : XAER_INVAL;
    if ((flags & ~allowed) != 0)
        return XAER_INVAL;
    if ((flags & tm_async) != 0)
        return XAER_ASYNC;
    if ((flags & tm_migrate) != 0)
        return XAER_PROTO;
    return XA_OK;
}

int32_t check_zero_flags(long flags)
{
    if (flags == 0)
        return XA_OK;
    return flags == tm_async ? XAER_ASYNC : XAER_INVAL;
}

int32_t check_commit_flags(long flags)
{
    if ((flags & ~(tm_onephase | tm_nowait | tm_async)) != 0)
        return XAER_INVAL;
    return flags == tm_async ? XAER_ASYNC : XA_OK;
}

int32_t check_recover_flags(long flags)
{
    return (flags & ~(tm_startrscan | tm_endrscan)) != 0 ? XAER_INVAL : XA_OK;
}

// The entry of an rmid that xa_open made and whose connection is open for XA: 0, -3 without
// an entry, -6 when the XA open has not succeeded on it.
int32_t open_entry(int rmid, cli_xa_conn **out)
{
    if (cli_xa_list_find(rmid, out) != 0)
        return XAER_RMERR;
    return (*out)->connection->global_tx != 0 ? XA_OK : XAER_PROTO;
}

// Posts 11060 with the secondary on the connection that carries the XA messages.
void post_xa(cli_dbc *dbc, int32_t secondary)
{
    int32_t warn = 0;
    cli_post_error_sec(&dbc->h, CLI_E_GENERAL, secondary, &warn);
}

// The number before "|": 1 to 10 digits, not above 2147483647; -1 for anything else.
int64_t info_number(const char *info, const char **rest)
{
    const char *bar = std::strchr(info, '|');
    if (bar == nullptr)
        return -1;
    const size_t n = static_cast<size_t>(bar - info);
    if (n == 0 || n > 10)
        return -1;
    int64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (info[i] < '0' || info[i] > '9')
            return -1;
        v = v * 10 + (info[i] - '0');
    }
    if (v > INT32_MAX)
        return -1;
    *rest = bar + 1;
    return v;
}

SQLCHAR *text_arg(const std::string &s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())); }

// Frees what xa_open allocated for an entry: the connection (disconnected when it is) and
// the environment.
void free_handles(SQLHANDLE env, SQLHANDLE dbc)
{
    if (dbc != nullptr) {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    if (env != nullptr)
        SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// cli_xa_connect_info: a new entry for the information string, its connection allocated and
// connected; 0 and the entry in the list, or the XA code with nothing left behind.
int32_t connect_info(const char *info, int rmid, cli_xa_conn **out)
{
    const char *rest = nullptr;
    const int64_t number = info_number(info, &rest);
    if (number < 0)
        return XAER_INVAL;
    SQLHANDLE env = nullptr, dbc = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return XAER_RMERR;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        free_handles(env, nullptr);
        return XAER_RMERR;
    }
    auto *entry = static_cast<cli_xa_conn *>(std::calloc(1, sizeof(cli_xa_conn)));
    if (entry == nullptr) {
        free_handles(env, dbc);
        return XAER_RMERR;
    }
    entry->number = static_cast<int32_t>(number);
    entry->key = rmid;
    entry->connection = static_cast<cli_dbc *>(dbc);
    entry->by_open = 1;
    entry->env = env;
    cli_xa_list_add(entry);
    const std::string text = rest;
    SQLRETURN rc;
    if (text.find('=') != std::string::npos) {
        SQLCHAR outbuf[8];
        SQLSMALLINT outlen = 0;
        rc = SQLDriverConnect(dbc, nullptr, text_arg(text), SQL_NTS, outbuf, 0, &outlen, SQL_DRIVER_NOPROMPT);
    } else {
        const std::string empty;
        rc = SQLConnect(dbc, text_arg(text), SQL_NTS, text_arg(empty), 0, text_arg(empty), 0);
    }
    if (!SQL_SUCCEEDED(rc)) {
        post_xa(entry->connection, CLI_XA_E_CONNECT);
        cli_xa_forget_conn(entry);
        free_handles(env, dbc);
        return XAER_RMERR;
    }
    *out = entry;
    return XA_OK;
}

int cli_xa_open(char *info, int rmid, long flags);
int cli_xa_close(char *info, int rmid, long flags);
int cli_xa_start(XID *xid, int rmid, long flags);
int cli_xa_end(XID *xid, int rmid, long flags);
int cli_xa_rollback(XID *xid, int rmid, long flags);
int cli_xa_prepare(XID *xid, int rmid, long flags);
int cli_xa_commit(XID *xid, int rmid, long flags);
int cli_xa_recover(XID *xids, long count, int rmid, long flags);
int cli_xa_forget(XID *xid, int rmid, long flags);
int cli_xa_complete(int *handle, int *result, int rmid, long flags);

xa_switch_t g_switch = {VLM_XA_RMNAME, TMNOMIGRATE, 0, cli_xa_open, cli_xa_close, cli_xa_start, cli_xa_end,
                        cli_xa_rollback, cli_xa_prepare, cli_xa_commit, cli_xa_recover, cli_xa_forget,
                        cli_xa_complete};

int cli_xa_open(char *info, int rmid, long flags)
{
    if (const int32_t rc = check_open_flags(info, flags); rc != XA_OK)
        return rc;
    xa_hold hold;
    if (!hold.held())
        return XAER_RMERR;
    cli_xa_conn *entry = nullptr;
    if (cli_xa_list_find(rmid, &entry) == 0) {
        if (entry->connection->global_tx != 0)
            return XA_OK;
    } else if (const int32_t rc = connect_info(info, rmid, &entry); rc != XA_OK) {
        return rc;
    }
    SQLHANDLE env = entry->env;
    SQLHANDLE dbc = entry->connection;
    int32_t status = 0;
    if (const int32_t rc = cli_xa_send_open(entry, static_cast<uint32_t>(flags), &status); rc != XA_OK) {
        // The entry went with the failure; its handles stay with the diagnostic until here.
        free_handles(env, dbc);
        return rc;
    }
    entry->connection->global_tx = 1;
    return XA_OK;
}

int cli_xa_close(char *info, int rmid, long flags)
{
    if (const int32_t rc = check_open_flags(info, flags); rc != XA_OK)
        return rc;
    xa_hold hold;
    if (!hold.held())
        return XAER_RMERR;
    cli_xa_conn *entry = nullptr;
    if (cli_xa_list_find(rmid, &entry) != 0)
        return XAER_RMERR;
    if (entry->connection->global_tx == 0)
        return XA_OK;
    const int32_t rc = cli_xa_send_close(entry, info, static_cast<uint32_t>(flags));
    if (rc != XA_OK)
        return rc;
    // What xa_open allocated goes with the close.
    SQLHANDLE env = entry->env;
    SQLHANDLE dbc = entry->connection;
    cli_xa_forget_conn(entry);
    free_handles(env, dbc);
    return XA_OK;
}

// The current branch of the entry's connection suspended: 0, or that call's result with the
// current identifier put back.
int32_t suspend_current(cli_xa_conn *entry)
{
    cli_dbc *dbc = entry->connection;
    const cli_xid saved = dbc->xid;
    XID current;
    cli_xid_to(&saved, &current);
    const int32_t rc = cli_xa_end(&current, entry->key, TMSUSPEND);
    if (rc != XA_OK)
        dbc->xid = saved;
    return rc;
}

int cli_xa_start(XID *xid, int rmid, long flags)
{
    if (const int32_t rc = check_start_flags(flags); rc != XA_OK)
        return rc;
    cli_xid x;
    if (cli_xid_from(xid, &x) != 0)
        return XAER_INVAL;
    xa_hold hold;
    if (!hold.held())
        return XAER_RMERR;
    cli_xa_conn *entry = nullptr;
    if (const int32_t rc = open_entry(rmid, &entry); rc != XA_OK)
        return rc;
    cli_dbc *dbc = entry->connection;
    if (dbc->xid.format_id != -1) {
        if (cli_xid_differs(&x, &dbc->xid) == 0)
            return cli_xa_send_xid(SQ_XSTART, &x, entry->key, static_cast<uint32_t>(flags), entry);
        if (const int32_t rc = suspend_current(entry); rc != XA_OK)
            return rc;
        dbc->xid = x;
        if (const int32_t rc = cli_xa_send_xid(SQ_XSTART, &x, entry->key, TMRESUME, entry); rc != XA_OK)
            return rc;
    }
    dbc->xid = x;
    return cli_xa_send_xid(SQ_XSTART, &x, entry->key, static_cast<uint32_t>(flags), entry);
}

int cli_xa_end(XID *xid, int rmid, long flags)
{
    if (const int32_t rc = check_end_flags(flags); rc != XA_OK)
        return rc;
    cli_xid x;
    if (cli_xid_from(xid, &x) != 0)
        return XAER_INVAL;
    xa_hold hold;
    if (!hold.held())
        return XAER_RMERR;
    cli_xa_conn *entry = nullptr;
    if (const int32_t rc = open_entry(rmid, &entry); rc != XA_OK)
        return rc;
    cli_dbc *dbc = entry->connection;
    if (dbc->xid.format_id == -1) {
        if (const int rc = cli_xa_start(xid, rmid, TMRESUME); rc != XA_OK)
            return rc;
    } else if (cli_xid_differs(&x, &dbc->xid) != 0) {
        if (const int32_t rc = suspend_current(entry); rc != XA_OK)
            return rc;
        dbc->xid = x;
        if (const int rc = cli_xa_start(xid, rmid, TMRESUME); rc != XA_OK)
            return rc;
    }
    const int32_t rc = cli_xa_send_xid(SQ_XEND, &x, entry->key, static_cast<uint32_t>(flags), entry);
    if (rc != XA_OK)
        return rc;
    cli_xid_clear(&dbc->xid);
    return XA_OK;
}

// xa_rollback, xa_prepare, xa_commit and xa_forget: one message, 11060 with the secondary
// on a failure (the read-only result of a prepare included).
int32_t outcome(int32_t code, XID *xid, int rmid, long flags, int32_t secondary)
{
    cli_xid x;
    if (cli_xid_from(xid, &x) != 0)
        return XAER_INVAL;
    xa_hold hold;
    if (!hold.held())
        return XAER_RMERR;
    cli_xa_conn *entry = nullptr;
    if (const int32_t rc = open_entry(rmid, &entry); rc != XA_OK)
        return rc;
    const int32_t rc = cli_xa_send_xid(code, &x, entry->key, static_cast<uint32_t>(flags), entry);
    if (rc != XA_OK)
        post_xa(entry->connection, secondary);
    return rc;
}

int cli_xa_rollback(XID *xid, int rmid, long flags)
{
    if (const int32_t rc = check_zero_flags(flags); rc != XA_OK)
        return rc;
    return outcome(SQ_XROLLBACK, xid, rmid, 0, CLI_XA_E_ABORT);
}

int cli_xa_prepare(XID *xid, int rmid, long flags)
{
    if (const int32_t rc = check_zero_flags(flags); rc != XA_OK)
        return rc;
    return outcome(SQ_XPREPARE, xid, rmid, 0, CLI_XA_E_PREPARE);
}

int cli_xa_commit(XID *xid, int rmid, long flags)
{
    if (const int32_t rc = check_commit_flags(flags); rc != XA_OK)
        return rc;
    return outcome(SQ_XCOMMIT, xid, rmid, flags, CLI_XA_E_COMMIT);
}

int cli_xa_forget(XID *xid, int rmid, long flags)
{
    if (const int32_t rc = check_zero_flags(flags); rc != XA_OK)
        return rc;
    return outcome(SQ_XFORGET, xid, rmid, 0, CLI_XA_E_ABORT);
}

int cli_xa_recover(XID *xids, long count, int rmid, long flags)
{
    if (const int32_t rc = check_recover_flags(flags); rc != XA_OK)
        return rc;
    if (count < 0 || count > INT32_MAX || (count > 0 && xids == nullptr))
        return XAER_INVAL;
    xa_hold hold;
    if (!hold.held())
        return XAER_RMERR;
    cli_xa_conn *entry = nullptr;
    if (const int32_t rc = open_entry(rmid, &entry); rc != XA_OK)
        return rc;
    // The identifiers as the wire carries them, then as the caller's records.
    auto *wire = static_cast<cli_xid *>(std::calloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(cli_xid)));
    if (wire == nullptr)
        return XAER_RMERR;
    const int32_t n = cli_xa_send_recover(entry, wire, static_cast<int32_t>(count), static_cast<uint32_t>(flags));
    for (int32_t i = 0; i < n; ++i)
        cli_xid_to(&wire[i], &xids[i]);
    std::free(wire);
    if (n < 0)
        post_xa(entry->connection, CLI_XA_E_RECOVER);
    return n;
}

int cli_xa_complete(int *, int *, int, long) { return XAER_PROTO; }

} // namespace

// The address of the driver's switch record.
CLI_API xa_switch_t *_fnvelm_xa_switch() { return &g_switch; }

// The entry a coordinator's XA support looks up: the switch's address into *out (the flags
// are not examined); E_INVALIDARG for a null out pointer, else S_OK.
CLI_API int GetXaSwitch(unsigned long, xa_switch_t **out)
{
    if (out == nullptr)
        return static_cast<int32_t>(0x80070057u);
    *out = &g_switch;
    return 0;
}
