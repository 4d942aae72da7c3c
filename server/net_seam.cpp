// The network seam over the kit's association services: a listener through ASF_LISTEN on
// the server's own directory entry (verification kind 0: the server checks logins itself),
// ASF_ASSOCACCEPT and ASF_ASSOCRESPOND for each connection, the session bytes through
// ASF_GETBUFFER, ASF_SEND and ASF_RECEIVE, and ASF_ASSOCRELEASE or ASF_ASSOCABORT at the end.
// Every request is kept for the log only in its redacted form.
#include <cstdio>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

#include "cfgreg.h"
#include "net/asf_assoc.h"
#include "net/asfc.h"
#include "net/asfc_state.h"
#include "net/srv_candidate.h"
#include "net/sl_session.h"
#include "platform/user_table.h"
#include "velmsrv.h"

namespace vs {

namespace {

// Eleven characters, as every connect block's product stamp.
constexpr char stamp[] = "velmsrv-0.1";
static_assert(sizeof stamp == 12);

asf_callctl call_block(asf_assoc *a)
{
    asf_callctl c{};
    c.flags = ASF_CALL_SYNC;
    c.timeout = -1;
    c.ascid = a;
    return c;
}

asf_request request_for(int32_t service)
{
    asf_request r;
    std::memset(&r, 0, sizeof r);
    asf_request_init(service, &r);
    return r;
}

// The request the session layer handed to the connection establishment, as the log may
// show it.
thread_local std::string request_seen;
const asfc_lower *layers_below = nullptr;
// Set before the first listener, read by the accepting threads after it.
bool keep_requests = true;

int32_t accept_and_keep(asf_callctl *ctl, asf_assoc *newa, sl_bytes *request, asf_addr_desc **desc)
{
    int32_t rc = layers_below->accept(ctl, newa, request, desc);
    request_seen = rc == 0 && keep_requests ? redacted_request(request->data, request->length) : "";
    return rc;
}

asfc_lower seam_table;
int32_t init_code = -1;

// The option text of the server's entries; one naming a module (csm=) makes the listener
// verify later, through the two-step open.
std::string entry_options;
bool through_module() { return entry_options.find("csm=") != std::string::npos; }
constexpr int32_t verify_later = 0x1000000;

int32_t start_once()
{
    static std::once_flag once;
    std::call_once(once, [] {
        asf_callctl c = call_block(nullptr);
        asf_request r = request_for(ASF_INIT);
        r.u.init.flags = ASF_INIT_FULL;
        init_code = ASF_Call(&c, &r) == 0 ? 0 : c.asfcode;
        layers_below = asfc_lower_get();
        seam_table = *layers_below;
        seam_table.accept = accept_and_keep;
        asfc_lower_set(&seam_table);
    });
    return init_code;
}

int32_t call(asf_assoc *a, asf_request *r, asf_callctl *out = nullptr)
{
    asf_callctl c = call_block(a);
    int32_t rc = ASF_Call(&c, r);
    if (out != nullptr)
        *out = c;
    return rc == 0 ? 0 : (c.asfcode != 0 ? c.asfcode : -1);
}

// True when the socket fd is an internet one.
bool inet_socket(int fd)
{
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    return fd >= 0 && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n) == 0 &&
           (a.ss_family == AF_INET || a.ss_family == AF_INET6);
}

int endpoint_fd(asf_assoc *a)
{
    asf_transport *t = sl_transport_of(a);
    return t != nullptr && t->drv.endpoint != nullptr ? t->drv.endpoint->handle : -1;
}

// A server entry of the standard set in the registry the process uses, of any protocol.
int32_t write_entry_of(const std::string &name, const std::string &host,
                       const std::string &service, const char *protocol)
{
    reg_server_entry e{};
    e.size = sizeof e;
    std::snprintf(e.name, sizeof e.name, "%s", name.c_str());
    std::snprintf(e.host, sizeof e.host, "%s", host.c_str());
    std::snprintf(e.service, sizeof e.service, "%s", service.c_str());
    std::snprintf(e.protocol, sizeof e.protocol, "%s", protocol);
    return VelmRegSqlHostsEx2(nullptr, CFGREG_OP_WRITE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e);
}

// A server entry of the standard set in the registry the process uses.
int32_t write_entry(const std::string &name, const std::string &host, int32_t port,
                    const char *protocol = "vxsoctcp", const char *options = "")
{
    reg_server_entry e{};
    e.size = sizeof e;
    std::snprintf(e.name, sizeof e.name, "%s", name.c_str());
    std::snprintf(e.host, sizeof e.host, "%s", host.c_str());
    std::snprintf(e.service, sizeof e.service, "%d", port);
    std::snprintf(e.protocol, sizeof e.protocol, "%s", protocol);
    // The server's own option text (a module), then what this entry adds.
    std::string opts = entry_options;
    if (options[0] != '\0') {
        if (!opts.empty())
            opts += ',';
        opts += options;
    }
    std::snprintf(e.options, sizeof e.options, "%s", opts.c_str());
    return VelmRegSqlHostsEx2(nullptr, CFGREG_OP_WRITE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e);
}

asf_assoc *listen_on_entry(const std::string &entry, uint8_t *status, asf_callctl *c)
{
    std::string text = "@" + entry;
    asf_request r = request_for(ASF_LISTEN);
    r.u.listen.kind = 0;
    r.u.listen.status = status;
    r.u.listen.mode = through_module() ? verify_later : 0;
    r.u.listen.address = {3, text.data()};
    r.u.listen.count = -1;
    r.u.listen.word = -1;
    if (call(nullptr, &r, c) != 0)
        return nullptr;
    return r.u.listen.listener;
}

// The session bytes of an established association.  A received buffer stays the
// association's until the next receive; its bytes are handed out from there as the reader
// asks for them.
struct assoc_stream final : stream {
    asf_assoc *a = nullptr;
    const char *left = nullptr;
    int32_t nleft = 0;

