// The hand-over of associations to a started program and their take-over there.  The read
// end of each pipe and the handed-over transport handles are the only descriptors of the
// kit left open for a started program; the taking program checks what each variable names,
// removes the variables once read (the records hold the login) and closes what it took in
// the programs it starts in turn.
#include "net/asf_handover.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "net/asf_driver.h"
#include "net/asf_pack.h"
#include "net/asfc_state.h"
#include "net/sl_session.h"
#include "net/sqli_svc.h"
#include "oslib/crt_vector.h"
#include "oslib/vlmos.h"
#include "platform/inherit.h"

namespace {

asf_list *list_of(asf_global *g, int32_t kind)
{
    if (g == nullptr)
        return nullptr;
    switch (kind) {
    case ASF_KIND_CLIENT: return &g->clients;
    case ASF_KIND_SERVER: return &g->servers;
    case ASF_KIND_LISTENER: return &g->listeners;
    default: return nullptr;
    }
}

void put(char *at, int32_t v) { std::memcpy(at, &v, 4); }
int32_t get(const char *at)
{
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

int close_retry(int fd)
{
    int rc;
    while ((rc = crtv_close(fd)) != 0 && *crtv_errno() == EINTR) {
    }
    return rc;
}

// Reads up to n bytes until the end of the pipe; the count, or -1.
int32_t read_all(int fd, char *buf, int32_t n)
{
    int32_t have = 0;
    while (have < n) {
        int k = crtv_read(fd, buf + have, static_cast<unsigned int>(n - have));
        if (k < 0 && *crtv_errno() == EINTR)
            continue;
        if (k < 0)
            return -1;
        if (k == 0)
            break;
        have += k;
    }
    return have;
}

// Opens or closes the transport handles of an association for started programs.
void mark_handles(asf_assoc *a, int inherit)
{
    auto *d = static_cast<asf_drvctx *>(a->drvctx);
    if (d == nullptr || d->ops.drv_get_handles == nullptr)
        return;
    int32_t pair[2] = {-1, -1};
    asf_handles_request r{0, pair};
    asf_callctl c{};
    c.ascid = a;
    if (d->ops.drv_get_handles(d, &r, &c) != 0)
        return;
    if (pair[0] >= 0)
        plat_fd_set_inherit(pair[0], inherit);
    if (pair[1] >= 0 && pair[1] != pair[0])
        plat_fd_set_inherit(pair[1], inherit);
}

// The descriptor a variable names.  0 when it is unset or empty (nothing to take), 1 with
// *fd, -1 when it names no pipe.  The variable is removed once read.
int take_variable(const char *name, int *fd)
{
    const char *v = crtv_getenv(name);
    if (v == nullptr || v[0] == '\0')
        return 0;
    char text[16] = {};
    const size_t len = std::strlen(v);
    bool ok = len > 0 && len < 10;
    if (ok)
        std::memcpy(text, v, len);
    char unset[16];
    std::snprintf(unset, sizeof unset, "%s=", name);
    crtv_putenv(unset);
    int32_t n = 0;
    for (size_t i = 0; ok && i < len; ++i) {
        if (text[i] < '0' || text[i] > '9')
            ok = false;
        else
            n = n * 10 + (text[i] - '0');
    }
    if (!ok || plat_fd_is_pipe(n) == 0)
        return -1;
    *fd = n;
    return 1;
}

// The pack area: 4-aligned, as the runtime's allocator returns it.
char *new_area() { return static_cast<char *>(vlmOS_alloc(nullptr, ASF_HANDOVER_SIZE)); }

void fill_header(char *h, asf_assoc *a)
{
    std::memset(h, 0, ASF_HANDOVER_HEADER);
    put(h, ASF_HANDOVER_HEADER);
    put(h + 4, a->st.state.load());
    h[24] = static_cast<char>(a->status[0]);
    h[25] = static_cast<char>(a->status[1]);
}

// Packs the association (header and the protocol layer's save) into pk.  0 or -1.
int32_t pack_assoc(asf_callctl *ctl, asf_assoc *a, asf_pack *pk)
{
    char *h = asf_pack_reserve(pk, ASF_HANDOVER_HEADER, nullptr);
    if (h == nullptr)
        return asf_nomem(ctl);
    fill_header(h, a);
    ctl->ascid = a;
    return sqli_assoc_save(ctl, &a->st, pk) == 0 ? 0 : -1;
}

// The marks a save leaves below the protocol layer (the connect state, the session and the
// transport "handed over"), taken before a hand-over and put back when it fails, so that
// the association goes on working here and its close closes its socket.
struct save_marks {
    asfc_state *conn;
    int32_t conn_state;
    sl_session *session;
    int32_t session_state;
    asf_transport *transport;
    int32_t transport_state;
};

save_marks marks_of(asf_assoc *a)
{
    save_marks m{asfc_state_of(a), 0, sl_session_of(a), 0, sl_transport_of(a), 0};
    if (m.conn != nullptr)
        m.conn_state = m.conn->state;
    if (m.session != nullptr)
        m.session_state = m.session->state;
    if (m.transport != nullptr)
        m.transport_state = m.transport->state;
    return m;
}

void put_back(const save_marks &m)
{
    if (m.conn != nullptr)
        m.conn->state = m.conn_state;
    if (m.session != nullptr)
        m.session->state = m.session_state;
    if (m.transport != nullptr)
        m.transport->state = m.transport_state;
}

// Ends an association that was never linked: its records, its transport, the object.
void discard(asf_assoc *a)
{
    asf_callctl c{};
    c.flags = ASF_CALL_SYNC;
    c.timeout = -1;
    c.ascid = a;
    sqli_svc_release(&c, &a->st, ASF_ASSOCABORT, nullptr);
    asf_assoc_free(a);
}

} // namespace

const char *asf_handover_name(int32_t kind)
{
    switch (kind) {
    case ASF_KIND_CLIENT: return "ASF_C";
    case ASF_KIND_SERVER: return "ASF_S";
    case ASF_KIND_LISTENER: return "ASF_L";
    default: return nullptr;
    }
}

int32_t asf_handover_pipe(asf_callctl *ctl, const char *name, const char *data, int32_t used,
                          asf_assoc *export_to, char *text)
{
    int fds[2];
    int rc;
    while ((rc = plat_pipe_inheritable(fds, ASF_HANDOVER_PIPE)) != 0 && *crtv_errno() == EINTR) {
    }
    if (rc != 0) {
        ctl->oserr = *crtv_errno();
        return asf_fail(ctl, ASF_E_INHERIT);
    }
    int32_t sent = 0;
    while (sent < used) {
        int k = crtv_write(fds[1], data + sent, static_cast<unsigned int>(used - sent));
        if (k < 0 && *crtv_errno() == EINTR)
            continue;
        if (k <= 0)
            break;
        sent += k;
    }
    const int saved = *crtv_errno();
    if (close_retry(fds[1]) != 0 || sent != used) {
        ctl->oserr = sent != used ? saved : *crtv_errno();
        close_retry(fds[0]);
        return asf_fail(ctl, ASF_E_INHERIT);
    }
    if (export_to != nullptr) {
        if (!asf_assoc_valid(export_to)) {
            close_retry(fds[0]);
            return asf_fail(ctl, ASF_E_NOASSOC);
        }
        export_to->st.inherited_fd = fds[0];
        export_to->st.inherited = 1;
        std::snprintf(text, 12, "%d", fds[0]);
        return 0;
    }
    char assignment[32];
    std::snprintf(assignment, sizeof assignment, "%s=%d", name, fds[0]);
    if (crtv_putenv(assignment) != 0) {
        ctl->oserr = *crtv_errno();
        close_retry(fds[0]);
        return asf_fail(ctl, ASF_E_INHERIT);
    }
    return 0;
}

int32_t asf_handover_global(asf_callctl *ctl)
{
    asf_global *g = asf_global_get();
    if (g == nullptr)
        return asf_fail(ctl, ASF_E_NOTINIT);
    char rec[ASF_HANDOVER_GLOBAL];
    put(rec, ASF_HANDOVER_GLOBAL);
    put(rec + 4, g->config_pair[0]);
    put(rec + 8, g->config_pair[1]);
    put(rec + 12, g->terminating);
    put(rec + 16, g->init.config_kept[0]);
    put(rec + 20, g->init.config_kept[1]);
    put(rec + 24, static_cast<int32_t>(g->init.flags));
    return asf_handover_pipe(ctl, "ASF_G", rec, ASF_HANDOVER_GLOBAL, nullptr, nullptr);
}

int32_t asf_handover_assoc(int32_t kind, asf_callctl *ctl)
{
    asf_list *list = list_of(asf_global_get(), kind);
    if (list == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    asf_assoc *a = list->head;
    if (a == nullptr)
        return 0;
    if (!asf_assoc_enter(a))
        return asf_fail(ctl, ASF_E_NOASSOC);
    if (a->st.next != nullptr) {
        asf_assoc_leave(a);
        return asf_fail(ctl, ASF_E_NOTSINGLE);
    }
    char *area = new_area();
    asf_pack *pk = area != nullptr ? asf_pack_new(0, 0, area, ASF_HANDOVER_SIZE) : nullptr;
    const save_marks marks = marks_of(a);
    int32_t rc = pk == nullptr ? asf_nomem(ctl) : pack_assoc(ctl, a, pk);
    if (rc == 0) {
        // The started program reaches the peer through the very same handles.
        mark_handles(a, 1);
        rc = asf_handover_pipe(ctl, asf_handover_name(kind), area, pk->used, nullptr, nullptr);
        if (rc != 0)
            mark_handles(a, 0);
    }
    if (rc == 0) {
        // The transport was exported, so the abort leaves its handles open.
        asf_abort_fresh(&a->st);
        asf_assoc_end(a);
    } else {
        // Nobody takes it over: it stays this process's own.
        put_back(marks);
    }
    if (pk != nullptr && asf_pack_free(pk) != 0 && rc == 0)
        rc = asf_nomem(ctl);
    if (area != nullptr)
        vlmOS_free(nullptr, area);
    asf_assoc_leave(a);
    ctl->ascid = nullptr;
    return rc;
}

int32_t asf_inherit_global(asf_callctl *ctl)
{
    int fd = -1;
    int taken = take_variable("ASF_G", &fd);
    if (taken == 0)
        return 0;
    if (taken < 0)
        return asf_fail(ctl, ASF_E_INHERIT);
    char rec[ASF_HANDOVER_GLOBAL];
    const int32_t n = read_all(fd, rec, ASF_HANDOVER_GLOBAL);
    const int closed = close_retry(fd);
    asf_global *g = asf_global_get();
    // Only a whole record counts: a part of one would set words nobody wrote.
    if (closed != 0 || n != ASF_HANDOVER_GLOBAL || get(rec) != ASF_HANDOVER_GLOBAL ||
        g == nullptr)
        return asf_fail(ctl, ASF_E_INHERIT);
    g->config_pair[0] = get(rec + 4);
    g->config_pair[1] = get(rec + 8);
    g->terminating = get(rec + 12);
    g->init.config_kept[0] = get(rec + 16);
    g->init.config_kept[1] = get(rec + 20);
    return 0;
}

int32_t asf_inherit_assoc(int32_t kind, asf_callctl *ctl, asf_init_params *params)
{
    if (params == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    uint8_t *status = nullptr;
    asf_assoc **slot = nullptr;
    switch (kind) {
    case ASF_KIND_LISTENER: status = params->listener_status; slot = &params->listener; break;
    case ASF_KIND_SERVER: status = params->server_status; slot = &params->server; break;
    case ASF_KIND_CLIENT: status = params->client_status; slot = &params->client; break;
    default: return asf_fail(ctl, ASF_E_BADARG);
    }
    if (status == nullptr)
        return 0;
    int fd = -1;
    int taken = take_variable(asf_handover_name(kind), &fd);
    if (taken == 0)
        return 0;
    if (taken < 0)
        return asf_fail(ctl, ASF_E_INHERIT);

    asf_callctl nc{};
    asf_assoc *a = asf_assoc_new(&nc, kind, status);
    if (a == nullptr) {
        close_retry(fd);
        ctl->oserr = nc.oserr;
        return asf_fail(ctl, ASF_E_INHERIT);
    }
    a->st.prev = a->st.next = a->st.parent = a->st.children = nullptr;
    a->st.nchildren = 0;
    a->st.kind = kind;
    a->st.status = status;

    char *area = new_area();
    int32_t n = area != nullptr ? read_all(fd, area, ASF_HANDOVER_SIZE) : -1;
    asf_pack *pk = area != nullptr ? asf_pack_new(0, 0, area, ASF_HANDOVER_SIZE) : nullptr;
    const char *h = pk != nullptr ? asf_pack_reserve(pk, ASF_HANDOVER_HEADER, nullptr) : nullptr;
    const int closed = close_retry(fd);
    int32_t rc = 0;
    if (area == nullptr || pk == nullptr || h == nullptr) {
        rc = asf_nomem(ctl);
    } else if (closed != 0 || n < ASF_HANDOVER_HEADER || get(h) != ASF_HANDOVER_HEADER ||
               get(h + 4) < ASF_ST_NEW || get(h + 4) > ASF_ST_FAILED) {
        rc = asf_fail(ctl, ASF_E_INHERIT);
    } else {
        a->st.state.store(get(h + 4));
        status[0] = static_cast<uint8_t>(h[24]);
        status[1] = static_cast<uint8_t>(h[25]);
        pk->capacity = n;
        ctl->ascid = a;
        rc = sqli_assoc_restore(ctl, &a->st, pk) == 0 ? 0 : -1;
    }
    if (pk != nullptr && asf_pack_free(pk) != 0 && rc == 0)
        rc = asf_nomem(ctl);
    if (area != nullptr)
        vlmOS_free(nullptr, area);
    if (rc == 0) {
        // Taken here: programs this one starts get none of it.
        mark_handles(a, 0);
        if (asf_list_insert(a, nullptr) != 0)
            rc = asf_fail(ctl, ASF_E_NOASSOC);
    }
    ctl->ascid = nullptr;
    if (rc != 0) {
        discard(a);
        return rc;
    }
    *slot = a;
    return 0;
}

int32_t asf_assoc_export_one(asf_callctl *ctl, char **text)
{
    if (ctl == nullptr)
        return -1;
    if (text == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    *text = nullptr;
    asf_assoc *a = ctl->ascid;
    if (!asf_assoc_enter(a))
        return asf_fail(ctl, ASF_E_NOASSOC);
    if (a->st.next != nullptr) {
        asf_assoc_leave(a);
        return asf_fail(ctl, ASF_E_NOTSINGLE);
    }
    char *out = static_cast<char *>(vlmOS_alloc(nullptr, 12));
    char *area = out != nullptr ? new_area() : nullptr;
    asf_pack *pk = area != nullptr ? asf_pack_new(0, 0, area, ASF_HANDOVER_SIZE) : nullptr;
    const save_marks marks = marks_of(a);
    int32_t rc = pk == nullptr ? asf_nomem(ctl) : pack_assoc(ctl, a, pk);
    if (rc == 0) {
        mark_handles(a, 1);
        rc = asf_handover_pipe(ctl, nullptr, area, pk->used, a, out);
        if (rc != 0)
            mark_handles(a, 0);
    }
    if (rc != 0)
        put_back(marks);
    if (pk != nullptr && asf_pack_free(pk) != 0 && rc == 0)
        rc = asf_nomem(ctl);
    if (area != nullptr)
        vlmOS_free(nullptr, area);
    ctl->ascid = a;
    asf_assoc_leave(a);
    if (rc != 0) {
        vlmOS_free(nullptr, out);
        return rc;
    }
    *text = out;
    return 0;
}

int32_t asf_handover_all(asf_callctl *ctl)
{
    if (asf_handover_global(ctl) != 0)
        return -1;
    for (int32_t kind : {ASF_KIND_SERVER, ASF_KIND_CLIENT, ASF_KIND_LISTENER})
        if (asf_handover_assoc(kind, ctl) != 0)
            return -1;
    return 0;
}

int32_t asf_inherit_all(asf_callctl *ctl, asf_init_params *params)
{
    if (asf_inherit_global(ctl) != 0)
        return -1;
    for (int32_t kind : {ASF_KIND_SERVER, ASF_KIND_LISTENER, ASF_KIND_CLIENT})
        if (asf_inherit_assoc(kind, ctl, params) != 0)
            return -1;
    return 0;
}
