// The protocol layer's bodies of the listening side (listen, accept with its check, respond,
// verify), of release and control, the process identity, and the reset, save and restore of
// an association's protocol records.
#include "net/sqli_svc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "net/asf_pack.h"
#include "net/asfc_layer.h"
#include "net/csm.h"
#include "net/csm_chain.h"
#include "net/drv_pipes.h"
#include "net/sl_session.h"
#include "core/user_emulation.h"
#include "platform/local_sockets.h"
#include "net/net_support.h"
#include "oslib/crt_vector.h"
#include "oslib/vlmos.h"

namespace {

constexpr int32_t verify_later = 0x1000000;

void put_errstr(asf_callctl *ctl, const char *text)
{
    std::strncpy(ctl->errstr, text != nullptr ? text : "", ASF_ERRSTR_SIZE - 1);
    ctl->errstr[ASF_ERRSTR_SIZE - 1] = '\0';
}

// The error text of a failed login check: the user for a wrong or missing password, user
// and host for a refused peer.  Never the password.
void login_errstr(asf_callctl *ctl, int32_t oserr, const char *user, const char *host)
{
    if (oserr == ASF_E_LOGIN_PASSWORD || oserr == SQLI_E_NOPASSWORD) {
        put_errstr(ctl, user);
    } else if (oserr == ASF_E_LOGIN_REFUSED) {
        std::snprintf(ctl->errstr, ASF_ERRSTR_SIZE, "(%s@%s)", user != nullptr ? user : "",
                      host != nullptr ? host : "");
    }
}

void free_records(asf_assoc_state *st)
{
    asf_conninfo_free(st->peer_conninfo);
    st->peer_conninfo = nullptr;
    asf_connitem_free(st->connitem);
    st->connitem = nullptr;
    asfc_evlist_free(st->env);
    st->env = nullptr;
    asf_clientinfo_free(&st->details);
    asf_clientinfo_defaults(&st->details);
}

// The client information this process sends: its process id.
asf_clientinfo own_info()
{
    asf_clientinfo info{};
    info.words[1] = static_cast<int32_t>(crtv_getpid());
    return info;
}

// The peer identity of an accepted request: its process id and host name as it sent them.
int32_t take_peer_identity(asf_assoc_state *st, const asf_clientinfo &received)
{
    asf_identity &id = st->peer_identity;
    asf_identity_clear(&id);
    id.pid = received.words[1];
    if (received.texts[0] != nullptr && (id.host = crtv_dup(received.texts[0])) == nullptr)
        return -1;
    if (received.texts[2] != nullptr && (id.third = crtv_dup(received.texts[2])) == nullptr)
        return -1;
    return 0;
}

void keep_peer_user(asf_assoc_state *st, int32_t uid, int32_t gid, char *user)
{
    asf_identity &id = st->peer_identity;
    crtv_free_if(id.peer_user);
    id.peer_user = user;
    id.peer_uid = uid;
    id.peer_gid = gid;
}

uint32_t trust_of(const srv_candidate *c)
{
    return c != nullptr ? (c->options.trust & SRV_TRUST_HOSTS_FILE) : 0;
}

// A peer the transport vouches for is this process's own user, whatever its request
// claims: the login checks see that user's ids and name.
int32_t vouched_identity(asf_assoc_state *st)
{
    if (!sqli_transport_vouches(st->self))
        return 0;
    asf_identity &id = st->peer_identity;
    const char *own = sqgetuser();
    if (own == nullptr)
        return 0;
    char *name = crtv_dup(own);
    if (name == nullptr)
        return -1;
    crtv_free_if(id.third);
    id.third = name;
    id.uid = NT_getuid();
    id.gid = NT_getgid();
    return 0;
}

// The login check of a peer; 0, or -1 with asfcode 8, the check's error in oserr and the
// error text.
int32_t check_login(asf_callctl *ctl, asf_assoc_state *st, int32_t kind, void *request,
                    void *state)
{
    asf_conninfo *ci = st->peer_conninfo;
    asf_peer_login peer{};
    peer.cred = ci->cred;
    int32_t uid = -1, gid = -1;
    char *user = nullptr;
    const char *host = st->peer_identity.host;
    asf_callctl vc{};
    const uint32_t trust = trust_of(st->candidate) |
                           (sqli_transport_vouches(st->self) ? ASF_TRUST_VOUCHED : 0u);
    if (sqli_verify_login(&vc, &peer, host, kind, &st->peer_identity, trust,
                          &uid, &gid, &user, ci->service, request, state) != 0) {
        crtv_free_if(user);
        ctl->asfcode = ASF_FAILED;
        ctl->oserr = vc.oserr != 0 ? vc.oserr : vc.asfcode;
        login_errstr(ctl, ctl->oserr, ci->cred.user, host);
        return -1;
    }
    keep_peer_user(st, uid, gid, user);
    return 0;
}

// What the modules of an accepted association's session found out about the client: 1
// with the user they verified, 0 when they verified nobody.
int32_t session_verified(void *, void *assoc_state, int32_t *uid, int32_t *gid, char **user)
{
    auto *st = static_cast<asf_assoc_state *>(assoc_state);
    asf_callctl c{};
    c.ascid = st->self;
    csm_callctx *ctx = asfcsm_of(&c);
    if (ctx == nullptr || ctx->args == nullptr || ctx->args->verified == 0)
        return 0;
    const csm_sessargs *a = ctx->args;
    if (a->user[0] == '\0' || std::memchr(a->user, '\0', sizeof a->user) == nullptr)
        return 0;
    if ((*user = crtv_dup(a->user)) == nullptr)
        return ASF_E_NOMEM;
    *uid = a->words[0];
    *gid = a->words[1];
    return 1;
}

// The two-step open of an accepted association whose entry names a module: the first
// response (marker 110), then the modules' server handshake through the association's
// module session.  0, or -1 with asfcode 8 and the cause in oserr.
int32_t module_exchange(asf_callctl *ctl, asf_assoc_state *st)
{
    asf_conninfo *mine = asf_conninfo_new();
    if (mine == nullptr) {
        ctl->asfcode = ASF_FAILED;
        ctl->oserr = ASF_E_NOMEM;
        return -1;
    }
    std::memcpy(mine->service, st->peer_conninfo->service, sizeof mine->service);
    asfc_respond_params rp{0, -1, -1, mine, nullptr, nullptr};
    asf_clientinfo info = own_info();
    int32_t rc = asfc_respond_first(ctl, &rp, &info);
    if (rc != 0) {
        ctl->oserr = ctl->asfcode;
        ctl->asfcode = ASF_FAILED;
    } else {
        const srv_candidate *c = st->candidate;
        rc = asfcsm_begin_server(ctl, &mine->cred, &info, mine, &st->peer_conninfo->cred,
                                 &st->details, st->peer_conninfo, c != nullptr ? c->server : nullptr,
                                 c != nullptr ? c->address : nullptr, c,
                                 c != nullptr ? c->options.module : nullptr, nullptr);
        if (rc != 0) {
            ctl->oserr = ctl->asfcode;
            ctl->asfcode = ASF_FAILED;
        }
    }
    asf_conninfo_free(mine);
    asf_set_csm_verify(session_verified);
    return rc;
}

} // namespace