    int32_t read(char *buf, int32_t n) override
    {
        if (nleft == 0) {
            asf_request r = request_for(ASF_RECEIVE);
            if (call(a, &r) != 0 || r.u.receive.buf == nullptr)
                return -1;
            left = r.u.receive.buf->p;
            nleft = r.u.receive.buf->size;
            if (nleft <= 0)
                return -1;
        }
        int32_t k = std::min(n, nleft);
        std::memcpy(buf, left, static_cast<size_t>(k));
        left += k;
        nleft -= k;
        return k;
    }
    int32_t write(const char *buf, int32_t n) override
    {
        while (n > 0) {
            asf_request g = request_for(ASF_GETBUFFER);
            if (call(a, &g) != 0 || g.u.getbuffer.buf == nullptr)
                return -1;
            rscbufctl *b = g.u.getbuffer.buf;
            int32_t k = std::min(n, b->size);
            if (k <= 0)
                return -1;
            std::memcpy(b->p, buf, static_cast<size_t>(k));
            b->size = k;
            asf_request s = request_for(ASF_SEND);
            s.u.send.bufflag = -1;
            s.u.send.buf = b;
            if (call(a, &s) != 0)
                return -1;
            buf += k;
            n -= k;
        }
        return 0;
    }
};

} // namespace

struct listener {
    asf_assoc *a = nullptr;
    uint8_t status[2] = {};
    bool tcp = false;   // listening on an internet socket: so are its connections
};

struct connection {
    asf_assoc *a = nullptr;
    uint8_t status[2] = {};
    bool tcp = false;   // accepted by such a listener
    assoc_stream st;
};

// The user table that logins checked by a module (the password module's) are checked
// against: the server's own, with the same check as the logins it checks itself.
std::string module_users;

int32_t module_login_check(const char *user, const char *password, const char *, uint32_t, int32_t *uid,
                           int32_t *gid, char *name, size_t name_size)
{
    if (user == nullptr || user[0] == '\0' || login_check(module_users, user, password) != PLAT_USER_OK)
        return -951;
    *uid = -1;
    *gid = -1;
    if (name != nullptr && name_size > 0)
        std::snprintf(name, name_size, "%s", user);
    return 0;
}

void net_entry_options(const std::string &text, const std::string &users)
{
    entry_options = text;
    module_users = users;
    // The modules' configuration picks the server's libraries.
    csm_set_server_side(through_module() ? 1 : 0);
    csm_set_login_check(through_module() ? module_login_check : nullptr);
}

void net_keep_requests(bool keep) { keep_requests = keep; }

