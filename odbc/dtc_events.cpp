// Enlistment of a connection in coordinator transactions: the attribute worker of 1207 and
// 1208, the per-connection state machine (`cli_dtc_event`) and its event workers, which run
// the branch of the coordinator's transaction on the connection with the XA messages.
//
// Lock order on every path: cli_xa_lock, then the connection's lock, then cli_dtc_lock.  An
// event takes the first two itself; the attribute worker gives up the connection's lock that
// the API frame holds before it runs one.
#include "xa_conn.h"

#include "proto/proto.h"
#include "session.h"
#include "wide_text.h"

#include "platform/module.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The longest wait of an enlistment for the outcome of the connection's previous transaction.
constexpr auto enlist_wait_limit = std::chrono::seconds(60);
constexpr auto enlist_poll = std::chrono::seconds(1);

// Every state change is signalled to the enlistments that wait.
std::mutex g_wait_mu;
std::condition_variable g_wait_cv;
uint64_t g_changes = 0;

constexpr const char *own_library() { return cli_wide_build ? "odbcdrvw.dll" : "odbcdrv.dll"; }

// The driver's own library, pinned by each connection's first enlistment.  A connection
// that leaves enlistment on the application's thread (its disconnect or free between
// transactions) unpins it, while the driver manager still holds the library; the completion
// of a deferred disconnect or free keeps its pin, since the manager may have let the library
// go already and the code that completes it runs inside it.
std::mutex g_pin_mu;
std::vector<plat_module *> *g_pins = nullptr;
std::vector<plat_module *> &pins()
{
    if (g_pins == nullptr)
        g_pins = new std::vector<plat_module *>();
    return *g_pins;
}

void pin()
{
    plat_module *m = plat_load_library(own_library());
    if (m == nullptr)
        return;
    std::lock_guard<std::mutex> hold(g_pin_mu);
    pins().push_back(m);
}

void unpin()
{
    plat_module *m = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_pin_mu);
        if (pins().empty())
            return;
        m = pins().back();
        pins().pop_back();
    }
    plat_free_library(m);
}


bool take_dtc(plat_mutex *m)
{
    if (m == nullptr)
        return false;
    const int rc = plat_mutex_wait(m);
    return rc == PLAT_WAIT_OBJECT_0 || rc == PLAT_WAIT_ABANDONED;
}

void changed()
{
    {
        std::lock_guard<std::mutex> hold(g_wait_mu);
        ++g_changes;
    }
    g_wait_cv.notify_all();
}

void post_dtc(cli_dbc *dbc, int32_t secondary)
{
    int32_t warn = 0;
    if (secondary != 0)
        cli_post_error_sec(&dbc->h, CLI_E_GENERAL, secondary, &warn);
    else
        cli_post_error(&dbc->h, CLI_E_GENERAL, &warn);
}

bool busy(int32_t state)
{
    switch (state) {
    case CLI_DTC_ENLISTED: case CLI_DTC_PREPARED: case CLI_DTC_PREPARED_DISC: case CLI_DTC_PREPARED_FREE:
    case CLI_DTC_PREPARED_ENVFREE: case CLI_DTC_ENLISTED_DISC: case CLI_DTC_ENLISTED_FREE: case CLI_DTC_ENLISTED_ENVFREE:
        return true;
    default:
        return false;
    }
}

// The connection's key in the XA list, or 0 when it has no entry.
int32_t key_of(const cli_dbc *dbc)
{
    cli_xa_conn *e = nullptr;
    return cli_xa_list_find_conn(dbc, &e) == 0 ? e->key : 0;
}

// The output connection string without its password: its pairs end at each ";" (a value
// holds none; braces are ordinary characters).
std::string without_password(const char *text)
{
    std::string out;
    const std::string s = text;
    size_t i = 0;
    while (i < s.size()) {
        size_t end = s.find(';', i);
        if (end == std::string::npos)
            end = s.size();
        std::string pair = s.substr(i, end - i);
        std::string word = pair.substr(0, pair.find('='));
        while (!word.empty() && word.front() == ' ')
            word.erase(0, 1);
        while (!word.empty() && word.back() == ' ')
            word.pop_back();
        for (char &c : word)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (!pair.empty() && word != "PWD")
            out += pair + ";";
        std::memset(pair.data(), 0, pair.size());
        i = end + 1;
    }
    return out;
}

