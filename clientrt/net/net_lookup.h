// Host and service names for the TCP transport: the platform's answers copied into records
// the caller owns, the forward lookups repeated while the resolver asks to try again.
#ifndef CLIENTRT_NET_NET_LOOKUP_H
#define CLIENTRT_NET_NET_LOOKUP_H

#include <cstdint>

constexpr int32_t NET_HOST_NAME_SIZE = 256;
constexpr int32_t NET_SERV_NAME_SIZE = 128;

struct net_host_rec {
    char name[NET_HOST_NAME_SIZE];
    int32_t family;
    int32_t length;
    uint8_t address[16];      // the first address of the answer, length bytes
};

struct net_serv_rec {
    char name[NET_SERV_NAME_SIZE];
    int32_t port;             // 16-bit port in network order, sign-extended
    char protocol[8];         // "tcp"
};

// 0 with the record filled, -1 when the name is not resolved (or does not fit the record).
// The error word is not written.
int32_t net_host_lookup(const char *name, net_host_rec *rec, int32_t *err);
int32_t net_serv_lookup(const char *name, const char *proto, net_serv_rec *rec, int32_t *err);
// One reverse lookup; the given address, length and family are stored with the name.
int32_t net_addr_lookup(const void *addr, int32_t len, int32_t family, net_host_rec *rec,
                        int32_t *err);

// The pause between late retries (seconds); tests replace it.
extern void (*net_lookup_sleep)(int32_t seconds);

#endif
