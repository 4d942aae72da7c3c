// SQLI fields as a hostile peer would send them: the first byte picks the float format, then
// each byte names the kind of the next field, read by the bounded reader from the bytes after
// the field kinds.  Every read keeps the reader's promise: a field taken lies inside the bytes,
// a short one takes nothing and asks for more than is left, a malformed one takes nothing.
#include "fuzz_check.h"
#include "sqlrt/wire/sqli_codec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

int32_t read_one(sqli_rd *rd, unsigned kind, int32_t fltmode)
{
    int32_t v = 0;
    double d = 0;
    vlm_int8_t i8{};
    dec_t dec{};
    const unsigned char *p = nullptr;
    size_t n = 0;
    switch (kind % 10) {
    case 0:
        return sqli_rd_char(rd, &v);
    case 1: {
        const size_t at = rd->pos;
        const int32_t rc = sqli_rd_short(rd, &v);
        if (rc == SQLI_RD_OK) {
            unsigned char again[SQLI_SHORT_SIZE];
            sqli_enc_short(v, again);
            FUZZ_CHECK(std::memcmp(again, rd->buf + at, sizeof again) == 0);
        }
        return rc;
    }
    case 2: {
        const int32_t rc = sqli_rd_ushort(rd, &v);
        FUZZ_CHECK(rc != SQLI_RD_OK || (v >= 0 && v <= 0xFFFF));
        return rc;
    }
    case 3: {
        const size_t at = rd->pos;
        const int32_t rc = sqli_rd_long(rd, &v);
        if (rc == SQLI_RD_OK) {
            unsigned char again[SQLI_LONG_SIZE];
            sqli_enc_long(v, again);
            FUZZ_CHECK(std::memcmp(again, rd->buf + at, sizeof again) == 0);
        }
        return rc;
    }
    case 4:
        return sqli_rd_int8(rd, &i8);
    case 5:
        return sqli_rd_float(rd, fltmode, &d);
    case 6:
        return sqli_rd_double(rd, fltmode, &d);
    case 7: {
        const int32_t rc = sqli_rd_string(rd, &p, &n);
        FUZZ_CHECK(rc != SQLI_RD_OK || (p >= rd->buf && p + n <= rd->buf + rd->pos));
        return rc;
    }
    case 8:
        return sqli_rd_bytes(rd, kind / 10, &p);
    default: {
        int32_t present = 0;
        const int32_t rc = sqli_rd_decimal(rd, &dec, &present);
        if (rc == SQLI_RD_OK && present)
            FUZZ_CHECK(dec.dec_ndgts >= 0 && dec.dec_ndgts <= DECSIZE);
        return rc;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int32_t fltmode = data[0] % 3;
    const size_t kinds = 1 + data[1] % 16; // field kinds after the two leading bytes
    if (size < 2 + kinds)
        return 0;
    const uint8_t *fields = data + 2 + kinds;
    sqli_rd rd;
    sqli_rd_init(&rd, fields, size - 2 - kinds);
    for (size_t k = 0; k < kinds; ++k) {
        const size_t before = rd.pos;
        const int32_t rc = read_one(&rd, data[2 + k], fltmode);
        FUZZ_CHECK(rd.pos <= rd.len);
        if (rc == SQLI_RD_OK) {
            FUZZ_CHECK(rd.pos >= before);
            continue;
        }
        FUZZ_CHECK(rd.pos == before);
        if (rc == SQLI_RD_MORE) {
            FUZZ_CHECK(rd.need > rd.len - rd.pos);
            break;
        }
        FUZZ_CHECK(rc == SQLI_RD_BAD);
        // A malformed field of known extent is stepped over when it is all there.
        if (rd.need == 0 || rd.need > rd.len - rd.pos)
            break;
        rd.pos += rd.need;
    }
    return 0;
}