// The open string the coordinator keeps for recovery: the data-source name, else the
// output connection string without its password; empty when there is neither.
std::string open_string(const cli_dbc *dbc)
{
#if defined(CLI_WIDE)
    std::string dsn;
    cli_utf16_to_utf8(dbc->settings.dsn, cli_wlen(dbc->settings.dsn), dsn, true);
#else
    const std::string dsn = reinterpret_cast<const char *>(dbc->settings.dsn);
#endif
    if (!dsn.empty())
        return dsn;
    return dbc->out_connstr != nullptr ? without_password(dbc->out_connstr) : std::string();
}

// Every entry of the connection out of the XA list, its manager released, the flags and the
// state back to their start (cli_xa_lock and the connection's lock held).
void forget_locked(cli_dbc *dbc)
{
    for (cli_xa_conn *e = nullptr; cli_xa_list_find_conn(dbc, &e) == 0;)
        cli_xa_forget_conn(e);
    cli_dtc_rm_release(dbc->rm_object);
    dbc->rm_object = nullptr;
    dbc->coordinator_open = 0;
    dbc->enlisted = 0;
    dbc->branch_active = 0;
    dbc->enlist_state = CLI_DTC_NEW;
    cli_xid_clear(&dbc->xid);
}

// The server session ended without the exit message (a deferred disconnect).
void close_no_exit(cli_dbc *dbc)
{
    int32_t warn = 0;
    if (dbc->h.state >= CLI_DBC_CONNECTED)
        (void)cli_session_close(dbc, 1, 0, &warn);
}

// cli_dtc_drop_session: the session ended with the exit message.
void drop_session(cli_dbc *dbc)
{
    int32_t warn = 0;
    if (dbc->h.state >= CLI_DBC_CONNECTED)
        (void)cli_session_close(dbc, 0, 0, &warn);
    dbc->coordinator_open = 0;
    dbc->branch_active = 0;
    dbc->enlisted = 0;
}

// The deferred free of a connection: session, enlistment and handle; its lock goes with it.
void free_connection(cli_dbc *dbc, bool *freed)
{
    close_no_exit(dbc);
    forget_locked(dbc);
    int32_t warn = 0;
    bool released = false;
    (void)cli_dbc_free(dbc, &warn, &released);
    *freed = released;
}

