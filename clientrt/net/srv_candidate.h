// Connection candidates, database names, the identity of the process and of a peer, and the
// login choice and check.  Shared by the network layer's files.
#ifndef CLIENTRT_NET_SRV_CANDIDATE_H
#define CLIENTRT_NET_SRV_CANDIDATE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/asf.h"
#include "net/asfc_records.h"
#include "net/srvdir.h"

// Login kinds of a credential.
constexpr int32_t ASF_LOGIN_NONE = 0;
constexpr int32_t ASF_LOGIN_USER = 1;      // user and password
constexpr int32_t ASF_LOGIN_MODULE = 16;   // supplied by a communication-support module
constexpr int32_t ASF_LOGIN_OSUSER = 17;   // the current operating-system user, no password


constexpr int32_t SRV_CANDIDATE_MAX = 101;
constexpr int32_t SRV_STATUS_PLACEHOLDER = -25559;   // a DBPATH server missing from the directory
constexpr size_t SRV_DB_MAX = 260;                   // database part of a text
constexpr size_t SRV_PATH_MAX = 260;

// One way of reaching the database.  A placeholder (status not 0) has names and options but
// no address text and no login.
struct srv_candidate {
    char family[8];
    char transport[8];
    char *server;
    char *database;
    int32_t address_kind;   // 1: text
    char *address;          // host | service | transport
    int32_t login_kind;
    char *user;
    char *password;
    int32_t login_word1;
    int32_t login_word2;
    int32_t status;
    srv_options options;
};

// The ordered candidates, allocated zero-filled in one piece; the list owns every text.
struct srv_candidate_list {
    int32_t count;
    srv_candidate slots[SRV_CANDIDATE_MAX];
};

// Frees every counted candidate's texts and the list (null does nothing).
void asf_srvlist_free(srv_candidate_list *list);

// Builds the candidate list of an address value.  0 with *out set, or -1 with asfcode set
// (oserr 0, errstr the server name for -25555) and nothing returned.
int32_t srv_resolve(asf_callctl *ctl, int32_t no_dbpath, const asf_credential *login,
                    const asf_address *address, srv_candidate_list **out);
// One candidate per counted entry of the list, in chain order; stops at the first error.
int32_t srv_candidates_for_list(asf_callctl *ctl, const srv_entry_list *entries, const char *database,
                                const asf_credential *login, srv_candidate_list *list,
                                const char *server_text, int32_t status);
// Appends one candidate; -1 for a missing entry or list, or a full list.
int32_t srv_candidate_add(asf_callctl *ctl, const srv_entry *entry, const char *database,
                          const asf_credential *login, srv_candidate_list *list, const char *server_text,
                          int32_t status);
// Builds the candidate's address text (kind 1) from its entry.  0, -1 (program path too
// long) or -406.
int32_t srv_candidate_address(const srv_entry *entry, srv_candidate *cand);
// The explicit form "server|service|protocol|options" into the list's first slot.  0, -1
// (incomplete, a field too long, login refused), -406 or an option error.
int32_t srv_candidate_explicit(srv_candidate_list *list, const asf_credential *login, int32_t status,
                               const asf_address *address);

// Database texts.
// Splits an address text of kind 3: server (room 129) and database (room 261).  0, -909 or
// -906.
int32_t srv_split_dbtext(const char *text, char *server, char *database);
// Appends the candidates of the DBPATH search.  0 or the last error.
int32_t srv_dbpath_search(asf_callctl *ctl, const char *database, const srv_entry_list *defaults,
                          const asf_credential *login, srv_candidate_list *list, srv_entry_list *extra);
// 1 for a "vz" entry on this very host (exact comparison with rhostname), else 0.
int32_t srv_is_local_vz(const srv_entry *entry);
// A local "vz" database as its absolute path (room 261) in out; *copy receives the entry.
// 0, or -1 when the result does not fit.
int32_t srv_local_dbpath(asf_callctl *ctl, const srv_entry *entry, const char *database, srv_entry *copy,
                         char *out);
// 1 for a family reached through the local gateway program, else 0.
int32_t srv_is_gateway_family(const char *family);
// The three address parts of a gateway candidate.  0, or -1 when a part does not fit.
int32_t srv_gateway_address(const srv_entry *entry, char *host, size_t host_size, char *program,
                            size_t program_size, char *transport, size_t transport_size);

// The program an "ipcpip" entry starts.  0, or -1 when the path is over 260 characters.
int32_t srv_ipcpip_program(const srv_entry *entry, std::string &program);

