// Name lookups with retry over the operating-system layer's resolver calls.
#include "net/net_lookup.h"

#include <cstring>

#include "oslib/crt_vector.h"
#include "oslib/host_names.h"
#include "oslib/vlmos.h"

namespace {

// Resolves host and service names and copies each answer into the caller's record, so nothing
// points into the resolver's storage afterwards. The two forward lookups share one retry plan: up
// to 31 tries, the first ones back to back and the later ones spaced by net_lookup_sleep. With
// these limits the pause comes after retries 16 to 29, so a name that keeps failing costs 14
// pauses of one second. The reverse lookup asks just once.
constexpr int32_t max_retries = 30;
constexpr int32_t quick_retries = 15;

bool copy_text(char *out, size_t size, const char *text)
{
    if (text == nullptr)
        return false;
    size_t n = std::strlen(text);
    // A name that does not fit is refused, not cut, as a cut name would denote another host; 255
    // bytes is the most a 256-byte field takes.
    if (n >= size)
        return false;
    std::memcpy(out, text, n + 1);
    return true;
}

} // namespace

// Must not be null: the lookups call it without a test.
void (*net_lookup_sleep)(int32_t seconds) = vlmOS_sleep;

int32_t net_host_lookup(const char *name, net_host_rec *rec, int32_t *)
{
    if (name == nullptr || rec == nullptr || std::strlen(name) >= NET_HOST_NAME_SIZE)
        return -1;
    for (int32_t retries = 0;; ++retries) {
        plat_hostent *h = vlmOS_gethostbyname(name);
        if (h != nullptr) {
            // The length is checked before it sizes the copy into the 16-byte address, and the
            // name is copied last, so a rejected answer leaves the record unchanged.
            if (h->h_addr_list == nullptr || h->h_addr_list[0] == nullptr || h->h_length < 0 ||
                h->h_length > static_cast<int32_t>(sizeof rec->address) ||
                !copy_text(rec->name, sizeof rec->name, h->h_name))
                return -1;
            rec->family = h->h_addrtype;
            rec->length = h->h_length;
            std::memcpy(rec->address, h->h_addr_list[0], static_cast<size_t>(h->h_length));
            return 0;
        }
        // Only the resolver's "try again" is worth repeating; any other error is final.
        if (*crtv_errno() != PLAT_WSATRY_AGAIN || retries >= max_retries)
            return -1;
        if (retries > quick_retries)
            net_lookup_sleep(1);
    }
}

int32_t net_serv_lookup(const char *name, const char *proto, net_serv_rec *rec, int32_t *)
{
    if (name == nullptr || rec == nullptr || std::strlen(name) >= NET_SERV_NAME_SIZE)
        return -1;
    for (int32_t retries = 0;; ++retries) {
        *crtv_errno() = 0;
        plat_servent *s = vlmOS_getservbyname(name, proto);
        if (s != nullptr) {
            // On a little-endian machine port 443 arrives as 0xBB01 and is stored as -17663; cast
            // to 16 bits unsigned before swapping the bytes.
            rec->port = static_cast<int16_t>(s->s_port);
            if (!copy_text(rec->name, sizeof rec->name, s->s_name))
                return -1;
            std::memcpy(rec->protocol, "tcp", 4);
            return 0;
        }
        // The error word was zeroed before the call, so here 0 means no error was reported, and
        // that is the case retried; a non-zero word ends the search.
        if (*crtv_errno() != 0 || retries >= max_retries)
            return -1;
        if (retries > quick_retries)
            net_lookup_sleep(1);
    }
}

int32_t net_addr_lookup(const void *addr, int32_t len, int32_t family, net_host_rec *rec,
                        int32_t *)
{
    if (addr == nullptr || rec == nullptr || len < 0 ||
        len > static_cast<int32_t>(sizeof rec->address))
        return -1;
    plat_hostent *h = vlmOS_gethostbyaddr(static_cast<const char *>(addr), len, family);
    if (h == nullptr || !copy_text(rec->name, sizeof rec->name, h->h_name))
        return -1;
    std::memcpy(rec->address, addr, static_cast<size_t>(len));
    rec->length = len;
    rec->family = family;
    return 0;
}