// The deferred free of the environment (its connection freed before).
void free_env(cli_handle *env)
{
    if (env != nullptr)
        SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// cli_dtc_open: the connection registered in the XA list, the XA open sent, the resource
// manager of its open string attached.
int32_t open_event(cli_dbc *dbc)
{
    const std::string open = open_string(dbc);
    if (open.empty()) {
        post_dtc(dbc, CLI_XA_E_NO_SOURCE);
        return XAER_RMERR;
    }
    auto *entry = static_cast<cli_xa_conn *>(std::calloc(1, sizeof(cli_xa_conn)));
    if (entry == nullptr)
        return XAER_RMERR;
    entry->key = cli_xa_next_key();
    entry->connection = dbc;
    cli_xa_list_add(entry);
    int32_t status = 0;
    if (cli_xa_send_open(entry, 0, &status) != XA_OK)
        return XAER_RMERR;
    if (!take_dtc(cli_dtc_lock))
        return XAER_RMERR;
    void *rm = nullptr;
    const int32_t hr = cli_dtc_rm_get(open.c_str(), own_library(), &rm);
    plat_mutex_release(cli_dtc_lock);
    if (hr != 0) {
        post_dtc(dbc, CLI_XA_E_RM);
        return XAER_RMERR;
    }
    dbc->rm_object = rm;
    dbc->coordinator_open = 1;
    return XA_OK;
}

// cli_dtc_begin: the branch of the transaction started on the connection and the connection
// enlisted with a new resource object.
int32_t begin(cli_dbc *dbc, void *transaction)
{
    if (!take_dtc(cli_dtc_lock))
        return XAER_RMERR;
    int32_t rc = XAER_RMERR;
    const int32_t key = key_of(dbc);
    void *res = nullptr;
    cli_xid x{};
    if (key == 0) {
        post_dtc(dbc, CLI_XA_E_ENLIST_UNKNOWN);
    } else if ((res = cli_dtc_resource_new(dbc)) == nullptr) {
        post_dtc(dbc, CLI_XA_E_RESOURCE);
    } else if (cli_dtc_translate(dbc->rm_object, transaction, &x) != 0) {
        post_dtc(dbc, CLI_XA_E_TRANSLATE);
    } else if (dbc->xid = x; cli_xa_exchange_xid(dbc, SQ_XSTART, &x, key, 0) != XA_OK) {
        post_dtc(dbc, CLI_XA_E_START);
        cli_xid_clear(&dbc->xid);
        rc = -1;
    } else if (cli_dtc_enlist(dbc->rm_object, transaction, res) != 0) {
        post_dtc(dbc, CLI_XA_E_ENLIST);
        // No coordinator will end the branch: it is ended and rolled back here.
        (void)cli_xa_exchange_xid(dbc, SQ_XEND, &x, key, 0);
        (void)cli_xa_exchange_xid(dbc, SQ_XROLLBACK, &x, key, 0);
        cli_xid_clear(&dbc->xid);
    } else {
        dbc->enlisted = 1;
        rc = XA_OK;
    }
    // The coordinator's enlistment holds the resource object from here on.
    cli_dtc_resource_release(res);
    plat_mutex_release(cli_dtc_lock);
    return rc;
}

// cli_dtc_end_and_prepare: SQ_XEND with TMSUCCESS, then SQ_XCOMMIT with TMONEPHASE or
// SQ_XPREPARE.
int32_t end_and_prepare(cli_dbc *dbc, bool single_phase)
{
    const int32_t key = key_of(dbc);
    if (const int32_t rc = cli_xa_exchange_xid(dbc, SQ_XEND, &dbc->xid, key, TMSUCCESS); rc != XA_OK)
        return rc;
    return single_phase ? cli_xa_exchange_xid(dbc, SQ_XCOMMIT, &dbc->xid, key, TMONEPHASE)
                        : cli_xa_exchange_xid(dbc, SQ_XPREPARE, &dbc->xid, key, 0);
}

int32_t commit(cli_dbc *dbc) { return cli_xa_exchange_xid(dbc, SQ_XCOMMIT, &dbc->xid, key_of(dbc), 0); }

// cli_dtc_rollback: the active branch ended first.
int32_t rollback(cli_dbc *dbc)
{
    const int32_t key = key_of(dbc);
    if (dbc->branch_active != 0)
        if (const int32_t rc = cli_xa_exchange_xid(dbc, SQ_XEND, &dbc->xid, key, 0); rc != XA_OK)
            return rc;
    return cli_xa_exchange_xid(dbc, SQ_XROLLBACK, &dbc->xid, key, 0);
}

int32_t unenlist(cli_dbc *dbc)
{
    if (key_of(dbc) == 0) {
        post_dtc(dbc, CLI_XA_E_UNENLIST);
        return XAER_RMERR;
    }
    dbc->enlisted = 0;
    dbc->coordinator_open = 0;
    dbc->branch_active = 0;
    dbc->enlist_state = CLI_DTC_OPEN;
    return XA_OK;
}

// After the outcome of a transaction in state `from` (result rc): state 1 or 6, then the
// work that SQLDisconnect and the frees left to it.  A connection or environment whose free
// was deferred is freed whatever the outcome: the application has let go of it.
int32_t complete(cli_dbc *dbc, int32_t from, int32_t rc, bool *freed)
{
    dbc->enlist_state = rc == XA_OK ? CLI_DTC_OPEN : CLI_DTC_FAILED;
    if (rc == XA_OK) {
        dbc->enlisted = 0;
        cli_xid_clear(&dbc->xid);
    }
    switch (from) {
    case CLI_DTC_PREPARED_DISC:
    case CLI_DTC_ENLISTED_DISC:
        if (rc == XA_OK) {
            // The session is gone: a later connect starts its enlistment afresh.
            close_no_exit(dbc);
            forget_locked(dbc);
        }
        break;
    case CLI_DTC_PREPARED_FREE:
    case CLI_DTC_ENLISTED_FREE:
        free_connection(dbc, freed);
        break;
    case CLI_DTC_PREPARED_ENVFREE:
    case CLI_DTC_ENLISTED_ENVFREE: {
        cli_handle *env = dbc->h.parent;
        free_connection(dbc, freed);
        free_env(env);
        break;
    }
    default:
        break;
    }
    return rc;
}

// The coordinator went down: the session dropped, state 6, deferred frees completed.
int32_t went_down(cli_dbc *dbc, int32_t from, bool *freed)
{
    drop_session(dbc);
    (void)complete(dbc, from, XAER_RMERR, freed);
    return XA_OK;
}

int32_t transition(cli_dbc *dbc, int32_t ev, void *argument, bool *freed)
{
    const int32_t from = dbc->enlist_state;
    const bool single = argument != nullptr;
    switch (from) {
    case CLI_DTC_NEW:
        if (ev == CLI_EV_OPEN) {
            const int32_t rc = open_event(dbc);
            dbc->enlist_state = rc == XA_OK ? CLI_DTC_OPEN : CLI_DTC_FAILED;
            return rc == XA_OK ? XA_OK : XAER_RMERR;
        }
        if (ev == CLI_EV_TMDOWN) {
            drop_session(dbc);
            dbc->enlist_state = CLI_DTC_FAILED;
        }
        return XA_OK;
    case CLI_DTC_OPEN:
        if (ev == CLI_EV_ENLIST) {
            const int32_t rc = begin(dbc, argument);
            if (rc == XA_OK)
                dbc->enlist_state = CLI_DTC_ENLISTED;
            return rc;
        }
        return ev == CLI_EV_UNENLIST ? unenlist(dbc) : XA_OK;
    case CLI_DTC_ENLISTED:
    case CLI_DTC_ENLISTED_DISC:
    case CLI_DTC_ENLISTED_FREE:
    case CLI_DTC_ENLISTED_ENVFREE:
        if (ev == CLI_EV_PREPARE && !single) {
            const int32_t rc = end_and_prepare(dbc, false);
            dbc->enlist_state = from == CLI_DTC_ENLISTED        ? CLI_DTC_PREPARED
                                : from == CLI_DTC_ENLISTED_DISC ? CLI_DTC_PREPARED_DISC
                                : from == CLI_DTC_ENLISTED_FREE ? CLI_DTC_PREPARED_FREE
                                                                : CLI_DTC_PREPARED_ENVFREE;
            return rc;
        }
        if (ev == CLI_EV_PREPARE || ev == CLI_EV_ABORT)
            return complete(dbc, from, ev == CLI_EV_PREPARE ? end_and_prepare(dbc, true) : rollback(dbc), freed);
        return ev == CLI_EV_TMDOWN ? went_down(dbc, from, freed) : XA_OK;
    case CLI_DTC_PREPARED:
    case CLI_DTC_PREPARED_DISC:
    case CLI_DTC_PREPARED_FREE:
    case CLI_DTC_PREPARED_ENVFREE:
        if (ev == CLI_EV_ABORT || ev == CLI_EV_COMMIT)
            return complete(dbc, from, ev == CLI_EV_ABORT ? rollback(dbc) : commit(dbc), freed);
        return ev == CLI_EV_TMDOWN ? went_down(dbc, from, freed) : XA_OK;
    case CLI_DTC_FAILED:
        if (ev == CLI_EV_UNENLIST || ev == CLI_EV_PREPARE || ev == CLI_EV_ABORT) {
            close_no_exit(dbc);
            dbc->enlist_state = CLI_DTC_CLOSED;
        }
        return XA_OK;
    default:
        return XA_OK;
    }
}

} // namespace

