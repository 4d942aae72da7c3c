// Windows Sockets 1.1 host and service lookups over this system's resolver.
#include "platform/resolver.h"
#include "platform/threads.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Answers host, service and computer name questions in Winsock's shape from the system's resolver
// calls. The lookups first ask scripted() for a planned error, then check their arguments, then
// ask the system. Host and service results are copied into thread-local records, and the caller
// gets pointers into them, good until the same thread repeats that kind of lookup. Winsock errors
// go to a per-thread slot, while the computer name call reports through plat_set_last_error. The
// scripts and the host name override are shared by all threads under g_hook_mu.
constexpr uint32_t error_buffer_overflow = 111;
constexpr size_t max_host_name = 255;

// A successful host or service lookup sets this to 0, but a successful plat_gethostname leaves the
// earlier error standing.
thread_local int32_t t_wsa_error = 0;

// A host entry whose texts and address bytes it owns.
struct host_record {
    std::string name;
    std::vector<std::string> aliases;
    std::vector<std::string> addrs;   // 4 bytes each
    std::vector<char *> alias_ptrs;
    std::vector<char *> addr_ptrs;
    plat_hostent ent{};

    // Call this after the last change to name, aliases or addrs: the pointers lead straight into
    // those strings, and a later change could leave them dangling.
    plat_hostent *publish()
    {
        alias_ptrs.clear();
        for (auto &a : aliases)
            alias_ptrs.push_back(a.data());
        alias_ptrs.push_back(nullptr);
        addr_ptrs.clear();
        for (auto &a : addrs)
            addr_ptrs.push_back(a.data());
        // Callers find the end of a list by its null entry, so two addresses make three pointers.
        addr_ptrs.push_back(nullptr);
        ent.h_name = name.data();
        ent.h_aliases = alias_ptrs.data();
        ent.h_addrtype = PLAT_AF_INET;
        ent.h_length = 4;
        ent.h_addr_list = addr_ptrs.data();
        return &ent;
    }
};

struct serv_record {
    std::string name;
    std::string proto;
    std::vector<std::string> aliases;
    std::vector<char *> alias_ptrs;
    plat_servent ent{};
};

// Names and addresses have separate records, so a lookup by address leaves the thread's last
// result by name intact.
thread_local host_record t_byname;
thread_local host_record t_byaddr;
thread_local serv_record t_serv;

// Scripted failures and the host name override of the test hook (plain arrays: nothing
// to construct at load time).
constexpr int32_t script_max = 64;
// The errors from next up to count are still to be handed out; with both at zero, as at load time,
// calls run for real.
struct script {
    int32_t errors[script_max];
    int32_t count;
    int32_t next;
};
std::mutex g_hook_mu;
script g_scripts[PLAT_RESOLVE_CALLS];
bool g_have_hostname = false;
char g_hostname[max_host_name + 1];

// The scripted error of this call, or 0 to run it for real.
int32_t scripted(plat_resolver_call call)
{
    std::lock_guard<std::mutex> lock(g_hook_mu);
    script &s = g_scripts[call];
    if (s.next >= s.count)
        return 0;
    // An entry of 0 is used up as well but lets its call run, so the script 5, 0, 7 fails the
    // first and third calls.
    return s.errors[s.next++];
}

bool system_hostname(std::string &out)
{
    {
        std::lock_guard<std::mutex> lock(g_hook_mu);
        if (g_have_hostname) {
            out = g_hostname;
            return true;
        }
    }
    // The last byte is kept out of the call's reach and stays zero, so the text is terminated even
    // when a long name is cut.
    char buf[max_host_name + 2] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return false;
    out = buf;
    return true;
}

int32_t fail(int32_t code)
{
    t_wsa_error = code;
    return -1;
}

int32_t wsa_of_gai(int rc)
{
    switch (rc) {
    case EAI_NONAME:
        return PLAT_WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return PLAT_WSATRY_AGAIN;
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        return PLAT_WSANO_DATA;
    case EAI_MEMORY:
        return PLAT_WSAENOBUFS;
    default:
        return PLAT_WSANO_RECOVERY;
    }
}

} // namespace

