// Host names, lookups and domain completion over the platform's socket-library calls.
#include "oslib/host_names.h"

#include "oslib/crt_vector.h"
#include "oslib/os_leaf_lock.h"
#include "platform/registry.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr uint16_t sock_version = 0x0101;   // 1.1
constexpr size_t domain_size = 256;
constexpr size_t host_name_room = 256;
constexpr int32_t err_fault = 14;
constexpr char domain_key[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";

// -1 before the first lookup; 0 while the first caller starts the library; 1 afterwards.
std::atomic<int32_t> g_sock_word{-1};
// Result of the one start attempt. A failure is remembered too, and is not retried until
// sock_lib_release.
std::atomic<bool> g_sock_ok{false};

os_leaf_lock g_domain_mu;
bool g_domain_read = false;
char g_domain[domain_size];

os_leaf_lock g_computer_mu;
char g_computer[16];

// The caller holds g_domain_mu. Every failure leaves g_domain empty, which host_complete_domain
// takes as no domain to add.
void read_domain()
{
    g_domain[0] = '\0';
    plat_hkey key = nullptr;
    if (plat_reg_open_key(PLAT_HKEY_LOCAL_MACHINE, domain_key, &key) != PLAT_ERROR_SUCCESS)
        return;
    char buf[domain_size];
    uint32_t type = 0;
    uint32_t size = sizeof buf;
    int32_t rc = plat_reg_query_value(key, "Domain", &type, buf, &size);
    // Closed before the result is tested, so no return path leaves the key open.
    plat_reg_close_key(key);
    if (rc != PLAT_ERROR_SUCCESS || type != PLAT_REG_SZ || size == 0)
        return;
    // Registry text need not end in a NUL, so the search stops at the number of bytes delivered.
    // Without a NUL in 256 bytes n is 256, and the name is dropped rather than cut.
    size_t n = strnlen(buf, size < sizeof buf ? size : sizeof buf);
    if (n >= sizeof buf)
        return;
    std::memcpy(g_domain, buf, n);
    g_domain[n] = '\0';
}

// The calling thread's copy of its last reverse-lookup answer.
struct reverse_record {
    std::vector<char> name;
    std::vector<std::string> aliases;
    std::vector<std::string> addrs;
    // These arrays point into the strings above, so they are valid only while those strings stay
    // unchanged.
    std::vector<char *> alias_ptrs;
    std::vector<char *> addr_ptrs;
    plat_hostent ent{};
};

// An answer lasts until the same thread's next successful platform reverse lookup, or until the
// thread ends.
thread_local reverse_record t_reverse;

plat_hostent *copy_entry(const plat_hostent &from)
{
    reverse_record &r = t_reverse;
    const char *name = from.h_name != nullptr ? from.h_name : "";
    size_t n = std::strlen(name);
    // At least 256 bytes, so that the domain can be appended in place. A 300-character name gets
    // 301 bytes, which leaves no room, and stays as it is.
    r.name.assign(n + 1 > host_name_room ? n + 1 : host_name_room, '\0');
    std::memcpy(r.name.data(), name, n);
    r.aliases.clear();
    for (char **a = from.h_aliases; a != nullptr && *a != nullptr; ++a)
        r.aliases.emplace_back(*a);
    r.addrs.clear();
    const size_t len = from.h_length > 0 ? static_cast<size_t>(from.h_length) : 0;
    // Addresses are binary and may contain zero bytes, so they are copied by length and not as C
    // strings.
    for (char **a = from.h_addr_list; a != nullptr && *a != nullptr; ++a)
        r.addrs.emplace_back(*a, len);
    // Pointers are collected after the list is complete, because a growing vector moves its
    // strings and would leave earlier pointers dangling.
    r.alias_ptrs.clear();
    for (auto &a : r.aliases)
        r.alias_ptrs.push_back(a.data());
    r.alias_ptrs.push_back(nullptr);
    r.addr_ptrs.clear();
    for (auto &a : r.addrs)
        r.addr_ptrs.push_back(a.data());
    r.addr_ptrs.push_back(nullptr);
    host_complete_domain(r.name.data(), r.name.size());
    r.ent.h_name = r.name.data();
    r.ent.h_aliases = r.alias_ptrs.data();
    r.ent.h_addrtype = from.h_addrtype;
    r.ent.h_length = from.h_length;
    r.ent.h_addr_list = r.addr_ptrs.data();
    return &r.ent;
}

} // namespace

bool sock_lib_started() { return g_sock_word.load() != -1; }

void sock_lib_release()
{
    // Nothing to undo when no start was ever tried.
    if (g_sock_word.load() == -1)
        return;
    // The exchange lets one caller see true, so a successful start is matched by one cleanup.
    if (g_sock_ok.exchange(false))
        plat_wsa_cleanup();
    g_sock_word.store(-1);
}

bool sock_lib_ensure()
{
    if (g_sock_word.load(std::memory_order_acquire) != 1) {
        // fetch_add returns the old value, so of several first callers just the one that gets -1
        // starts the library.
        if (g_sock_word.fetch_add(1) == -1)
            g_sock_ok.store(plat_wsa_startup(sock_version) == 0);
        // Stored after a failed start as well; later calls then go straight to g_sock_ok.
        g_sock_word.store(1, std::memory_order_release);
    }
    return g_sock_ok.load();
}

