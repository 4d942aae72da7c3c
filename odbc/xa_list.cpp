// The process-wide list of XA connections and the XA message exchanges that both the switch
// and the enlistment code run: SQ_DBCLOSE with SQ_XOPEN, SQ_XCLOSE, the identifier messages
// and SQ_XRECOVER, each under the lock of the connection that carries it.
#include "xa_conn.h"

#include "proto/proto.h"
#include "session.h"
#include "wide_text.h"
#include "xlat/xlat.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Head of a singly linked list chained through next. The functions below read or change it only
// while they hold cli_xa_lock.
cli_xa_conn *g_head = nullptr;
std::atomic<int32_t> g_next_key{0};

constexpr uint32_t open_v930_flag = 0x1000;
constexpr int32_t xa_rmerr = XAER_RMERR;

// An abandoned wait counts as success because ownership has still passed to this thread, so the
// caller must release the mutex. False means that nothing is held and nothing must be released.
bool lock_conn(plat_mutex *m)
{
    if (m == nullptr)
        return false;
    const int rc = plat_mutex_wait(m);
    return rc == PLAT_WAIT_OBJECT_0 || rc == PLAT_WAIT_ABANDONED;
}

// The result of an exchange: the server's XA status when it reported one that is not 0 (the
// coordinator path, whose reader does not count an XA status as a failure, included), -3
// for an exchange that failed otherwise.
int32_t exchange_result(const cli_dbc *dbc, SQLRETURN rc)
{
    // The status is tested before rc, so callers set xa_status to 0 before they send. A value left
    // from an earlier exchange would otherwise be returned as this one's result.
    if (dbc->xa_status != 0)
        return dbc->xa_status;
    return rc == CLI_OK || rc == CLI_INFO ? XA_OK : xa_rmerr;
}

void put_xid(const cli_xid *x, cli_msgbuf *buf)
{
    sqli_putlong(x->format_id, buf);
    sqli_putlong(x->gtrid_length, buf);
    sqli_putlong(x->bqual_length, buf);
    // The whole data field is sent whatever the two lengths say, so the message part has a fixed
    // size.
    sqli_write(x->data, sizeof x->data, buf);
}

// The connection's database name in the data source's code set, whole.
bool database_name(cli_dbc *dbc, std::string *out)
{
    const cli_char *name = dbc->settings.database;
#if defined(CLI_WIDE)
    int32_t in = 2 * cli_wlen(name);
#else
    int32_t in = static_cast<int32_t>(std::strlen(reinterpret_cast<const char *>(name)));
#endif
    // Four output bytes are allowed for each input byte. A narrow name of 5 bytes gets a buffer of
    // 24, of which 23 are offered to the conversion; a name that still fails to convert is
    // refused, not cut.
    std::vector<char> buf(static_cast<size_t>(in) * 4 + 4);
    int32_t produced = static_cast<int32_t>(buf.size()) - 1;
#if defined(CLI_WIDE)
    const int32_t rc = cli_wide_to_dsn(dbc, name, &in, buf.data(), &produced);
#else
    const int32_t rc = cli_narrow_to_dsn(dbc, name, &in, buf.data(), &produced);
#endif
    if (rc != 0 || produced < 0)
        return false;
    out->assign(buf.data(), static_cast<size_t>(produced));
    return true;
}

} // namespace

// The lock is recursive, so the list functions may take it again while an entry point of the
// switch holds it. Each successful call needs its own cli_xa_list_unlock.
int32_t cli_xa_list_lock() { return lock_conn(cli_xa_lock) ? 0 : xa_rmerr; }

void cli_xa_list_unlock() { plat_mutex_release(cli_xa_lock); }

// The first key is -1, the next -2. The mask keeps the counter's part between 0 and 0x3FFFFFFF, so
// keys go no lower than -1073741824 and then start again at -1.
int32_t cli_xa_next_key()
{
    // Keys of enlisted connections count down from -1: an rmid of xa_open is never one of them
    // in practice, and they are told apart by kind anyway.
    return -1 - (g_next_key.fetch_add(1) & 0x3FFFFFFF);
}