listener *net_listen(const std::string &entry, const std::string &host, int32_t port,
                     int32_t *bound, std::string *why)
{
    if (int32_t rc = start_once(); rc != 0) {
        *why = "the association layer does not start (" + std::to_string(rc) + ")";
        return nullptr;
    }
    // The listener finds its address through its directory entry, which then names the
    // port it got for the clients.  Its connections send in buffers of the largest size a
    // TCP entry takes, so that a reply of a few kilobytes leaves in one send; not when it
    // also carries shared sessions, whose packets must fit the clients' receive buffers.
    if (int32_t rc = write_entry(entry, host, port, "vxsoctcp", net_mux_listening() ? "" : "b=32768"); rc != 0) {
        *why = "cannot write the server's registry entry (" + std::to_string(rc) + ")";
        return nullptr;
    }
    auto *l = new listener;
    asf_callctl c{};
    l->a = listen_on_entry(entry, l->status, &c);
    if (l->a == nullptr) {
        *why = "cannot listen on " + host + ":" + std::to_string(port) + " (" +
               std::to_string(c.asfcode) + ", " + std::to_string(c.oserr) + ")";
        delete l;
        return nullptr;
    }
    *bound = sl_tool_bound_port(l->a);
    l->tcp = inet_socket(endpoint_fd(l->a));
    // Clients offer multiplexing to a server that takes shared sessions.
    if (int32_t rc = write_entry(entry, host, *bound, "vxsoctcp", net_mux_listening() ? "m=1" : "");
        rc != 0) {
        *why = "cannot write the server's registry entry (" + std::to_string(rc) + ")";
        net_unlisten(l);
        return nullptr;
    }
    return l;
}

listener *net_listen_mux(const std::string &entry, const std::string &host, std::string *why)
{
    if (int32_t rc = start_once(); rc != 0) {
        *why = "the association layer does not start (" + std::to_string(rc) + ")";
        return nullptr;
    }
    if (int32_t rc = write_entry(entry, host, 0, "vxsqlmux"); rc != 0) {
        *why = "cannot write the server's registry entry (" + std::to_string(rc) + ")";
        return nullptr;
    }
    auto *l = new listener;
    asf_callctl c{};
    l->a = listen_on_entry(entry, l->status, &c);
    if (l->a == nullptr) {
        *why = "cannot listen for shared sessions (" + std::to_string(c.asfcode) + ")";
        delete l;
        return nullptr;
    }
    return l;
}

bool net_mux_listening() { return sl_mux_listening(); }

int net_listener_fd(listener *l) { return l != nullptr ? endpoint_fd(l->a) : -1; }

void net_unlisten(listener *l)
{
    if (l == nullptr)
        return;
    asf_request r = request_for(ASF_ASSOCABORT);
    call(l->a, &r);
    delete l;
}

connection *net_accept(listener *l, accepted_request *req, int32_t *code)
{
    *code = 0;
    auto *c = new connection;
    asf_request a = request_for(ASF_ASSOCACCEPT);
    a.u.accept.status = c->status;
    request_seen.clear();
    if ((*code = call(l->a, &a)) != 0 || a.u.accept.assoc == nullptr) {
        if (a.u.accept.assoc != nullptr) {
            asf_request ab = request_for(ASF_ASSOCABORT);
            call(a.u.accept.assoc, &ab);
        }
        delete c;
        return nullptr;
    }
    c->a = a.u.accept.assoc;
    c->st.a = c->a;
    c->tcp = l->tcp;
    req->conninfo = static_cast<const asf_conninfo *>(a.u.accept.body[0]);
    req->connitem = static_cast<const asf_connitem *>(a.u.accept.body[1]);
    req->env = static_cast<const evlist *>(a.u.accept.body[2]);
    const char *host = c->a->st.details.texts[0];
    req->peer_host = host != nullptr ? host : "";
    req->shown = request_seen;
    request_seen.clear();
    if (through_module()) {
        // The first response, the modules' handshake and their verdict on the login.
        req->by_module = true;
        asf_request v = request_for(ASF_VERIFY);
        asf_callctl vc;
        req->verify_code = call(c->a, &v, &vc);
        req->verify_oserr = vc.oserr;
        const char *user = c->a->st.peer_identity.peer_user;
        if (req->verify_code == 0 && user != nullptr)
            req->verified_user = user;
    }
    return c;
}