extern "C" {

// The low byte is the major version and the high byte the minor: 0x0101 is 1.1 and passes, 0x0001
// is 1.0 and is refused, 0x0002 is 2.0 and passes. Errors are returned directly and not put into
// the per-thread slot.
int32_t plat_wsa_startup(uint16_t version)
{
    if (int32_t e = scripted(PLAT_RESOLVE_STARTUP); e != 0)
        return e;
    const unsigned major = version & 0xFFu;
    const unsigned minor = version >> 8;
    if (major < 1 || (major == 1 && minor < 1))
        return PLAT_WSAVERNOTSUPPORTED;
    return 0;
}

int32_t plat_wsa_cleanup(void) { return 0; }

int32_t plat_wsa_get_last_error(void) { return t_wsa_error; }

void plat_wsa_set_last_error(int32_t code) { t_wsa_error = code; }

int32_t plat_gethostname(char *name, int32_t len)
{
    if (int32_t e = scripted(PLAT_RESOLVE_HOSTNAME); e != 0)
        return fail(e);
    if (name == nullptr || len <= 0)
        return fail(PLAT_WSAEFAULT);
    std::string host;
    if (!system_hostname(host))
        return fail(PLAT_WSANO_RECOVERY);
    // The terminator needs room too: a name of 4 characters takes a len of at least 5.
    if (host.size() >= static_cast<size_t>(len))
        return fail(PLAT_WSAEFAULT);
    std::memcpy(name, host.c_str(), host.size() + 1);
    return 0;
}

struct plat_hostent *plat_gethostbyname(const char *name)
{
    if (int32_t e = scripted(PLAT_RESOLVE_BYNAME); e != 0) {
        fail(e);
        return nullptr;
    }
    if (name == nullptr) {
        fail(PLAT_WSAEFAULT);
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo *res = nullptr;
    int rc = ::getaddrinfo(name, nullptr, &hints, &res);
    if (rc != 0) {
        fail(wsa_of_gai(rc));
        return nullptr;
    }
    host_record &r = t_byname;
    // Only the first entry carries the canonical name; without one, the name asked for stands in.
    r.name = res->ai_canonname != nullptr ? res->ai_canonname : name;
    r.aliases.clear();
    r.addrs.clear();
    for (addrinfo *a = res; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in))
            continue;
        const auto *sin = reinterpret_cast<const sockaddr_in *>(a->ai_addr);
        std::string bytes(reinterpret_cast<const char *>(&sin->sin_addr), 4);
        bool seen = false;
        for (const auto &b : r.addrs)
            seen = seen || b == bytes;
        // Repeated addresses are dropped by comparing their four bytes, and the resolver's order
        // is kept.
        if (!seen)
            r.addrs.push_back(bytes);
    }
    ::freeaddrinfo(res);
    if (r.addrs.empty()) {
        fail(PLAT_WSANO_DATA);
        return nullptr;
    }
    t_wsa_error = 0;
    return r.publish();
}

struct plat_hostent *plat_gethostbyaddr(const char *addr, int32_t len, int32_t type)
{
    if (int32_t e = scripted(PLAT_RESOLVE_BYADDR); e != 0) {
        fail(e);
        return nullptr;
    }
    if (addr == nullptr || len < 4) {
        fail(PLAT_WSAEFAULT);
        return nullptr;
    }
    if (type != PLAT_AF_INET) {
        fail(PLAT_WSAEAFNOSUPPORT);
        return nullptr;
    }
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    std::memcpy(&sin.sin_addr, addr, 4);
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes an address without a name an error; otherwise its dotted text would come
    // back as if it were a host name.
    int rc = ::getnameinfo(reinterpret_cast<const sockaddr *>(&sin), sizeof sin, host,
                           sizeof host, nullptr, 0, NI_NAMEREQD);
    if (rc != 0) {
        fail(wsa_of_gai(rc));
        return nullptr;
    }
    host_record &r = t_byaddr;
    r.name = host;
    r.aliases.clear();
    // The bytes are copied before the old list is replaced, so addr may point into this thread's
    // previous result.
    r.addrs.assign(1, std::string(addr, 4));
    t_wsa_error = 0;
    return r.publish();
}

