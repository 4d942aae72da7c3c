// Who this process is (its identity record), what a peer's address is called, which login a
// connection candidate presents, and the name this library goes by among the
// communication-support modules.
#include "net/srv_candidate.h"

#include "core/layer_services.h"
#include "core/user_emulation.h"
#include "oslib/crt_vector.h"
#include "oslib/host_names.h"
#include "platform/resolver.h"
#include "vlmpaths.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Fills and clears a process identity record, settles which user name and password a connection
// candidate carries, names an IPv4 peer, and reports a side name picked by a process-wide flag.
// The text kept in an identity record or a candidate is a heap copy that the record owns, so a
// half-made set is freed again when memory runs out. A candidate's login passes through the stored
// login record, then the caller's credential, then sqli_auth_hook, so the hook sees and may change
// the result before it is copied.
constexpr size_t user_max = 32;       // the login record's user field
constexpr size_t password_max = 18;   // its password field
constexpr int32_t err_no_directory = -922;

// Holds only 0 or 1; csm_set_server_side folds any non-zero value to 1. Atomic, so one thread may
// set it while another asks for the name.
std::atomic<int32_t> g_server_side{0};

bool ident_given(const char *s) { return s != nullptr && *s != '\0'; }

// Clearing first and copying at most N - 1 bytes keeps the field zero-terminated, whatever the
// length of text. A longer text is cut silently, so a caller that must not cut tests the length
// beforehand.
template <size_t N> void login_field_put(char (&field)[N], const char *text)
{
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}

void ident_put_text(char *&slot, char *value) { slot = value; }

} // namespace

// The pointers must be null or owned heap strings on entry, so an uninitialised record must not
// come here. Afterwards they are null, and a second call frees nothing twice.
void asf_identity_clear(asf_identity *id)
{
    if (id == nullptr)
        return;
    crtv_free_if(id->host);
    crtv_free_if(id->computer);
    crtv_free_if(id->third);
    crtv_free_if(id->peer_user);
    id->host = id->computer = id->third = id->peer_user = nullptr;
    id->pid = id->word = -1;
    id->uid = id->gid = -1;
    id->peer_uid = id->peer_gid = -1;
}

// Drops the old string pointers without freeing them, so a record already in use goes through
// asf_identity_clear first. On a failure after the null test the three strings are null, though
// the process and user ids are already set; the peer fields are not touched.
int32_t asf_identity_fill(asf_identity *id)
{
    if (id == nullptr)
        return ASF_E_NOTINIT;
    id->pid = crtv_getpid();
    id->word = 0;
    id->host = id->computer = id->third = nullptr;
    id->uid = NT_getuid();
    id->gid = NT_getgid();
    const char *computer = vlmOS_computername();
    char host[257];
    if (rhostname(host, sizeof host) != 0)
        return SRV_ERR_NO_MEMORY;
    char dir[1025];
    if (crtv_getcwd(dir, sizeof dir) == nullptr)
        return err_no_directory;
    // The computer name is optional: a null name stays null, and only a failed copy of a name that
    // exists counts as out of memory.
    char *c = computer != nullptr ? crtv_dup(computer) : nullptr;
    char *h = crtv_dup(host);
    char *d = crtv_dup(dir);
    // All copies are made before any is stored, so the record never holds just some of them.
    if ((computer != nullptr && c == nullptr) || h == nullptr || d == nullptr) {
        crtv_free_if(c);
        crtv_free_if(h);
        crtv_free_if(d);
        return SRV_ERR_NO_MEMORY;
    }
    ident_put_text(id->computer, c);
    ident_put_text(id->host, h);
    ident_put_text(id->third, d);
    return 0;
}