int32_t net_respond(connection *c, const server_config &cfg, const connect_decision &d)
{
    asf_conninfo *ci = asf_conninfo_new();
    asf_connitem *status = asf_connitem_new(ASFC_ITEM_STATUS);
    int32_t rc = -1;
    if (ci != nullptr && status != nullptr) {
        const auto *peer = static_cast<const asf_conninfo *>(c->a->st.peer_conninfo);
        if (peer != nullptr)
            std::memcpy(ci->service, peer->service, ASFC_SERVICE_SIZE);
        ci->version = asfc_strdup(cfg.sqli.version_text.c_str());
        ci->stamp = asfc_strdup(stamp);
        ci->protocol = asfc_strdup("sqli");
        ci->capability = cfg.sqli.version_number;
        auto *st = static_cast<asf_connstatus *>(status->ptr);
        st->subkind = ASFC_STATUS_ERRORS;
        st->sql_error = d.sql_error;
        st->warning = d.warning;
        if (d.sql_error != 0 && !d.param.empty()) {
            st->entries = static_cast<asf_errentry *>(asfc_alloc(sizeof(asf_errentry)));
            if (st->entries != nullptr) {
                st->nentries = 1;
                st->entries[0].message = asfc_strdup(d.param.c_str());
                st->entries[0].length =
                    st->entries[0].message != nullptr ? static_cast<int32_t>(d.param.size()) : 0;
            }
        }
        asf_request r = request_for(ASF_ASSOCRESPOND);
        r.u.respond.refusal = d.sql_error != 0 ? ASF_REFUSED : 0;
        r.u.respond.conninfo = ci;
        r.u.respond.reply_status = status;
        rc = call(c->a, &r);
    }
    asf_conninfo_free(ci);
    asf_connitem_free(status);
    return rc;
}

stream *net_stream(connection *c) { return &c->st; }

int net_connection_fd(connection *c) { return c != nullptr ? endpoint_fd(c->a) : -1; }

int net_urgent_fd(connection *c)
{
    if (c == nullptr)
        return -1;
    // The sessions of a shared connection would take each other's bytes; the pipes carry none.
    const sl_session *s = sl_session_of(c->a);
    if (s == nullptr || s->slot != 0 || (s->flags & SL_SHARED) != 0)
        return -1;
    const int fd = endpoint_fd(c->a);
    if (fd < 0)
        return -1;
    // Known from its listener, else asked of the socket.
    return c->tcp || inet_socket(fd) ? fd : -1;
}

void net_close(connection *c, bool abort)
{
    if (c == nullptr)
        return;
    asf_request r = request_for(ASF_ASSOCRELEASE);
    if (abort || call(c->a, &r) != 0) {
        asf_request ab = request_for(ASF_ASSOCABORT);
        call(c->a, &ab);
    }
    delete c;
}

void net_end()
{
    asf_request r = request_for(ASF_SHUTDOWN);
    call(nullptr, &r);
}

// ---- pipe listeners ---------------------------------------------------------------------

namespace {

// Listens through an address the association services resolve; null with *why.
listener *listen_on(int32_t kind, const std::string &address, const std::string &shown,
                    std::string *why)
{
    auto *l = new listener;
    std::string text = address;
    asf_request r = request_for(ASF_LISTEN);
    r.u.listen.kind = 0;
    r.u.listen.status = l->status;
    r.u.listen.mode = 0;
    r.u.listen.address = {kind, text.data()};
    r.u.listen.count = -1;
    r.u.listen.word = -1;
    asf_callctl c;
    if (call(nullptr, &r, &c) != 0 || r.u.listen.listener == nullptr) {
        *why = "cannot listen on " + shown + " (" + std::to_string(c.asfcode) + ", " +
               std::to_string(c.oserr) + ")";
        delete l;
        return nullptr;
    }
    l->a = r.u.listen.listener;
    return l;
}

} // namespace

listener *net_listen_pipe(const std::string &entry, const std::string &host,
                          const std::string &pipe, std::string *why)
{
    if (int32_t rc = start_once(); rc != 0) {
        *why = "the association layer does not start (" + std::to_string(rc) + ")";
        return nullptr;
    }
    if (int32_t rc = write_entry_of(entry, host, pipe, "vkipcnmp"); rc != 0) {
        *why = "cannot write the server's registry entry (" + std::to_string(rc) + ")";
        return nullptr;
    }
    return listen_on(3, "@" + entry, "pipe " + pipe, why);
}

listener *net_listen_stdio(const std::string &host, std::string *why)
{
    if (int32_t rc = start_once(); rc != 0) {
        *why = "the association layer does not start (" + std::to_string(rc) + ")";
        return nullptr;
    }
    // Through an entry of its own, as every listener of the server.
    if (int32_t rc = write_entry_of("srvexec", host, "srvexec", "vzipcpip"); rc != 0) {
        *why = "cannot write the server's registry entry (" + std::to_string(rc) + ")";
        return nullptr;
    }
    return listen_on(3, "@srvexec", "the standard input", why);
}

} // namespace vs
