// Connection candidates: an address value (nothing, a server name, a database text or an
// explicit address) turned into the ordered list of ways to reach the database.
#include "net/srv_candidate.h"
#include "net/asf_pack.h"

#include "net/net_support.h"
#include "oslib/crt_vector.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// srv_resolve drives the work: it checks the arguments, settles the credential, finds the server
// entries and has one candidate appended for each. The helpers return raw codes, and resolve_fail
// turns these into the fields of ctl and a plain -1. Candidates are built in place in the
// zero-filled list, and a slot belongs to the list once count covers it. A helper that fails must
// therefore empty its own slot, while srv_resolve drops the whole list, so a caller gets a
// complete list or none.
constexpr int32_t err_internal = -25557;

// Copies by length, because the views passed in may point into the middle of a longer text. An
// empty view gives an allocated "", so null means that memory ran out.
char *cand_dup(std::string_view s)
{
    auto *p = static_cast<char *>(crtv_malloc(s.size() + 1));
    if (p == nullptr)
        return nullptr;
    if (!s.empty())
        std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    return p;
}

// Copies at most 7 bytes over a zeroed slot, which keeps the name terminated; a longer name is cut
// without an error.
void cand_put_name(char (&slot)[8], const char *text)
{
    std::memset(slot, 0, sizeof slot);
    std::memcpy(slot, text, strnlen(text, sizeof slot - 1));
}

// Frees what one candidate owns and empties it.
void cand_free_one(srv_candidate &c)
{
    crtv_free_if(c.server);
    crtv_free_if(c.database);
    crtv_free_if(c.address);
    crtv_free_if(c.user);
    crtv_free_if(c.password);
    crtv_free_if(c.options.module);
    std::memset(&c, 0, sizeof c);
}

// A bare -1 from a helper carries no reason, so it is reported as err_internal. errstr is written
// for SRV_ERR_NOT_FOUND alone and otherwise keeps its content.
int32_t resolve_fail(asf_callctl *ctl, int32_t code, const char *server)
{
    if (code == -1)
        code = err_internal;
    ctl->asfcode = code;
    ctl->oserr = 0;
    if (code == SRV_ERR_NOT_FOUND && server != nullptr) {
        std::strncpy(ctl->errstr, server, ASF_ERRSTR_SIZE - 1);
        ctl->errstr[ASF_ERRSTR_SIZE - 1] = '\0';
    }
    return -1;
}

// The fields of an explicit address, empty fields skipped.
bool cand_explicit_fields(std::string_view text, std::string_view (&fields)[4], int32_t &n)
{
    n = 0;
    while (!text.empty()) {
        size_t bar = text.find('|');
        std::string_view f = bar == std::string_view::npos ? text : text.substr(0, bar);
        text = bar == std::string_view::npos ? std::string_view{} : text.substr(bar + 1);
        if (f.empty())
            continue;
        // A fifth non-empty field ends the scan and is ignored. Since empty fields take no
        // position, "h||vzipcpip" gives two fields with the protocol second, which the caller
        // refuses as incomplete.
        if (n == 4)
            break;
        fields[n++] = f;
    }
    // Greatest lengths in field order: server, service, protocol, options.
    static constexpr size_t limits[4] = {256, 128, 16, 256};
    for (int32_t i = 0; i < n; ++i)
        if (fields[i].size() > limits[i])
            return false;
    return true;
}

} // namespace

void asf_srvlist_free(srv_candidate_list *list) { asf_candidate_list_free(0, list); }

int32_t srv_candidate_address(const srv_entry *entry, srv_candidate *cand)
{
    std::string text;
    // The family is tested before the transport, so a gateway entry takes its address from
    // srv_gateway_address even if its own transport is "ipcpip". In both program forms the middle
    // part is a program path instead of the service.
    if (srv_is_gateway_family(entry->family) != 0) {
        char host[1024], program[512], transport[8];
        if (srv_gateway_address(entry, host, sizeof host, program, sizeof program, transport, sizeof transport) != 0)
            return -1;
        text = std::string(host) + "|" + program + "|" + transport;
    } else if (std::strcmp(entry->transport, "ipcpip") == 0) {
        std::string program;
        if (srv_ipcpip_program(entry, program) != 0)
            return -1;
        text = std::string(entry->host) + "|" + program + "|ipcpip";
    } else {
        text = std::string(entry->host) + "|" + entry->service + "|" + entry->transport;
    }
    cand->address_kind = 1;
    // The old pointer is overwritten without being freed, so the candidate must not own an address
    // yet.
    cand->address = cand_dup(text);
    return cand->address != nullptr ? 0 : SRV_ERR_NO_MEMORY;
}