// Appends at the tail, so searches meet older entries first. The list then owns the entry and
// releases it with std::free, so it must come from malloc or calloc.
void cli_xa_list_add(cli_xa_conn *entry)
{
    if (cli_xa_list_lock() != 0)
        return;
    entry->next = nullptr;
    cli_xa_conn **at = &g_head;
    while (*at != nullptr)
        at = &(*at)->next;
    *at = entry;
    cli_xa_list_unlock();
}

// Finds only entries made by xa_open. The lock is released before the return, so a caller that
// goes on using *out should hold cli_xa_lock itself, as the switch's entry points do; otherwise
// another thread could free the entry.
int32_t cli_xa_list_find(int32_t key, cli_xa_conn **out)
{
    *out = nullptr;
    if (cli_xa_list_lock() != 0)
        return xa_rmerr;
    for (cli_xa_conn *e = g_head; e != nullptr; e = e->next)
        if (e->by_open != 0 && e->key == key) {
            *out = e;
            break;
        }
    cli_xa_list_unlock();
    return *out != nullptr ? 0 : xa_rmerr;
}

// Either output may be null, which lets one search serve both handle exports. The outputs are
// written only on success; an unknown rmid gives SQL_ERROR and a failed lock XAER_RMERR.
int32_t cli_xa_list_open_handles(int32_t rmid, SQLHANDLE *dbc, SQLHANDLE *env)
{
    if (cli_xa_list_lock() != 0)
        return XAER_RMERR;
    int32_t rc = SQL_ERROR;
    for (const cli_xa_conn *e = g_head; e != nullptr; e = e->next)
        if (e->by_open != 0 && e->key == rmid) {
            // Between a failed or undone open and the entry's removal, and after xa_close,
            // there is nothing to hand out.
            if (e->connection->global_tx != 0) {
                if (dbc != nullptr)
                    *dbc = e->connection;
                if (env != nullptr)
                    *env = e->connection->h.parent;
                rc = SQL_SUCCESS;
            }
            break;
        }
    cli_xa_list_unlock();
    return rc;
}

// The counterpart of cli_xa_list_find for enlisted connections: it matches the connection's
// address and skips entries of xa_open, even one for the same connection.
int32_t cli_xa_list_find_conn(const cli_dbc *dbc, cli_xa_conn **out)
{
    *out = nullptr;
    if (cli_xa_list_lock() != 0)
        return xa_rmerr;
    for (cli_xa_conn *e = g_head; e != nullptr; e = e->next)
        if (e->by_open == 0 && e->connection == dbc) {
            *out = e;
            break;
        }
    cli_xa_list_unlock();
    return *out != nullptr ? 0 : xa_rmerr;
}

int32_t cli_xa_list_remove(int32_t key, int32_t by_open)
{
    if (cli_xa_list_lock() != 0)
        return xa_rmerr;
    int32_t rc = xa_rmerr;
    for (cli_xa_conn **at = &g_head; *at != nullptr; at = &(*at)->next) {
        cli_xa_conn *e = *at;
        // Key and kind must both match, and by_open is compared as a truth value. Since at points
        // to the link itself, removing the head needs no special case.
        if (e->key == key && (e->by_open != 0) == (by_open != 0)) {
            *at = e->next;
            // Only the record is freed. A caller that still needs the environment and connection
            // handles must copy them out first, as cli_xa_close does.
            std::free(e);
            rc = 0;
            break;
        }
    }
    cli_xa_list_unlock();
    return rc;
}

void cli_xa_forget_conn(cli_xa_conn *entry) { (void)cli_xa_list_remove(entry->key, entry->by_open); }

int32_t cli_xid_differs(const cli_xid *a, const cli_xid *b)
{
    if (a == nullptr || b == nullptr)
        return 1;
    // Format -1 marks an empty identifier, and two empty ones count as different so that no branch
    // is ever matched through them.
    if (a->format_id == -1 && b->format_id == -1)
        return 1;
    if (a->gtrid_length != b->gtrid_length || a->bqual_length != b->bqual_length)
        return 1;
    // The sum is checked against the data field before memcmp, so bad lengths cannot make it read
    // past either record.
    const int32_t n = a->gtrid_length + a->bqual_length;
    if (n < 0 || n > static_cast<int32_t>(sizeof a->data))
        return 1;
    return std::memcmp(a->data, b->data, static_cast<size_t>(n)) != 0 ? 1 : 0;
}