// Each -1 return comes before the first write to cand. For example, with "ann" stored in the
// record and the hook changing nothing, a caller giving "bob" without a password gets ann and her
// stored password, while "bob" with a password gets bob and that password.
int32_t srv_candidate_login(const char *server, const asf_credential *login, srv_candidate *cand)
{
    srv_login rec{};
    rec.size = sizeof rec;
    login_field_put(rec.server, server != nullptr ? server : "");
    if (srv_login_read(&rec) != 0)
        return -1;
    if (login == nullptr || !ident_given(login->user))
        return -1;
    // A user name is never cut: a cut name would be some other account.
    if (std::strlen(login->user) > user_max)
        return -1;
    // A password too long for the record stays out of it (the hook sees it empty) and the
    // candidate keeps the caller's whole password.
    const char *pw = login->password;
    const char *pw_for_record = ident_given(pw) && std::strlen(pw) <= password_max ? pw : "";
    // Any one of the three fields makes the record count as stored. The caller then replaces it
    // only by giving a password, and name and password change together, so a stored password is
    // never paired with the caller's name.
    bool stored = rec.user[0] != '\0' || rec.password[0] != '\0' || rec.ask[0] != '\0';
    if (!stored) {
        login_field_put(rec.user, login->user);
        if (ident_given(pw))
            login_field_put(rec.password, pw_for_record);
    } else if (ident_given(pw)) {
        login_field_put(rec.user, login->user);
        login_field_put(rec.password, pw_for_record);
    }
    // Here 0 means refused, the reverse of the other calls in this function.
    if (sqli_auth_hook(&rec) == 0) {
        _iqseterr(ASF_E_HOOK_REFUSED);
        return -1;
    }
    // The hook may have written the fields up to their last byte; the copies below need a
    // terminator.
    rec.user[sizeof rec.user - 1] = '\0';
    rec.password[sizeof rec.password - 1] = '\0';
    // A 19-byte password was kept out of the record, so unless the hook supplied one, the field is
    // empty and the caller's whole password is taken here.
    const char *pw_chosen = rec.password[0] != '\0' ? rec.password : pw;
    cand->login_kind = login->kind;
    cand->login_word1 = login->local[0];
    cand->login_word2 = login->kind == ASF_LOGIN_MODULE ? login->local[1] : 0;
    cand->user = crtv_dup(rec.user);
    if (cand->user == nullptr)
        return SRV_ERR_NO_MEMORY;
    if (pw_chosen != nullptr) {
        cand->password = crtv_dup(pw_chosen);
        if (cand->password == nullptr) {
            crtv_free(cand->user);
            cand->user = nullptr;
            return SRV_ERR_NO_MEMORY;
        }
    }
    std::memset(&rec, 0, sizeof rec);
    return 0;
}

int32_t asf_peer_host_name(const unsigned char addr[4], char *out, size_t size)
{
    if (out == nullptr || size == 0)
        return -1;
    out[0] = '\0';
    char numeric[16];
    std::snprintf(numeric, sizeof numeric, "%u.%u.%u.%u", addr[0], addr[1], addr[2], addr[3]);
    std::string_view name = numeric;
    // Declared outside the branch because name may end up viewing it until the final copy.
    char confirmed[256] = "";
    if (addr[0] == 127) {
        name = "localhost";
    } else if (plat_hostent *rev = vlmOS_gethostbyaddr(reinterpret_cast<const char *>(addr), 4, PLAT_AF_INET);
               rev != nullptr && rev->h_name != nullptr) {
        // The reverse name is the address owner's claim; it counts only when the name
        // leads back to the same address.
        std::strncpy(confirmed, rev->h_name, sizeof confirmed - 1);
        // Looks up the copy, not rev->h_name, since a resolver may reuse the storage of its
        // previous answer.
        plat_hostent *fwd = vlmOS_gethostbyname(confirmed);
        if (fwd != nullptr && fwd->h_length == 4 && fwd->h_addr_list != nullptr)
            for (char **a = fwd->h_addr_list; *a != nullptr; ++a)
                if (std::memcmp(*a, addr, 4) == 0) {
                    name = confirmed;
                    break;
                }
    }
    // The terminator needs a byte too: "localhost" has 9 characters, so a size of 9 fails and 10
    // succeeds. On failure out stays empty.
    if (name.size() >= size)
        return -1;
    std::memcpy(out, name.data(), name.size());
    out[name.size()] = '\0';
    return 0;
}

void csm_side_name(char *out, size_t size)
{
    if (out == nullptr || size == 0)
        return;
    // A short buffer gets a cut name, not an error: "corekit" with size 5 gives "core".
    const char *name = g_server_side.load() != 0 ? "server" : "corekit";
    const size_t n = std::min(std::strlen(name), size - 1);
    std::memcpy(out, name, n);
    out[n] = '\0';
}

void csm_set_server_side(int32_t server) { g_server_side.store(server != 0 ? 1 : 0); }
