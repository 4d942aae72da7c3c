// The open of a client association: the candidates of the address tried in list order, each
// within its share of the time limit, with retries for the failures that may pass, and the
// records of the attempt that counted kept by the association.
#include "net/sqli_svc.h"

#include <chrono>
#include <cstring>
#include <ctime>

#include "net/asfc_layer.h"
#include "net/csm.h"
#include "net/csm_chain.h"
#include "net/sl_session.h"
#include "oslib/crt_vector.h"
#include "oslib/os_mutex_guard.h"
#include "oslib/vlmos.h"

namespace {

int32_t system_clock(int32_t *seconds)
{
    std::time_t t = std::time(nullptr);
    if (t == static_cast<std::time_t>(-1))
        return -1;
    *seconds = static_cast<int32_t>(t);
    return 0;
}

const sqli_open_ops builtin_ops = {system_clock, vlmOS_sleep, asfc_connect, asfc_connect_finish,
                                   asfc_close, srv_resolve};
const sqli_open_ops *ops_in_use = &builtin_ops;

int32_t ceil_div(int32_t a, int32_t b) { return a <= 0 ? 0 : (a + b - 1) / b; }

bool same(const char *a, const char *b) { return a != nullptr && std::strcmp(a, b) == 0; }

void set_errstr(asf_callctl *ctl, const char *text)
{
    if (text == nullptr)
        return;
    std::strncpy(ctl->errstr, text, ASF_ERRSTR_SIZE - 1);
    ctl->errstr[ASF_ERRSTR_SIZE - 1] = '\0';
}

// The clock for the loop: the present, or -1 with the clock's error pending when it fails
// or runs back before the start.
int32_t read_clock(const asf_open_work &w, int32_t *now)
{
    if (ops_in_use->clock(now) != 0 || *now < w.start)
        return -1;
    return 0;
}

// Ends the attempt on the association (an abort of its connection), under a copy of the
// call block so that the attempt's outcome stays.  0, or -1 with the close's code in ctl.
int32_t end_attempt(asf_callctl *ctl)
{
    asf_callctl cc = *ctl;
    asfc_close_params none{};
    if (ops_in_use->close(&cc, 10, &none) != 0) {
        ctl->asfcode = cc.asfcode;
        ctl->oserr = cc.oserr;
        return -1;
    }
    return 0;
}

void drop_records(asf_open_params *open)
{
    asf_conninfo_free(open->peer_conninfo);
    open->peer_conninfo = nullptr;
    asf_connitem_free(open->reply_connitem);
    open->reply_connitem = nullptr;
}

// The association to share for a candidate that would multiplex: the search under the
// process lock, by the process's multiplexing thread only.  0 with *share (none while no
// association reports an active multiplexer), or -1 with -25557.
int32_t find_shareable(asf_callctl *ctl, const srv_candidate &cand, asf_assoc **share)
{
    *share = nullptr;
    asf_global *g = asf_global_get();
    if (g == nullptr)
        return asf_fail(ctl, ASF_E_NOTINIT);
    os_mutex_guard hold(g->lock);
    if (!hold.held())
        return asf_fail(ctl, ASF_E_NOTINIT);
    const bool owner = mux_owner_claim();
    if (owner) {
        for (asf_assoc *a = g->clients.head; a != nullptr && *share == nullptr; a = a->st.next) {
            const srv_candidate *c = a->st.candidate;
            if (c == nullptr || !same(c->address, cand.address != nullptr ? cand.address : ""))
                continue;
            // The session layer's status: a connection that took multiplexing, established
            // and with a slot left.
            asf_callctl q{};
            q.ascid = a;
            sl_inquiry inq{9, nullptr, nullptr, nullptr};
            const sl_session *ss = sl_session_of(a);
            if (ss != nullptr && ss->state == SL_ST_ESTABLISHED && sl_inquire(&q, &inq) == 0 &&
                inq.flags != nullptr && (*inq.flags & SL_SHARED) != 0 && inq.count != nullptr &&
                *inq.count < SL_SLOTS)
                *share = a;
        }
    }
    if (hold.unlock() != 0 || !owner)
        return asf_fail(ctl, ASF_E_NOTINIT);
    return 0;
}

// The connect target of a candidate for one attempt: a login of the current user presented
// as an ordinary one, and no password for a candidate whose module supplies the login.
asfc_target target_of(const srv_candidate &c)
{
    asfc_target t{};
    std::memcpy(t.family, c.family, ASFC_NAME_SIZE);
    t.family[ASFC_NAME_SIZE - 1] = '\0';
    std::memcpy(t.transport, c.transport, ASFC_NAME_SIZE);
    t.transport[ASFC_NAME_SIZE - 1] = '\0';
    t.server = c.server;
    t.database = c.database;
    t.address = c.address;
    t.login_kind = c.login_kind == ASF_LOGIN_OSUSER ? ASF_LOGIN_USER : c.login_kind;
    t.user = c.user;
    t.password = c.options.module != nullptr ? nullptr : c.password;
    t.options = c.options;
    return t;
}

// The rest of a two-step open: the modules' client handshake through the association's
// module session, then the final reply read through it.  0; 1 when the handshake failed
// (the open ends with its error); -1 when the final reply failed or refused.
int32_t two_step_finish(asf_callctl *ctl, const srv_candidate &cand, const asfc_target &target,
                        asf_open_params *open, const asf_clientinfo *info, asf_clientinfo *peer_info)
{
    const asf_conninfo *peer = open->peer_conninfo;
    asf_credential local{};
    local.kind = target.login_kind;
    local.user = const_cast<char *>(target.user);
    local.password = const_cast<char *>(cand.password);
    if (asfcsm_begin_client(ctl, &local, info, open->conninfo, peer != nullptr ? &peer->cred : nullptr,
                            peer_info, peer, cand.server, cand.address, &cand, cand.options.module,
                            0, nullptr) != 0) {
        // The handshake's failure is the open's: no other candidate is tried.
        asf_callctl kept = *ctl;
        end_attempt(ctl);
        *ctl = kept;
        return 1;
    }
    asf_connitem *status = nullptr;
    evlist *env = nullptr;
    int32_t r = ops_in_use->finish(ctl, &status, &env, peer_info, open);
    asfc_evlist_free(env);
    if (status != nullptr) {
        asf_connitem_free(open->reply_connitem);
        open->reply_connitem = status;
    }
    return r;
}

bool family_needs_status(const char *family)
{
    return std::strncmp(family, "vx", ASF_NAME_SIZE) == 0 ||
           std::strncmp(family, "vk", ASF_NAME_SIZE) == 0 ||
           std::strncmp(family, "vz", ASF_NAME_SIZE) == 0;
}

// The attempt loop over the list; 0 when a candidate opened.  *last: the index of the last
// candidate tried (-1 when none was).
int32_t attempt_loop(asf_callctl *ctl, asf_assoc_state *st, asf_open_params *open,
                     const asf_clientinfo *info, int32_t *last)
{
    asf_open_work &w = st->work;
    const srv_candidate_list *list = w.list;
    const int32_t count = list->count;
    int32_t pending = 0;
    int32_t now = 0;
    if (read_clock(w, &now) != 0)
        return asf_fail(ctl, SQLI_E_CLOCK);
    open_time_slice(w.total, w.start, now, w.retries, count, &w.slice, &w.sleep);
    w.slice_start = now;
    // The loop's clock counts whole seconds; the milliseconds spent keep a limit that is
    // used up from being spent again by a retry the seconds have not noticed.
    const int32_t limit = ctl->timeout;
    const auto real_start = std::chrono::steady_clock::now();
    auto real_left = [&]() -> int64_t {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - real_start)
                               .count();
        return int64_t{limit} - spent;
    };
    const bool srvexec = same(open->conninfo->service, "srvexec");