struct plat_servent *plat_getservbyname(const char *name, const char *proto)
{
    if (int32_t e = scripted(PLAT_RESOLVE_SERVICE); e != 0) {
        fail(e);
        return nullptr;
    }
    if (name == nullptr) {
        fail(PLAT_WSAEFAULT);
        return nullptr;
    }
    servent se{};
    servent *found = nullptr;
    std::vector<char> buf(1024);
    int rc;
    // The buffer doubles from 1024 up to 65536 bytes while the entry does not fit; if the last
    // size is still too small, the lookup ends as PLAT_WSANO_DATA.
    while ((rc = ::getservbyname_r(name, proto, &se, buf.data(), buf.size(), &found)) == ERANGE &&
           buf.size() < 65536)
        buf.resize(buf.size() * 2);
    if (rc != 0 || found == nullptr) {
        fail(PLAT_WSANO_DATA);
        return nullptr;
    }
    serv_record &r = t_serv;
    // The texts in se lie in buf, which ends with this call, so they are copied into the thread's
    // record.
    r.name = se.s_name;
    r.proto = se.s_proto != nullptr ? se.s_proto : "";
    r.aliases.clear();
    for (char **a = se.s_aliases; a != nullptr && *a != nullptr; ++a)
        r.aliases.emplace_back(*a);
    r.alias_ptrs.clear();
    for (auto &a : r.aliases)
        r.alias_ptrs.push_back(a.data());
    r.alias_ptrs.push_back(nullptr);
    r.ent.s_name = r.name.data();
    r.ent.s_aliases = r.alias_ptrs.data();
    // The 16 bits are kept but may read as negative: port 443 on a little-endian machine is
    // 0xBB01, here -17663.
    r.ent.s_port = static_cast<int16_t>(se.s_port);   // already in network order
    r.ent.s_proto = r.proto.data();
    t_wsa_error = 0;
    return &r.ent;
}

int plat_get_computer_name(char *buf, uint32_t *size)
{
    if (int32_t e = scripted(PLAT_RESOLVE_COMPUTERNAME); e != 0) {
        plat_set_last_error(static_cast<uint32_t>(e));
        return 0;
    }
    if (size == nullptr) {
        plat_set_last_error(87);
        return 0;
    }
    std::string host;
    if (!system_hostname(host)) {
        plat_set_last_error(1117);
        return 0;
    }
    // A name without a dot is taken whole. For example, "db-server-northeast.local" becomes
    // "DB-SERVER-NORTH", cut at 15 characters.
    std::string name = host.substr(0, host.find('.'));
    if (name.size() > 15)
        name.resize(15);
    for (char &c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The size counts the terminator on failure but not on success: for a 15-character name, an
    // incoming 15 is too small and is set to 16, while a successful call sets 15.
    if (buf == nullptr || *size <= name.size()) {
        *size = static_cast<uint32_t>(name.size() + 1);
        plat_set_last_error(error_buffer_overflow);
        return 0;
    }
    std::memcpy(buf, name.c_str(), name.size() + 1);
    *size = static_cast<uint32_t>(name.size());
    return 1;
}

void plat_resolver_script(enum plat_resolver_call call, const int32_t *errors, int32_t count)
{
    if (call < 0 || call >= PLAT_RESOLVE_CALLS)
        return;
    std::lock_guard<std::mutex> lock(g_hook_mu);
    script &s = g_scripts[call];
    // A new script replaces what was left of the old one. Null errors or a count of 0 just clears
    // it, and entries past script_max are dropped.
    s.count = 0;
    s.next = 0;
    for (int32_t i = 0; errors != nullptr && i < count && i < script_max; ++i)
        s.errors[s.count++] = errors[i];
}

void plat_resolver_set_hostname(const char *name)
{
    std::lock_guard<std::mutex> lock(g_hook_mu);
    // A null or too long name removes the override, which brings the system's own name back.
    g_have_hostname = name != nullptr && std::strlen(name) <= max_host_name;
    if (g_have_hostname)
        std::strcpy(g_hostname, name);
}

void plat_resolver_reset(void)
{
    std::lock_guard<std::mutex> lock(g_hook_mu);
    for (auto &s : g_scripts)
        s.count = s.next = 0;
    g_have_hostname = false;
}

} // extern "C"
