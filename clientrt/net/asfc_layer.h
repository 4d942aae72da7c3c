// What the connect layer's own files share besides the interface in asfc_state.h.
#ifndef CLIENTRT_NET_ASFC_LAYER_H
#define CLIENTRT_NET_ASFC_LAYER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/asfc_state.h"

// The connection block's layout for the connect state, the session record and the transport
// record, with the session headers' room.
void asfc_layout_install();
// The exchange buffer (ASFC_EXCHANGE_SIZE zeroed bytes, or null), and its release, which
// wipes it first: a request holds the password.
char *asfc_exchange_new();
void asfc_exchange_free(char *buf);
// Clears n bytes in a way the compiler keeps even when the memory is freed next.
inline void asfc_wipe(void *p, size_t n)
{
    if (p == nullptr || n == 0)
        return;
    std::memset(p, 0, n);
    __asm__ __volatile__("" : : "r"(p) : "memory");
}
// Wipes the association's send buffer, which the session layer copied a request into.
void asfc_wipe_send_buffer(asf_assoc *a);
// Wipes the bytes of a receive buffer outside its pending data [p, p + size): what was read
// from it already, such as a connect request with its password.
void asfc_wipe_spent(rscbufctl *b);
// True when the address text holds two '|'.
bool asfc_two_bars(const char *address);
// A new copy of the address text whose part after the last '|' is the transport name (at
// most 8 characters), or null when memory runs out.
char *asfc_address_with(const char *address, const char *transport);
// Empty names from the family and transport given, version and revision -1 to defaults.
void asfc_fill_proto(asf_protoinfo *pi, const char *family, const char *transport);

#endif
