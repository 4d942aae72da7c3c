// The accepting side's check of a peer's login: the kinds of verification, the take-over of
// a local peer's identity, and user validation with the host rules.
#include "net/srv_candidate.h"

#include "core/user_emulation.h"
#include "oslib/crt_vector.h"
#include "vlmpaths.h"

#include <atomic>
#include <cstring>
#include <strings.h>

namespace {

// Decides whether a peer's login is accepted and which uid, gid and user name it gets.
// sqli_verify_login picks the path by login kind; a module login first asks the function kept in
// g_csm_verify and falls back to the same peer check that a user login gets. That check rests on
// login_check, which tries the password and then, for a login without one, the host rules allowed
// by the trust bits. The user name handed back is a heap copy for the caller to free.
std::atomic<asf_csm_verify_fn> g_csm_verify{nullptr};

bool verify_given(const char *s) { return s != nullptr && *s != '\0'; }

// The peer check of kinds 1 and 16.  0 or an error number.
int32_t verify_peer_check(const asf_peer_login *peer, const char *peer_host, const asf_identity *peer_id, uint32_t trust,
                   int32_t *uid, int32_t *gid, char **user, const char *service)
{
    char host[257];
    if (rhostname(host, sizeof host) != 0)
        return SRV_ERR_NO_MEMORY;
    const char *name = peer->cred.user;
    const char *pw = peer->cred.password;
    // A local peer's claimed ids and name are taken over only when the transport itself
    // proved them; over TCP anyone can claim to be on this host.
    bool vouched = (trust & ASF_TRUST_VOUCHED) != 0;
    if (vouched && peer_host != nullptr && strcasecmp(peer_host, host) == 0 && peer_id != nullptr &&
        peer_id->uid != -1 && peer_id->gid != -1 && peer_id->third != nullptr) {
        *uid = peer_id->uid;
        *gid = peer_id->gid;
        *user = crtv_dup(peer_id->third);
        if (*user == nullptr)
            return SRV_ERR_NO_MEMORY;
        // Only a call without a password for the service "srvexec" skips the login check. When the
        // check runs it sets uid and gid to 1, so the peer's own ids are put back after it; the
        // name it reports is not used.
        if (verify_given(pw) || service == nullptr || std::strcmp(service, "srvexec") != 0) {
            char ignored[257];
            int32_t rc = login_check(name, pw, peer_host, trust, uid, gid, ignored, sizeof ignored);
            if (rc != 0) {
                // The name was already handed out through *user, so it is taken back before the
                // error is returned.
                crtv_free(*user);
                *user = nullptr;
                return rc;
            }
            *uid = peer_id->uid;
            *gid = peer_id->gid;
        }
        return 0;
    }
    char checked[257];
    // Reached when the peer's identity is not taken over: the login must pass by itself, and the
    // ids are then the 1 and 1 that login_check sets.
    int32_t rc = login_check(name, pw, peer_host, trust, uid, gid, checked, sizeof checked);
    if (rc != 0)
        return rc;
    *user = crtv_dup(checked);
    return *user != nullptr ? 0 : SRV_ERR_NO_MEMORY;
}

} // namespace

// A null function removes the module's say, and module logins then rest on the peer check alone.
void asf_set_csm_verify(asf_csm_verify_fn fn) { g_csm_verify.store(fn); }