void cli_xid_clear(cli_xid *x)
{
    std::memset(x, 0, sizeof *x);
    // cli_xa_start and cli_xa_end take -1 here to mean that the connection has no current branch.
    x->format_id = -1;
}

int32_t cli_xid_from(const XID *in, cli_xid *out)
{
    if (in == nullptr)
        return XAER_INVAL;
    auto fits = [](long v) { return v >= INT32_MIN && v <= INT32_MAX; };
    // A long may be wider than the 32-bit fields, hence the range test. Subtracting gtrid_length
    // from the limit avoids an overflowing sum: with XIDDATASIZE 128 and a gtrid_length of 100,
    // bqual_length may be at most 28.
    if (!fits(in->formatID) || in->gtrid_length < 0 || in->bqual_length < 0 || in->gtrid_length > XIDDATASIZE ||
        in->bqual_length > XIDDATASIZE - in->gtrid_length)
        return XAER_INVAL;
    out->format_id = static_cast<int32_t>(in->formatID);
    out->gtrid_length = static_cast<int32_t>(in->gtrid_length);
    out->bqual_length = static_cast<int32_t>(in->bqual_length);
    std::memcpy(out->data, in->data, sizeof out->data);
    return 0;
}

void cli_xid_to(const cli_xid *in, XID *out)
{
    out->formatID = in->format_id;
    out->gtrid_length = in->gtrid_length;
    out->bqual_length = in->bqual_length;
    std::memcpy(out->data, in->data, sizeof out->data);
}

int32_t cli_xa_send_open(cli_xa_conn *entry, uint32_t flags, int32_t *status)
{
    // Kept in a local because fail frees the entry and then still posts the diagnostic on this
    // connection. After a nonzero result the caller must not touch the entry.
    cli_dbc *dbc = entry->connection;
    int32_t warn = 0;
    *status = 0;
    auto fail = [&](int32_t code) {
        cli_xa_forget_conn(entry);
        cli_post_error_sec(&dbc->h, CLI_E_LOCK, CLI_XA_E_START, &warn);
        return code;
    };
    if (!lock_conn(dbc->h.lock))
        return fail(xa_rmerr);
    int32_t result = xa_rmerr;
    std::string name;
    if (dbc->msgbuf != nullptr && database_name(dbc, &name) && name.size() <= 0xFFFF) {
        dbc->xa_status = 0;
        // The database is closed first; SQ_XOPEN, which carries its name, follows only if that
        // exchange succeeded.
        sqli_putshort(SQ_DBCLOSE, dbc->msgbuf);
        SQLRETURN rc = cli_read_reply(&dbc->h, dbc, nullptr, dbc->msgbuf, 0, &warn);
        if ((rc == CLI_OK || rc == CLI_INFO) && dbc->msgbuf != nullptr) {
            sqli_putshort(SQ_XOPEN, dbc->msgbuf);
            sqli_putstring(name.data(), name.size(), dbc->msgbuf);
            sqli_putlong(entry->key, dbc->msgbuf);
            // A server of version 930 or later gets the extra bit: flags 0 go out as 0x1000 there
            // and as 0 to version 920.
            sqli_putlong(static_cast<int32_t>(flags | (dbc->server_version >= 930 ? open_v930_flag : 0)), dbc->msgbuf);
            rc = cli_read_reply(&dbc->h, dbc, nullptr, dbc->msgbuf, 0, &warn);
            result = exchange_result(dbc, rc);
            *status = dbc->xa_status;
        }
    }
    // The connection's lock is released before fail takes the list lock. The entry points take the
    // list lock first, and the opposite order could deadlock.
    plat_mutex_release(dbc->h.lock);
    if (result != XA_OK)
        return fail(result);
    return XA_OK;
}