bool sqli_transport_vouches(asf_assoc *a)
{
    asf_transport *t = sl_transport_of(a);
    if (t == nullptr || (t->drv.flags & ASF_DRV_ACCEPTED) == 0)
        return false;
    if (t->drv.protocol_id == ASF_PROTO_LPIPE)
        return true;
    int32_t uid = -1, gid = -1;
    return nmp_peer_ids(&t->drv, &uid, &gid) == 0 && uid == plat_local_euid();
}

asf_identity *sqli_process_identity()
{
    asf_global *g = asf_global_get();
    return g != nullptr ? static_cast<asf_identity *>(g->identity) : nullptr;
}

int32_t sqli_svc_init(asf_callctl *ctl, const asf_init_params *params)
{
    ctl->asfcode = 0;
    ctl->oserr = 0;
    if ((params->flags & ASF_INIT_FULL) == 0)
        return 0;
    asf_global *g = asf_global_get();
    if (g == nullptr)
        return asf_fail(ctl, ASF_E_NOTINIT);
    if (g->identity != nullptr)
        return 0;
    auto *id = static_cast<asf_identity *>(crtv_zalloc(sizeof(asf_identity)));
    if (id == nullptr)
        return asf_nomem(ctl);
    if (int32_t rc = asf_identity_fill(id); rc != 0) {
        asf_identity_clear(id);
        crtv_free(id);
        return asf_fail(ctl, rc);
    }
    g->identity = id;
    return 0;
}

int32_t sqli_svc_shutdown(asf_callctl *ctl)
{
    ctl->asfcode = 0;
    ctl->oserr = 0;
    asf_global *g = asf_global_get();
    if (g == nullptr)
        return asf_fail(ctl, ASF_E_NOTINIT);
    if (auto *id = static_cast<asf_identity *>(g->identity); id != nullptr) {
        asf_identity_clear(id);
        crtv_free(id);
        g->identity = nullptr;
    }
    return 0;
}