int32_t srv_candidate_add(asf_callctl *ctl, const srv_entry *entry, const char *database,
                          const asf_credential *login, srv_candidate_list *list, const char *server_text,
                          int32_t status)
{
    if (entry == nullptr || list == nullptr || list->count >= SRV_CANDIDATE_MAX)
        return -1;
    std::string db = database != nullptr ? database : "";
    bool named = server_text != nullptr && *server_text != '\0';
    // The path is made absolute only when the address text named no server. server_text is that
    // text's server part, not the name of the entry being added.
    if (!named && database != nullptr && *database != '\0' && srv_is_local_vz(entry) != 0) {
        char local[SRV_DB_MAX + 1];
        srv_entry copy{};
        if (int32_t rc = srv_local_dbpath(ctl, entry, database, &copy, local); rc != 0)
            return rc;
        db = local;
    }
    // Drops one trailing slash: "/data/" becomes "/data", while "/" alone is kept.
    if (db.size() > 1 && db.back() == '/')
        db.pop_back();
    srv_candidate &c = list->slots[list->count];
    std::memset(&c, 0, sizeof c);
    c.status = status;
    cand_put_name(c.family, entry->family);
    cand_put_name(c.transport, srv_is_gateway_family(entry->family) != 0 ? "ipcpip" : entry->transport);
    int32_t rc = srv_options_parse(entry, &c.options);
    if (rc == 0) {
        c.server = cand_dup(entry->name);
        c.database = cand_dup(db);
        if (c.server == nullptr || c.database == nullptr)
            rc = SRV_ERR_NO_MEMORY;
    }
    if (rc == 0 && status == 0) {
        rc = srv_candidate_address(entry, &c);
        if (rc == 0)
            rc = srv_candidate_login(entry->name, login, &c);
    }
    // The slot is not counted yet, so freeing the list would miss its texts; they must be released
    // here.
    if (rc != 0) {
        cand_free_one(c);
        return rc;
    }
    ++list->count;
    return 0;
}

// Candidates added before an error stay in the list, and the caller has to free it. An entry that
// finds all 101 slots taken ends the walk with -1, as does a chain shorter than its count.
int32_t srv_candidates_for_list(asf_callctl *ctl, const srv_entry_list *entries, const char *database,
                                const asf_credential *login, srv_candidate_list *list,
                                const char *server_text, int32_t status)
{
    if (entries == nullptr)
        return -1;
    const srv_entry *e = entries->head;
    for (int32_t i = 0; i < entries->count; ++i, e = e->next) {
        if (e == nullptr)
            return -1;
        if (int32_t rc = srv_candidate_add(ctl, e, database, login, list, server_text, status); rc != 0)
            return rc;
    }
    return 0;
}

// Writes slot 0 and sets count to 1 whatever the list held, so it needs an empty list. The
// database stays null in this form.
int32_t srv_candidate_explicit(srv_candidate_list *list, const asf_credential *login, int32_t status,
                               const asf_address *address)
{
    srv_candidate &c = list->slots[0];
    std::memset(&c, 0, sizeof c);
    c.status = status;
    std::string_view fields[4];
    int32_t n = 0;
    if (!cand_explicit_fields(address->text != nullptr ? address->text : "", fields, n))
        return -1;
    std::string server(n > 0 ? fields[0] : std::string_view{});
    if (srv_candidate_login(server.c_str(), login, &c) != 0) {
        cand_free_one(c);
        return -1;
    }
    // The transport slot holds the protocol name after its two-letter family; a name whose
    // rest does not fit the slot is refused rather than cut into a different transport.
    if (n < 3 || fields[2].size() < 3 || fields[2].size() - 2 >= sizeof c.transport) {
        cand_free_one(c);
        return -1;
    }
    std::string protocol(fields[2]);
    // "vzipcpip" gives family "vz" and transport "ipcpip". The check above lets through names of 3
    // to 9 characters, so both parts are non-empty and fit.
    std::memcpy(c.family, protocol.data(), 2);
    cand_put_name(c.transport, protocol.c_str() + 2);
    c.server = cand_dup(server);
    c.address_kind = 1;
    // Rebuilt from the parsed fields, so skipped empty fields and the options stay out:
    // "h||s|vzipcpip|x" is stored as "h|s|vzipcpip".
    c.address = cand_dup(server + "|" + std::string(fields[1]) + "|" + protocol);
    int32_t rc = c.server != nullptr && c.address != nullptr ? 0 : SRV_ERR_NO_MEMORY;
    if (rc == 0 && n == 4) {
        // srv_options_parse reads an entry, so a zeroed temporary one carries the fields; the
        // zeros keep the shortened strncpy copies terminated.
        srv_entry e{};
        std::strncpy(e.transport, c.transport, sizeof e.transport - 1);
        std::strncpy(e.family, c.family, sizeof e.family - 1);
        std::string opts(fields[3]);
        std::strncpy(e.options, opts.c_str(), sizeof e.options - 1);
        rc = srv_options_parse(&e, &c.options);
    }
    if (rc != 0) {
        cand_free_one(c);
        return rc;
    }
    list->count = 1;
    return 0;
}