    for (w.index = 0; w.index < count; ++w.index) {
        const srv_candidate &cand = list->slots[w.index];
        *last = w.index;
        if (cand.status != 0) {
            pending = cand.status;
            continue;
        }
        pending = 0;
        for (;;) {
            asfc_target target = target_of(cand);
            if (!srvexec || std::strncmp(cand.transport, "ipcshm", ASF_NAME_SIZE) == 0)
                target.options.mux = 0;
            asf_assoc *share = nullptr;
            if (target.options.mux != 0 && find_shareable(ctl, cand, &share) != 0)
                return -1;
            ctl->asfcode = 0;
            ctl->oserr = 0;
            ctl->errstr[0] = '\0';
            // Each attempt waits at most for what is left of the open's time limit.
            int64_t left_ms = (int64_t{w.total} + w.start - now) * 1000;
            if (const int64_t real = real_left(); real < left_ms)
                left_ms = real;
            if (limit >= 0 && left_ms < limit)
                ctl->timeout = left_ms > 0 ? static_cast<int32_t>(left_ms) : 1;
            asf_clientinfo peer_info{};
            asf_clientinfo_defaults(&peer_info);
            int32_t r = ops_in_use->connect(ctl, &target, open, info, &peer_info, share);
            if (r == 0 && srv_entry_has_csm(&cand) != 0) {
                // The first open that needs a module reads the configuration for the
                // process; a broken one fails the open with its number.
                if (csm_config_loaded() == 0 && csm_config_ensure(ctl) != 0) {
                    asf_clientinfo_free(&peer_info);
                    ctl->timeout = limit;
                    return -1;
                }
                // A reply that settled the open at once leaves no room for the modules.
                if (open->reply_connitem != nullptr) {
                    asf_clientinfo_free(&peer_info);
                    ctl->timeout = limit;
                    return asf_fail(ctl, SQLI_E_NOSTATUS);
                }
                r = two_step_finish(ctl, cand, target, open, info, &peer_info);
                asf_clientinfo_free(&peer_info);
                ctl->timeout = limit;
                if (r == 0) {
                    ctl->asfcode = 0;
                    return 0;
                }
                if (r > 0)
                    return -1;
            } else {
                asf_clientinfo_free(&peer_info);
                ctl->timeout = limit;
            }
            if (r == 0) {
                if (family_needs_status(open->server_family) && open->reply_connitem == nullptr)
                    return asf_fail(ctl, SQLI_E_NOSTATUS);
                ctl->asfcode = 0;
                return 0;
            }
            if (read_clock(w, &now) != 0)
                return asf_fail(ctl, SQLI_E_CLOCK);
            const int32_t elapsed = now - w.slice_start;
            int32_t decision = open_retry_class(ctl->asfcode, ctl->oserr, elapsed, w.slice);
            // No retry starts after its slice's end: the sleep takes at most what is left of
            // the slice, and a slice with nothing left moves on to the next candidate.
            const int32_t left = w.slice - elapsed;
            if (decision == OPEN_RETRY && (left <= 0 || (limit >= 0 && real_left() <= 0)))
                decision = OPEN_NEXT;
            if (decision == OPEN_RETRY) {
                const int32_t nap = w.sleep < left ? w.sleep : left;
                ops_in_use->sleep(nap);
                now += nap;   // the next attempt's share of the limit starts after the sleep
                if (end_attempt(ctl) != 0)
                    return -1;
                drop_records(open);
                continue;
            }
            if (decision != OPEN_NEXT)
                return -1;
            // A refusal of the last candidate stays for the caller to read and abort.
            const bool keep = ctl->asfcode == ASF_REFUSED && w.index == count - 1;
            if (!keep) {
                if (end_attempt(ctl) != 0)
                    return -1;
                drop_records(open);
            }
            if (read_clock(w, &now) != 0)
                return asf_fail(ctl, SQLI_E_CLOCK);
            open_time_slice(w.total, w.start, now, w.retries, count - w.index - 1, &w.slice,
                            &w.sleep);
            w.slice_start = now;
            break;
        }
    }
    if (pending != 0)
        return asf_fail(ctl, pending);
    return -1;
}

} // namespace