void sqli_assoc_reset(asf_assoc_state *st)
{
    st->work = asf_open_work{};
    st->verify_kind = 0;
    st->level = 0;
    asf_identity_clear(&st->peer_identity);
}

int32_t sqli_dynamic_port(uint32_t seconds)
{
    return static_cast<int32_t>((seconds & 0x4fffu) + 0x5000u);
}

int32_t sqli_svc_listen(asf_callctl *ctl, asf_assoc_state *st, asf_listen_params *params)
{
    ctl->asfcode = 0;
    ctl->oserr = 0;
    if (params == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    const int32_t mode = params->mode;
    if ((mode != 0 && mode != 1 && mode != verify_later) || params->address.text == nullptr ||
        params->address.text[0] == '\0')
        return asf_fail(ctl, ASF_E_BADARG);
    asf_credential none{};
    srv_candidate_list *list = nullptr;
    if (srv_resolve(ctl, 1, &none, &params->address, &list) != 0)
        return -1;
    int32_t rc = -1;
    do {
        if (list == nullptr || list->count <= 0) {
            asf_fail(ctl, list == nullptr ? ASF_E_NOTINIT : SQLI_E_NOCANDIDATE);
            break;
        }
        const srv_candidate &first = list->slots[0];
        if (first.status != 0) {
            asf_fail(ctl, first.status);
            break;
        }
        if (srv_entry_has_csm(&first) != 0 && csm_config_loaded() == 0 &&
            csm_config_ensure(ctl) != 0) {
            ctl->oserr = ctl->asfcode;
            ctl->asfcode = ASF_FAILED;
            break;
        }
        sqli_assoc_reset(st);
        asfc_listen_entry entry{};
        std::memcpy(entry.family, first.family, ASFC_NAME_SIZE);
        entry.family[ASFC_NAME_SIZE - 1] = '\0';
        std::memcpy(entry.transport, first.transport, ASFC_NAME_SIZE);
        entry.transport[ASFC_NAME_SIZE - 1] = '\0';
        entry.address = first.address;
        entry.options = first.options;
        // The session layer knows the listen kinds 0 and 0x10 only: a dynamic listener
        // listens as an ordinary one.
        asf_listen_params lower = *params;
        lower.kind = params->kind & static_cast<int32_t>(ASF_SERIALIZE);
        if (asfc_listen(ctl, &entry, &lower) != 0)
            break;
        const asfc_state *cs = asfc_state_of(ctl->ascid);
        st->level = cs != nullptr ? cs->proto.version : ASFC_DEFAULT_VERSION;
        st->verify_kind = mode;
        srv_candidate_free(st->candidate);
        st->candidate = srv_candidate_copy(&first);
        if (st->candidate == nullptr) {
            asf_nomem(ctl);
            break;
        }
        rc = 0;
    } while (false);
    asf_srvlist_free(list);
    return rc;
}

int32_t sqli_accept_check(asf_callctl *ctl, asf_assoc_state *listener, asf_assoc_state *st,
                          asfc_accept_params *accepted, asf_clientinfo *received,
                          asf_accept_params *params)
{
    st->peer_conninfo = accepted->conninfo;
    accepted->conninfo = nullptr;
    if (accepted->connitem != nullptr && accepted->connitem->kind == ASFC_ITEM_OPTIONS) {
        st->connitem = accepted->connitem;
    } else {
        asf_connitem_free(accepted->connitem);
    }
    accepted->connitem = nullptr;
    st->env = accepted->env;
    accepted->env = nullptr;
    asf_clientinfo_free(&st->details);
    st->details = *received;
    asf_clientinfo_defaults(received);
    params->body[0] = st->peer_conninfo;
    params->body[1] = st->connitem;
    params->body[2] = st->env;
    // The accepted association keeps a copy of its listener's candidate: the listener may
    // end first.
    if (listener->candidate != nullptr &&
        (st->candidate = srv_candidate_copy(listener->candidate)) == nullptr)
        return asf_nomem(ctl);
    if (take_peer_identity(st, st->details) != 0 || vouched_identity(st) != 0)
        return asf_nomem(ctl);
    st->verify_kind = listener->verify_kind;
    int32_t level = listener->level;
    if (accepted->proto.version > 0 && accepted->proto.version < level)
        level = accepted->proto.version;
    if (params->level > 0 && params->level < level)
        level = params->level;
    st->level = level;
    if (st->verify_kind == verify_later)
        return 0;
    if (st->peer_conninfo == nullptr)
        return asf_fail(ctl, ASF_E_NOTINIT);
    return check_login(ctl, st, st->verify_kind, nullptr, nullptr);
}

int32_t sqli_svc_accept(asf_callctl *ctl, asf_assoc_state *st, asf_assoc *newa,
                        asf_accept_params *params)
{
    ctl->asfcode = 0;
    ctl->oserr = 0;
    if (!asf_assoc_valid(newa) || params == nullptr)
        return asf_fail(ctl, ASF_E_NOASSOC);
    asf_assoc_state *ns = &newa->st;
    sqli_assoc_reset(ns);
    if (ctl->flags != ASF_CALL_SYNC)
        return asf_fail(ctl, ASF_E_BADARG);
    asfc_accept_params accepted{};
    asf_clientinfo received{};
    asf_clientinfo_defaults(&received);
    int32_t rc = asfc_accept(ctl, newa, &accepted, &received);
    if (rc == 0)
        rc = sqli_accept_check(ctl, st, ns, &accepted, &received, params);
    asf_conninfo_free(accepted.conninfo);
    asf_connitem_free(accepted.connitem);
    asfc_evlist_free(accepted.env);
    asf_clientinfo_free(&received);
    return rc;
}

int32_t sqli_svc_respond(asf_callctl *ctl, asf_assoc_state *st, asf_respond_params *params)
{
    ctl->asfcode = 0;
    ctl->oserr = 0;
    if (params == nullptr || params->conninfo == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    int32_t version = -1;
    if (params->level > 0) {
        if (params->level > st->level)
            return asf_fail(ctl, SQLI_E_LEVEL);
        if (params->level < st->level) {
            st->level = params->level;
            version = params->level;
        }
    }
    asfc_respond_params rp{params->refusal == ASF_REFUSED ? ASF_REFUSED : 0, version, -1,
                           params->conninfo, params->reply_status, params->env};
    asf_clientinfo info = own_info();
    return asfc_respond(ctl, &rp, &info);
}

int32_t sqli_svc_verify(asf_callctl *ctl, asf_assoc_state *st, asf_verify_params *params)
{
    ctl->asfcode = 0;
    ctl->oserr = 0;
    if (params != nullptr && params->login != nullptr) {
        auto *login = static_cast<asf_credential *>(params->login);
        if (login->kind == ASF_LOGIN_NONE ||
            (login->kind == ASF_LOGIN_USER && (login->user == nullptr || login->user[0] == '\0'))) {
            // The current user's name lives until the thread's next verify.
            static thread_local char osuser[257];
            if (os_login_name(osuser, sizeof osuser) != 0)
                return asf_fail(ctl, SQLI_E_NOSTATUS);
            login->kind = ASF_LOGIN_OSUSER;
            login->user = osuser;
            login->password = nullptr;
        }
    }
    if (st->verify_kind == verify_later)
        st->verify_kind = st->candidate != nullptr && st->candidate->options.module != nullptr
                              ? ASF_LOGIN_MODULE
                              : ASF_LOGIN_USER;
    if (st->peer_conninfo == nullptr)
        return asf_fail(ctl, ASF_E_NOTINIT);
    if (st->verify_kind == ASF_LOGIN_MODULE && module_exchange(ctl, st) != 0)
        return -1;
    if (check_login(ctl, st, st->verify_kind, params, st) != 0) {
        if (ctl->oserr == SQLI_E_NOPASSWORD)
            *crtv_errno() = 0;
        return -1;
    }
    return 0;
}

int32_t sqli_svc_release(asf_callctl *ctl, asf_assoc_state *st, int32_t service,
                         asf_request *req)
{
    ctl->asfcode = 0;
    ctl->oserr = 0;
    int32_t kind = 10;
    asfc_close_params p{};
    if (service == ASF_ASSOCRELEASE && req != nullptr) {
        kind = req->u.release.close_flags;
        p.flags = req->u.release.close_flags;
        p.bufflag = req->u.release.bufflag;
        p.buf = req->u.release.buf;
    } else if (req != nullptr && req->service == ASF_ASSOCABORT) {
        p.flags = req->u.abort.close_flags;
    }
    // An association never bound to a connection has nothing to close.
    int32_t rc = 0;
    if (asfc_state_of(st->self) != nullptr)
        rc = asfc_close(ctl, kind, &p);
    if (rc != 0 && (kind & ~0x8000) != 10)
        return -1;
    free_records(st);
    asf_identity_clear(&st->peer_identity);
    srv_candidate_free(st->candidate);
    st->candidate = nullptr;
    return rc == 0 ? 0 : -1;
}

int32_t sqli_svc_control(asf_callctl *ctl, asf_assoc_state *st, asf_control_params *params)
{
    ctl->asfcode = 0;
    ctl->oserr = 0;
    if (params == nullptr || params->value == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    void **out = static_cast<void **>(params->value);
    switch (params->option) {
    case 3:
        *out = &st->peer_identity;
        return 0;
    case 5:
        *out = &st->peer_conninfo;
        return 0;
    case 7:
        *out = st->kind == ASF_KIND_CLIENT || st->kind == ASF_KIND_LISTENER ? &st->candidate
                                                                             : nullptr;
        return 0;
    case 259:
    case 261:
    case 263:
        return 0;
    default:
        return asfc_inquire(ctl, params->option, out);
    }
}

namespace {

// A packer's or unpacker's code in the call block: -406 with the system error, else as it is.
int32_t pack_fail(asf_callctl *ctl, int32_t rc)
{
    return rc == ASF_E_NOMEM ? asf_nomem(ctl) : asf_fail(ctl, rc);
}

} // namespace

// The connect records of the association's kind (the peer's connection information and, for
// a client, the status item; for a server or listener, the option item and the environment
// list), the peer identity, two words (verification kind and level), then the connect
// layer's state.  The peer's password is
// left out: the record sits in a pipe that any program this one starts may inherit.
int32_t sqli_assoc_save(asf_callctl *ctl, asf_assoc_state *st, asf_pack *pk)
{
    ctl->asfcode = 0;
    ctl->oserr = 0;
    if (pk == nullptr || st == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    asf_conninfo without_password{};
    const asf_conninfo *ci = nullptr;
    if (st->peer_conninfo != nullptr) {
        without_password = *st->peer_conninfo;
        without_password.cred.password = nullptr;
        ci = &without_password;
    }
    int32_t off = -1;
    int32_t rc = asf_pack_connrecs(pk, st->kind, ci, st->connitem, st->env, &off);
    if (rc == 0)
        rc = asf_pack_identity(pk, &st->peer_identity, &off);
    if (rc == 0) {
        // How logins are checked, and the level: a listener or server association taken over
        // checks its peers as it did here, never less.
        char *w = asf_pack_reserve(pk, 8, &off);
        if (w == nullptr) {
            rc = ASF_E_NOMEM;
        } else {
            std::memcpy(w, &st->verify_kind, 4);
            std::memcpy(w + 4, &st->level, 4);
        }
    }
    if (rc != 0)
        return pack_fail(ctl, rc);
    return asfc_save(ctl, pk);
}

// Reads back what the save wrote, from the read position on, into the association's records
// (what it held before is freed).  A record that does not lie inside the bytes read, or a
// verification kind no association has, fails with -1 and leaves the records empty.
int32_t sqli_assoc_restore(asf_callctl *ctl, asf_assoc_state *st, asf_pack *pk)
{
    ctl->asfcode = 0;
    ctl->oserr = 0;
    if (pk == nullptr || st == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    free_records(st);
    asf_identity_clear(&st->peer_identity);
    asf_conninfo *ci = nullptr;
    asf_connitem *item = nullptr;
    evlist *env = nullptr;
    int32_t off = -1;
    int32_t rc = asf_unpack_connrecs(pk, st->kind, pk->used, &ci, &item, &env);
    if (rc != 0)
        return pack_fail(ctl, rc);
    st->peer_conninfo = ci;
    st->connitem = item;
    st->env = env;
    asf_identity id{};
    rc = asf_unpack_identity(pk, pk->used, &id);
    if (rc != 0) {
        free_records(st);
        return pack_fail(ctl, rc);
    }
    st->peer_identity = id;
    const char *w = asf_pack_reserve(pk, 8, &off);
    int32_t verify_kind = -1;
    if (w != nullptr)
        std::memcpy(&verify_kind, w, 4);
    if (verify_kind != 0 && verify_kind != ASF_LOGIN_USER && verify_kind != ASF_LOGIN_MODULE &&
        verify_kind != verify_later) {
        free_records(st);
        asf_identity_clear(&st->peer_identity);
        return asf_fail(ctl, -1);
    }
    st->verify_kind = verify_kind;
    std::memcpy(&st->level, w + 4, 4);
    return asfc_restore(ctl, pk);
}