extern "C" VLM_API int32_t _gpdbenv(const char *spec, char *server, int32_t server_size, char *database,
                                    int32_t database_size, int32_t *path_flag, int32_t *dslash_flag);

// The identity of the process or of a peer.
struct asf_identity {
    int32_t reserved;
    int32_t pid;
    int32_t word;
    char *host;
    char *computer;
    char *third;        // process: current directory; peer: as its connect request carried it
    int32_t uid;
    int32_t gid;
    int32_t peer_uid;   // results of a peer check
    int32_t peer_gid;
    char *peer_user;
};

// Fills the process identity.  0, -406, -922 or -25557 (null record).
int32_t asf_identity_fill(asf_identity *id);
// Resets an identity for a new open, accept or listen (texts freed).
void asf_identity_clear(asf_identity *id);

// Chooses and stores the candidate's login.  0, -1 (no record, no caller login, refused by
// the hook: -25540 recorded in the sqlca) or -406.
int32_t srv_candidate_login(const char *server, const asf_credential *login, srv_candidate *cand);

// The authorisation hook of the SQL layer: non-zero accepts the login record, which it may
// change.
int32_t sqli_auth_hook(srv_login *record);

// Trust flags of the accepting side: bit 0 is the entry's option s (the trusted-hosts file
// is allowed); ASF_TRUST_VOUCHED says that the transport itself proved who the peer is (the
// peer credentials of a local socket, the local pipe's own user).  Without it no
// password-less shortcut applies.
constexpr uint32_t ASF_TRUST_HOSTS_FILE = 0x1;
constexpr uint32_t ASF_TRUST_VOUCHED = 0x100;

// The login a peer presented and the mark that it has been verified.
struct asf_peer_login {
    asf_credential cred;
    int32_t verified;
};

// What the communication-support modules report for a kind-16 peer: 1 with the verified
// user's ids and name (owned copy), 0 when they verified nobody, negative on an error.
using asf_csm_verify_fn = int32_t (*)(void *request, void *assoc_state, int32_t *uid, int32_t *gid, char **user);
void asf_set_csm_verify(asf_csm_verify_fn fn);

// Error numbers of the login check.
constexpr int32_t ASF_E_LOGIN_PASSWORD = -951;
constexpr int32_t ASF_E_LOGIN_NOHOST = -954;
constexpr int32_t ASF_E_LOGIN_REFUSED = -956;
constexpr int32_t ASF_E_LOGIN_KIND = -25561;
constexpr int32_t ASF_E_NOT_VERIFIED = -25590;
constexpr int32_t ASF_E_HOOK_REFUSED = -25540;

// The accepting side's check of a peer's login.  0, or -1 with oserr set.
int32_t sqli_verify_login(asf_callctl *ctl, asf_peer_login *peer, const char *peer_host, int32_t kind,
                          const asf_identity *peer_id, uint32_t trust, int32_t *uid, int32_t *gid, char **user,
                          const char *service, void *request, void *assoc_state);
// User validation with the trusted-host rules.  0, -951, -954 or -956.
int32_t login_check(const char *user, const char *password, const char *client_host, uint32_t trust,
                    int32_t *uid, int32_t *gid, char *user_out, size_t user_out_size);
// The setting that names the trusted-hosts file.
constexpr const char *ASF_TRUSTED_HOSTS_SETTING = "VELMORTAHOSTSEQUIV";
// 1 when the trusted-hosts file trusts the user from the client host, else 0.
int32_t trusted_host_check(const char *user, const char *client_host);

// The host name of a peer from its IPv4 address (network order): loopback is "localhost",
// a reverse name counts only when it resolves forward to the same address, else the dotted
// numbers.  0, or -1 when the answer does not fit.
int32_t asf_peer_host_name(const unsigned char addr[4], char *out, size_t size);

// The name under which this library picks its entries in the communication-support
// configuration: "corekit", or "server" once the process has said it is a server.
void csm_side_name(char *out, size_t size);
void csm_set_server_side(int32_t server);

// The login check that the modules of accepted associations are given: login_check's, unless
// the process sets its own (a server with a user table of its own); null sets login_check's
// again.
typedef int32_t (*csm_login_check_fn)(const char *user, const char *password, const char *client_host,
                                      uint32_t trust, int32_t *uid, int32_t *gid, char *name,
                                      size_t name_size);
void csm_set_login_check(csm_login_check_fn fn);

#endif