void sqli_open_ops_set(const sqli_open_ops *ops) { ops_in_use = ops != nullptr ? ops : &builtin_ops; }
const sqli_open_ops *sqli_open_ops_get() { return ops_in_use; }

void open_time_slice(int32_t total, int32_t start, int32_t now, int32_t retries,
                     int32_t candidates, int32_t *slice, int32_t *sleep)
{
    *slice = 0;
    *sleep = 0;
    if (retries <= 0 || candidates <= 0 || total <= 0)
        return;
    int64_t remaining = int64_t{total} + start - now;
    if (remaining < 0)
        remaining = 0;
    *slice = ceil_div(static_cast<int32_t>(remaining), candidates);
    *sleep = ceil_div(*slice, retries);
}

int32_t open_retry_class(int32_t asfcode, int32_t oserr, int32_t elapsed, int32_t slice)
{
    switch (asfcode) {
    case 0:
        return OPEN_NONE;
    case ASF_REFUSED:
        return oserr == SQLI_E_NOCANDIDATE ? OPEN_NEXT : OPEN_STOP;
    case -27000:
    case -25599:
    case SQLI_E_NOROUTE:
        return OPEN_NEXT;
    case -27001:
    case -25582:
    case -25580:
    case ASFC_E_UNREACHABLE:
        return elapsed <= slice ? OPEN_RETRY : OPEN_NEXT;
    default:
        return OPEN_STOP;
    }
}

srv_candidate *srv_candidate_copy(const srv_candidate *c)
{
    auto *out = static_cast<srv_candidate *>(crtv_zalloc(sizeof(srv_candidate)));
    if (out == nullptr)
        return nullptr;
    *out = *c;
    out->server = out->database = out->address = out->user = out->password = nullptr;
    out->options.module = nullptr;
    bool ok = true;
    auto dup = [&ok](char *&to, const char *from) {
        if (from != nullptr && (to = crtv_dup(from)) == nullptr)
            ok = false;
    };
    dup(out->server, c->server);
    dup(out->database, c->database);
    dup(out->address, c->address);
    dup(out->user, c->user);
    dup(out->password, c->password);
    dup(out->options.module, c->options.module);
    if (!ok) {
        srv_candidate_free(out);
        return nullptr;
    }
    return out;
}