// Returns 0 or an error number, with uid and gid set to 1 once a client host is given. For
// example, "bob" without a password from "localhost" is accepted when ASF_TRUST_VOUCHED is set,
// even if NT_validuser turns him down; without that bit he is refused.
int32_t login_check(const char *user, const char *password, const char *client_host, uint32_t trust,
                    int32_t *uid, int32_t *gid, char *user_out, size_t user_out_size)
{
    if (!verify_given(client_host))
        return ASF_E_LOGIN_NOHOST;
    *uid = 1;
    *gid = 1;
    if (user_out != nullptr && user_out_size > 0)
        user_out[0] = '\0';
    void *handle = nullptr;
    // A null password is tried as an empty one, so an account that validates that way is accepted
    // here, before any trust bit is looked at.
    if (verify_given(user) && NT_validuser(user, 0, password != nullptr ? password : "", &handle) == 0) {
        if (user_out != nullptr && user_out_size > 0) {
            std::strncpy(user_out, user, user_out_size - 1);
            user_out[user_out_size - 1] = '\0';
        }
        return 0;
    }
    // A wrong password ends the check: it must not fall through to the rules for logins without
    // one.
    if (verify_given(password))
        return ASF_E_LOGIN_PASSWORD;
    // The password-less shortcuts trust the peer's claimed host and user; they apply only
    // where the transport vouches for who the peer is.
    bool accepted = false;
    // The hosts-file bit counts only together with the vouched bit, and trusted_host_check is
    // asked last, after both tests for this host have failed.
    if ((trust & ASF_TRUST_VOUCHED) != 0 && verify_given(user)) {
        char host[257];
        if (strcasecmp(client_host, "localhost") == 0)
            accepted = true;
        else if (rhostname(host, sizeof host) == 0 && strcasecmp(client_host, host) == 0)
            accepted = true;
        else if ((trust & ASF_TRUST_HOSTS_FILE) != 0 && (*uid & 0xFFFF) != 0 &&
                 trusted_host_check(user, client_host) != 0)
            accepted = true;
    }
    if (accepted) {
        if (user_out != nullptr && user_out_size > 0) {
            std::strncpy(user_out, user, user_out_size - 1);
            user_out[user_out_size - 1] = '\0';
        }
        return 0;
    }
    if (*uid != 1)
        NT_releaseuser(handle);
    return ASF_E_LOGIN_REFUSED;
}

// Returns 0, or -1 with the reason in ctl->oserr. Kind 0 asks for no verification: it succeeds
// with both ids at -1 and no user name.
int32_t sqli_verify_login(asf_callctl *ctl, asf_peer_login *peer, const char *peer_host, int32_t kind,
                          const asf_identity *peer_id, uint32_t trust, int32_t *uid, int32_t *gid, char **user,
                          const char *service, void *request, void *assoc_state)
{
    *uid = -1;
    *gid = -1;
    *user = nullptr;
    auto refuse = [ctl](int32_t code) {
        ctl->oserr = code;
        return -1;
    };
    switch (kind) {
    case 0:
        return 0;
    case ASF_LOGIN_USER: {
        if (peer == nullptr || peer->cred.kind != ASF_LOGIN_USER)
            return refuse(ASF_E_LOGIN_KIND);
        if (int32_t rc = verify_peer_check(peer, peer_host, peer_id, trust, uid, gid, user, service); rc != 0)
            return refuse(rc);
        peer->verified = 1;
        return 0;
    }
    case ASF_LOGIN_MODULE: {
        if (request == nullptr || assoc_state == nullptr || peer == nullptr)
            return refuse(ASF_E_BADARG);
        asf_csm_verify_fn verify = g_csm_verify.load();
        // A negative answer refuses the login at once. A positive one with a user name accepts it;
        // 0, a positive answer without a name, or no module at all leads to the peer check.
        int32_t by_module = verify != nullptr ? verify(request, assoc_state, uid, gid, user) : 0;
        if (by_module < 0)
            return refuse(by_module);
        if (by_module > 0 && *user != nullptr) {
            peer->verified = 1;
        } else if (verify_peer_check(peer, peer_host, peer_id, trust, uid, gid, user, service) == 0) {
            peer->verified = 1;
        }
        if (peer->verified == 0) {
            // Clears the name and ids so that a refused module login leaves no identity behind.
            crtv_free_if(*user);
            *user = nullptr;
            *uid = -1;
            *gid = -1;
            return refuse(ASF_E_NOT_VERIFIED);
        }
        return 0;
    }
    default:
        return refuse(ASF_E_LOGIN_KIND);
    }
}
