// The object the large-object benchmarks move: 64 MiB of xorshift bytes (no run the server
// or a compressor could shorten), written and read in 1 MiB calls.
#ifndef BENCH_LO_PAYLOAD_H
#define BENCH_LO_PAYLOAD_H

#include <cstdint>
#include <string>

namespace kit_bench {

constexpr int32_t lo_call_size = 1 << 20;
constexpr int32_t lo_calls = 64;
constexpr int64_t lo_object_size = int64_t{lo_call_size} * lo_calls;

inline const std::string &lo_payload()
{
    static const std::string v = [] {
        std::string s(static_cast<size_t>(lo_object_size), '\0');
        uint32_t x = 2463534242u;
        for (char &c : s) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        return s;
    }();
    return v;
}

} // namespace kit_bench

#endif