void srv_candidate_free(srv_candidate *c)
{
    if (c == nullptr)
        return;
    if (c->password != nullptr)
        asfc_wipe(c->password, std::strlen(c->password));
    crtv_free_if(c->server);
    crtv_free_if(c->database);
    crtv_free_if(c->address);
    crtv_free_if(c->user);
    crtv_free_if(c->password);
    crtv_free_if(c->options.module);
    crtv_free(c);
}

int32_t sqli_svc_open(asf_callctl *ctl, asf_assoc_state *st, asf_open_params *open)
{
    ctl->asfcode = 0;
    ctl->oserr = 0;
    if (open == nullptr || open->conninfo == nullptr || open->connitem == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    if (st == nullptr || !asf_assoc_valid(ctl->ascid) || &ctl->ascid->st != st)
        return asf_fail(ctl, ASF_E_NOASSOC);
    sqli_assoc_reset(st);
    open->peer_conninfo = nullptr;
    open->reply_connitem = nullptr;
    std::memset(open->server_family, 0, sizeof open->server_family);

    const asf_conninfo *ci = open->conninfo;
    const char *service = ci->service;
    const asf_credential &cred = ci->cred;
    if (cred.kind == ASF_LOGIN_USER && cred.user != nullptr && cred.user[0] != '\0' &&
        (cred.password == nullptr || cred.password[0] == '\0') && !same(service, "srvvelm") &&
        !same(service, "vkutil"))
        return asf_fail(ctl, SQLI_E_NOPASSWORD);

    if (ctl->timeout < 0) {
        ctl->timeout = SQLI_OPEN_DEFAULT_MS;
    }
    asf_open_work &w = st->work;
    w.total = ceil_div(ctl->timeout, 1000);
    w.retries = open->attempts;

    srv_candidate_list *list = nullptr;
    const int32_t no_dbpath = open->connitem->kind == ASFC_ITEM_OPTIONS ? 1 : 0;
    if (ops_in_use->resolve(ctl, no_dbpath, &cred, &open->address, &list) != 0)
        return -1;
    if (list == nullptr)
        return asf_fail(ctl, ASF_E_NOTINIT);
    w.list = list;
    int32_t rc = -1;
    int32_t last = -1;
    asf_clientinfo info{};
    do {
        if (list->count <= 0) {
            asf_fail(ctl, SQLI_E_NOCANDIDATE);
            break;
        }
        if (ops_in_use->clock(&w.start) != 0) {
            asf_fail(ctl, SQLI_E_CLOCK);
            break;
        }
        if (!same(service, "srvvelm")) {
            info.words[1] = static_cast<int32_t>(crtv_getpid());
            // The identity is the process's, shared by every thread: written only when the
            // process has changed since it was recorded.
            if (asf_identity *id = sqli_process_identity(); id != nullptr && id->pid != info.words[1])
                id->pid = info.words[1];
        }
        if (ctl->flags != ASF_CALL_SYNC) {
            asf_fail(ctl, ASF_E_BADARG);
            break;
        }
        rc = attempt_loop(ctl, st, open, &info, &last);
    } while (false);

    // The records of the attempt that counted become the association's.
    st->peer_conninfo = open->peer_conninfo;
    if (open->reply_connitem != nullptr && open->reply_connitem->kind == ASFC_ITEM_STATUS) {
        st->connitem = open->reply_connitem;
    } else {
        asf_connitem_free(open->reply_connitem);
        open->reply_connitem = nullptr;
    }
    if (rc == 0) {
        st->candidate = srv_candidate_copy(&list->slots[last]);
        if (st->candidate == nullptr) {
            asf_nomem(ctl);
            rc = -1;
        }
    } else if (last >= 0) {
        const int32_t code = ctl->asfcode;
        if (code == SQLI_E_NOROUTE || code == ASFC_E_UNREACHABLE || code == SQLI_E_PLACEHOLDER ||
            code == SQLI_E_NOTFOUND2)
            set_errstr(ctl, list->slots[last].server);
    }
    // After a failure other than a refusal the association ends: its records are freed
    // with it, and the caller keeps no reference to them.
    if (rc != 0 && ctl->asfcode != ASF_REFUSED) {
        open->peer_conninfo = nullptr;
        open->reply_connitem = nullptr;
    }
    w.list = nullptr;
    asf_srvlist_free(list);
    return rc;
}
