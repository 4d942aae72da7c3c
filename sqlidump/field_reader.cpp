// Fields that go on beyond the current record.  The writer cuts a send buffer wherever its
// room ends, inside any field, so every field, of fixed width or not, is read across the
// records of its direction; a record of the other direction ends the field unfinished.
#include <cstring>

#include "sqlidump/sqlidump.h"

namespace sqlidump {

uint32_t bytes_left(const dump_state &st, const field_pos &fp)
{
    return fp.at < st.packet_len ? st.packet_len - fp.at : 0;
}

bool next_record(dump_state &st, field_pos &fp)
{
    if (st.opt.verbose)
        std::fprintf(stderr, "SYNC %d\n", static_cast<int>(bytes_left(st, fp)));
    const char direction = st.direction;
    fp.at = 0;
    if (read_record(st) != 0) {
        st.status = 1;
        st.stop = stop_kind::ended;
        return false;
    }
    if (st.direction != direction) {
        std::fprintf(st.out, "\nERROR: Read too far.\n");
        st.stop = stop_kind::too_far;
        return false;
    }
    return true;
}

bool take_bytes(dump_state &st, field_pos &fp, void *out, size_t n)
{
    auto *o = static_cast<unsigned char *>(out);
    while (n > 0) {
        if (bytes_left(st, fp) == 0 && !next_record(st, fp))
            return false;
        const size_t k = n < bytes_left(st, fp) ? n : bytes_left(st, fp);
        if (k == 0)
            continue;   // a record of no bytes: on to the next
        if (o != nullptr) {
            std::memcpy(o, st.packet + fp.at, k);
            o += k;
        }
        fp.at += static_cast<uint32_t>(k);
        n -= k;
    }
    return true;
}

bool step_bytes(dump_state &st, field_pos &fp, size_t n) { return take_bytes(st, fp, nullptr, n); }

bool take_short(dump_state &st, field_pos &fp, int16_t *v)
{
    unsigned char b[2];
    if (!take_bytes(st, fp, b, 2))
        return false;
    *v = static_cast<int16_t>(b[0] << 8 | b[1]);
    return true;
}

bool take_long(dump_state &st, field_pos &fp, int32_t *v)
{
    unsigned char b[4];
    if (!take_bytes(st, fp, b, 4))
        return false;
    *v = static_cast<int32_t>(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
    return true;
}

void skip_pad(dump_state &st, field_pos &fp, size_t len)
{
    if ((len & 1) != 0 && bytes_left(st, fp) > 0)
        ++fp.at;
}

} // namespace sqlidump