int32_t cli_dtc_event_sec(cli_dbc *dbc, int32_t event, void *argument, int32_t secondary, bool *freed)
{
    *freed = false;
    if (cli_xa_list_lock() != 0)
        return XAER_RMERR;
    if (!take_dtc(dbc->h.lock)) {
        cli_xa_list_unlock();
        return XAER_RMERR;
    }
    const int32_t rc = transition(dbc, event, argument, freed);
    if (rc != XA_OK && secondary != 0 && !*freed)
        post_dtc(dbc, secondary);
    if (!*freed)
        plat_mutex_release(dbc->h.lock);
    cli_xa_list_unlock();
    changed();
    return rc;
}

int32_t cli_dtc_event(cli_dbc *dbc, int32_t event, void *argument, bool *freed)
{
    return cli_dtc_event_sec(dbc, event, argument, 0, freed);
}

SQLRETURN cli_dtc_enlist_attr(cli_dbc *dbc, int32_t *, SQLPOINTER value, SQLINTEGER)
{
    plat_mutex_release(dbc->h.lock);
    int32_t rc = XA_OK;
    bool freed = false;
    if (value != nullptr) {
        // The connection's previous transaction ends first.
        const auto deadline = std::chrono::steady_clock::now() + enlist_wait_limit;
        int32_t state = CLI_DTC_NEW;
        for (;;) {
            uint64_t seen;
            {
                std::lock_guard<std::mutex> hold(g_wait_mu);
                seen = g_changes;
            }
            if (!take_dtc(dbc->h.lock)) {
                rc = XAER_RMERR;
                break;
            }
            state = dbc->enlist_state;
            plat_mutex_release(dbc->h.lock);
            if (!busy(state))
                break;
            std::unique_lock<std::mutex> hold(g_wait_mu);
            if (std::chrono::steady_clock::now() >= deadline) {
                rc = XAER_RMERR;
                break;
            }
            g_wait_cv.wait_until(hold, std::min(deadline, std::chrono::steady_clock::now() + enlist_poll),
                                 [&] { return g_changes != seen; });
        }
        if (rc == XA_OK && (state == 5 || state == CLI_DTC_CLOSED || state == 10 || state > CLI_DTC_ENLISTED_ENVFREE))
            rc = XAER_RMERR;
        if (rc == XA_OK && state == CLI_DTC_NEW) {
            pin();
            rc = cli_dtc_event(dbc, CLI_EV_OPEN, nullptr, &freed);
        }
    }
    if (rc == XA_OK) {
        cli_xa_conn *entry = nullptr;
        if (cli_xa_list_find_conn(dbc, &entry) != 0)
            rc = XAER_RMERR;
        else
            rc = cli_dtc_event(dbc, value != nullptr ? CLI_EV_ENLIST : CLI_EV_UNENLIST, value, &freed);
    }
    if (!take_dtc(dbc->h.lock))
        return CLI_ERROR;
    if (rc == XA_OK)
        return CLI_OK;
    if (cli_diag_newest(&dbc->h) == nullptr)
        post_dtc(dbc, 0);
    return CLI_ERROR;
}

void cli_dtc_forget(cli_dbc *dbc)
{
    if (dbc->enlist_state == CLI_DTC_NEW && dbc->rm_object == nullptr)
        return;
    plat_mutex_release(dbc->h.lock);
    const bool listed = cli_xa_list_lock() == 0;
    (void)take_dtc(dbc->h.lock);
    forget_locked(dbc);
    if (listed)
        cli_xa_list_unlock();
    changed();
    unpin();
}

void cli_dtc_unpin_all()
{
    std::lock_guard<std::mutex> hold(g_pin_mu);
    if (g_pins == nullptr)
        return;
    for (plat_module *m : *g_pins)
        plat_free_library(m);
    delete g_pins;
    g_pins = nullptr;
}

bool cli_dtc_defer_env_free(cli_dbc *dbc)
{
    if (dbc->enlisted == 0)
        return false;
    if (dbc->enlist_state == CLI_DTC_PREPARED_FREE)
        dbc->enlist_state = CLI_DTC_PREPARED_ENVFREE;
    else if (dbc->enlist_state == CLI_DTC_ENLISTED_FREE)
        dbc->enlist_state = CLI_DTC_ENLISTED_ENVFREE;
    else
        return false;
    return true;
}