int32_t cli_xa_send_close(cli_xa_conn *entry, const char *info, uint32_t flags)
{
    cli_dbc *dbc = entry->connection;
    int32_t warn = 0;
    if (!lock_conn(dbc->h.lock))
        return xa_rmerr;
    int32_t result = xa_rmerr;
    const size_t n = info != nullptr ? std::strlen(info) : 0;
    // The statements are dropped before the message; if that fails, nothing is sent and the result
    // is -3.
    if (cli_stmts_drop(dbc, 0, &warn) == CLI_OK && dbc->msgbuf != nullptr && n <= 0xFFFF) {
        dbc->xa_status = 0;
        sqli_putshort(SQ_XCLOSE, dbc->msgbuf);
        sqli_putstring(info != nullptr ? info : "", n, dbc->msgbuf);
        sqli_putlong(entry->key, dbc->msgbuf);
        sqli_putlong(static_cast<int32_t>(flags), dbc->msgbuf);
        result = exchange_result(dbc, cli_read_reply(&dbc->h, dbc, nullptr, dbc->msgbuf, 0, &warn));
        // A refused close leaves global_tx set, so the entry still counts as open and xa_close can
        // be tried again.
        if (result == XA_OK)
            dbc->global_tx = 0;
    }
    plat_mutex_release(dbc->h.lock);
    return result;
}

// Takes no lock itself: the caller must hold the connection's lock, as cli_xa_send_xid does.
// branch_active changes before the message is sent and is not put back when the exchange fails.
int32_t cli_xa_exchange_xid(cli_dbc *dbc, int32_t code, const cli_xid *xid, int32_t key, uint32_t flags)
{
    if (code == SQ_XSTART)
        dbc->branch_active = 1;
    else if (code == SQ_XEND)
        dbc->branch_active = 0;
    if (dbc->msgbuf == nullptr)
        return xa_rmerr;
    int32_t warn = 0;
    dbc->xa_status = 0;
    sqli_putshort(code, dbc->msgbuf);
    put_xid(xid, dbc->msgbuf);
    sqli_putlong(key, dbc->msgbuf);
    sqli_putlong(static_cast<int32_t>(flags), dbc->msgbuf);
    return exchange_result(dbc, cli_read_reply(&dbc->h, dbc, nullptr, dbc->msgbuf, 0, &warn));
}

int32_t cli_xa_send_xid(int32_t code, const cli_xid *xid, int32_t key, uint32_t flags, cli_xa_conn *entry)
{
    cli_dbc *dbc = entry->connection;
    if (!lock_conn(dbc->h.lock)) {
        int32_t warn = 0;
        cli_post_error(&dbc->h, CLI_E_LOCK, &warn);
        return xa_rmerr;
    }
    const int32_t rc = cli_xa_exchange_xid(dbc, code, xid, key, flags);
    plat_mutex_release(dbc->h.lock);
    return rc;
}

int32_t cli_xa_send_recover(cli_xa_conn *entry, cli_xid *xids, int32_t count, uint32_t flags)
{
    cli_dbc *dbc = entry->connection;
    int32_t warn = 0;
    if (!lock_conn(dbc->h.lock)) {
        cli_post_error(&dbc->h, CLI_E_LOCK, &warn);
        return xa_rmerr;
    }
    int32_t result = xa_rmerr;
    if (dbc->msgbuf != nullptr) {
        dbc->xa_status = 0;
        sqli_putshort(SQ_XRECOVER, dbc->msgbuf);
        sqli_putlong(count, dbc->msgbuf);
        sqli_putlong(entry->key, dbc->msgbuf);
        sqli_putlong(static_cast<int32_t>(flags), dbc->msgbuf);
        const SQLRETURN rc = cli_xa_read_reply(xids, count, &dbc->h, dbc, nullptr, dbc->msgbuf, &warn);
        // Here a positive status is the number of identifiers, so exchange_result is not used. The
        // number is capped at count because the caller copies that many records: 12 reported for a
        // count of 10 gives 10. After a failed read a positive status becomes -3, so it is not
        // taken for a number of records.
        if (rc == CLI_OK || rc == CLI_INFO)
            result = dbc->xa_status > count ? count : dbc->xa_status;
        else
            result = dbc->xa_status < 0 ? dbc->xa_status : xa_rmerr;
    }
    plat_mutex_release(dbc->h.lock);
    return result;
}