const char *host_domain()
{
    os_leaf_hold lock(g_domain_mu);
    if (!g_domain_read) {
        read_domain();
        // Set even when no domain was found, so the registry is not read again until
        // host_domain_forget.
        g_domain_read = true;
    }
    return g_domain;
}

// Works in place. False means name is unchanged: it is null, already has a dot, no domain is
// known, or the result would not fit.
bool host_complete_domain(char *name, size_t size)
{
    if (name == nullptr || std::strchr(name, '.') != nullptr)
        return false;
    const char *domain = host_domain();
    size_t n = std::strlen(name);
    size_t d = std::strlen(domain);
    // Counts the dot and the NUL: "pc1" with "lab.local" needs 3 + 1 + 9 + 1 = 14 bytes.
    if (d == 0 || n + 1 + d + 1 > size)
        return false;
    name[n] = '.';
    // The dot has overwritten the old NUL; copying d + 1 bytes brings the domain's own.
    std::memcpy(name + n + 1, domain, d + 1);
    return true;
}

void host_domain_forget()
{
    os_leaf_hold lock(g_domain_mu);
    // The old text stays in g_domain until the next host_domain call reads it anew.
    g_domain_read = false;
}

int32_t vlmOS_gethostname(char *buf, int32_t size)
{
    if (buf == nullptr || size <= 0) {
        *crtv_errno() = err_fault;
        return -1;
    }
    // If the socket library cannot start or gives no name, the computer name in lower case takes
    // its place.
    if (!sock_lib_ensure() || plat_gethostname(buf, size) != 0) {
        const char *computer = vlmOS_computername();
        if (computer == nullptr || std::strlen(computer) >= static_cast<size_t>(size)) {
            *crtv_errno() = err_fault;
            return -1;
        }
        size_t i = 0;
        // The cast matters because tolower is undefined for negative char values.
        for (; computer[i] != '\0'; ++i)
            buf[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(computer[i])));
        buf[i] = '\0';
    }
    // A domain that does not fit is no error: the short name is returned with 0.
    host_complete_domain(buf, static_cast<size_t>(size));
    return 0;
}

plat_hostent *vlmOS_gethostbyname(const char *name)
{
    // The platform's own entry is handed out, not a per-thread copy as in vlmOS_gethostbyaddr.
    plat_hostent *r = plat_gethostbyname(name);
    *crtv_errno() = r != nullptr ? 0 : plat_wsa_get_last_error();
    return r;
}

plat_servent *vlmOS_getservbyname(const char *name, const char *proto)
{
    plat_servent *r = plat_getservbyname(name, proto);
    *crtv_errno() = r != nullptr ? 0 : plat_wsa_get_last_error();
    return r;
}

plat_hostent *vlmOS_gethostbyaddr(const char *addr, int32_t len, int32_t type)
{
    plat_hostent *r = plat_gethostbyaddr(addr, len, type);
    if (r == nullptr) {
        *crtv_errno() = plat_wsa_get_last_error();
        return nullptr;
    }
    // The copy allocates; running out of memory becomes a null result with an error number, so no
    // bad_alloc reaches the caller.
    try {
        plat_hostent *copy = copy_entry(*r);
        *crtv_errno() = 0;
        return copy;
    } catch (const std::bad_alloc &) {
        *crtv_errno() = PLAT_WSAENOBUFS;
        return nullptr;
    }
}

int32_t vlmOS_sockerrno() { return plat_wsa_get_last_error(); }

char *vlmOS_computername()
{
    os_leaf_hold lock(g_computer_mu);
    // Filled locally first, so a failed query leaves the last good name in g_computer.
    char name[sizeof g_computer];
    uint32_t size = sizeof name;
    if (!plat_get_computer_name(name, &size))
        return nullptr;
    // On success size is the length without the NUL, hence the extra byte: 15 characters fill all
    // 16.
    std::memcpy(g_computer, name, size + 1);
    return g_computer;
}

// Copies the local host name (at most 255 characters) into buf, cut to size - 1 characters;
// the last byte of the buffer is always a NUL.  0, or -1 with the error number set to the
// last socket error (10014 when there is none) when the name cannot be had or size < 1.
extern "C" VLM_API int32_t rhostname(char *buf, int32_t size)
{
    auto fail = [] {
        int32_t e = vlmOS_sockerrno();
        *crtv_errno() = e != 0 ? e : PLAT_WSAEFAULT;
        return -1;
    };
    if (buf == nullptr || size < 1)
        return fail();
    // Set before the lookup, so the last byte is NUL on the failure path too.
    buf[size - 1] = '\0';
    char host[host_name_room];
    if (vlmOS_gethostname(host, sizeof host) != 0) {
        buf[0] = '\0';
        return fail();
    }
    size_t n = std::strlen(host);
    // With size 8, "build-server" (12 characters) is cut to n = 7 and buf receives "build-s".
    if (n > static_cast<size_t>(size - 1))
        n = static_cast<size_t>(size - 1);
    std::memcpy(buf, host, n);
    buf[n] = '\0';
    return 0;
}
