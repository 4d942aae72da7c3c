// The layout of a message file, shared by its reader, its generator and the tests.  All
// integers are big-endian:
//   0  magic (2): MSGF_MAGIC_SHORT or MSGF_MAGIC_LONG
//   2  number of index entries (2)
//   4  index, sorted by ascending message number (signed)
//   .. texts, each at the offset its entry gives, not terminated
// A short entry is number (2, signed), text length (2), text offset from the start of the
// file (4); a long entry has a 4-byte number.
#ifndef CLIENTRT_CORE_MSGFILE_FORMAT_H
#define CLIENTRT_CORE_MSGFILE_FORMAT_H

#include <cstdint>

constexpr uint16_t MSGF_MAGIC_SHORT = 0xFE68;
constexpr uint16_t MSGF_MAGIC_LONG = 0xFE69;
constexpr uint32_t MSGF_HEADER_SIZE = 4;
constexpr uint32_t MSGF_SHORT_ENTRY = 8;
constexpr uint32_t MSGF_LONG_ENTRY = 10;
constexpr uint32_t MSGF_MAX_ENTRIES = 0xFFFF;
constexpr uint32_t MSGF_MAX_TEXT = 0xFFFF;

struct msgf_entry {
    int32_t number;
    uint16_t length;
    uint32_t offset;
};

inline uint32_t msgf_get(const unsigned char *p, int width)
{
    uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | p[i];
    return v;
}

inline void msgf_put(unsigned char *p, uint32_t v, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<unsigned char>(v & 0xFF);
        v >>= 8;
    }
}

inline msgf_entry msgf_decode(const unsigned char *p, bool long_entry)
{
    msgf_entry e{};
    if (long_entry) {
        e.number = static_cast<int32_t>(msgf_get(p, 4));
        p += 4;
    } else {
        e.number = static_cast<int16_t>(msgf_get(p, 2));
        p += 2;
    }
    e.length = static_cast<uint16_t>(msgf_get(p, 2));
    e.offset = msgf_get(p + 2, 4);
    return e;
}

inline void msgf_encode(unsigned char *p, const msgf_entry &e, bool long_entry)
{
    if (long_entry) {
        msgf_put(p, static_cast<uint32_t>(e.number), 4);
        p += 4;
    } else {
        msgf_put(p, static_cast<uint16_t>(static_cast<int16_t>(e.number)), 2);
        p += 2;
    }
    msgf_put(p, e.length, 2);
    msgf_put(p + 2, e.offset, 4);
}

// One row of the number-range table: the file that holds the messages whose absolute number
// lies in low..high.  A zero product code ends the table.
struct msg_range {
    int32_t product;
    int32_t low;
    int32_t high;
    const char *file;
};

#endif