int32_t srv_resolve(asf_callctl *ctl, int32_t no_dbpath, const asf_credential *login,
                    const asf_address *address, srv_candidate_list **out)
{
    // Without ctl there is nowhere to report a code. *out is first written after the argument
    // checks, so a refused argument leaves it unchanged.
    if (ctl == nullptr)
        return -1;
    if (login == nullptr || address == nullptr || out == nullptr)
        return resolve_fail(ctl, ASF_E_BADARG, nullptr);
    int32_t kind = address->kind;
    // Kinds 0 and 7 ignore the text and go to the default server.
    bool needs_text = kind == 1 || kind == 3;
    if ((kind != 0 && kind != 1 && kind != 3 && kind != 7) ||
        (needs_text && (address->text == nullptr || *address->text == '\0')) ||
        (login->kind != ASF_LOGIN_NONE && login->kind != ASF_LOGIN_USER && login->kind != ASF_LOGIN_MODULE))
        return resolve_fail(ctl, ASF_E_BADARG, nullptr);
    *out = nullptr;
    auto *list = static_cast<srv_candidate_list *>(crtv_zalloc(sizeof(srv_candidate_list)));
    if (list == nullptr)
        return resolve_fail(ctl, SRV_ERR_NO_MEMORY, nullptr);

    // A shallow copy, so the switch to the operating-system user leaves the caller's credential
    // alone. osuser must live as long as cred, which may point into it.
    asf_credential cred = *login;
    char osuser[257];
    // A user login with an empty name also becomes the operating-system user, and its password is
    // dropped.
    if (cred.kind == ASF_LOGIN_NONE || (cred.kind == ASF_LOGIN_USER && (cred.user == nullptr || *cred.user == '\0'))) {
        if (os_login_name(osuser, sizeof osuser) != 0) {
            crtv_free(list);
            return resolve_fail(ctl, ASF_E_NOT_VERIFIED, nullptr);
        }
        cred.kind = ASF_LOGIN_OSUSER;
        cred.user = osuser;
        cred.password = nullptr;
    }

    // Both start empty because kinds 0 and 7 never fill them, yet the branches below and
    // resolve_fail read them.
    char server[SRV_NAME_MAX + 1] = "";
    char database[SRV_DB_MAX + 1] = "";
    int32_t rc = 0;
    if (kind == 3)
        rc = srv_split_dbtext(address->text, server, database);
    if (rc == 0 && kind == 1) {
        rc = srv_candidate_explicit(list, &cred, 0, address);
    } else if (rc == 0) {
        srv_entry group{};
        srv_entry_list entries{};
        // A null name makes service1 take the configured default server, whose absence has an
        // error code of its own.
        rc = service1(0, server[0] != '\0' ? server : nullptr, &group);
        if (rc == 0 && std::strcmp(group.protocol, "group") == 0) {
            int32_t g = srv_group_expand(0, group.name, &group, &entries);
            if (g < 0)
                rc = g;
        } else if (rc == 0) {
            // srv_entry_list_free frees each node, so a single server needs a heap copy; group
            // itself is on the stack.
            auto *one = static_cast<srv_entry *>(crtv_zalloc(sizeof(srv_entry)));
            if (one == nullptr) {
                rc = err_internal;
            } else {
                *one = group;
                one->next = nullptr;
                entries = {1, one};
            }
        }
        // The first entry's family decides for the whole list, also when a group was expanded.
        if (rc == 0 && kind == 3 && address->text[0] == '/' && address->text[1] == '/' && entries.head != nullptr &&
            (std::strcmp(entries.head->family, "vk") == 0 || std::strcmp(entries.head->family, "vx") == 0)) {
            std::string_view db(database);
            // A lone leading slash is dropped: "/stores" becomes "stores", while "/a/b" stays a
            // path. Moving db.size() bytes, 7 here, carries the terminator along.
            if (db.size() > 0 && db[0] == '/' && db.find('/', 1) == std::string_view::npos)
                std::memmove(database, database + 1, db.size());
        }
        if (rc == 0) {
            // Passing a null database stores an empty one and skips both the local path and the
            // DBPATH search.
            if ((server[0] != '\0' && database[0] == '\0') || kind == 7)
                rc = srv_candidates_for_list(ctl, &entries, nullptr, &cred, list, server, 0);
            else {
                rc = srv_candidates_for_list(ctl, &entries, database, &cred, list, server, 0);
                // The search runs after the default server's own candidates are in, so what it
                // appends is ranked behind them.
                if (rc == 0 && no_dbpath == 0 && server[0] == '\0') {
                    srv_entry_list extra{};
                    rc = srv_dbpath_search(ctl, database, &entries, &cred, list, &extra);
                    srv_entry_list_free(&extra);
                }
            }
        }
        // Must follow the DBPATH search, which still reads these entries.
        srv_entry_list_free(&entries);
    }
    if (rc != 0) {
        asf_srvlist_free(list);
        return resolve_fail(ctl, rc, server);
    }
    *out = list;
    return 0;
}
