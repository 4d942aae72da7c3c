// TEXT and BYTE values as a hostile server would stream them, read by the chunk reader of
// _sqg_blob over a scripted association.  The first byte chooses the size of the received
// buffers, the second the target (an application buffer of a few bytes with guard bytes
// after it, a buffer the runtime allocates, the application's functions) and the column
// type, the next two the size the descriptor announces.  Whatever the bytes, nothing is
// written past the buffer or past what a function was handed, the result is 0 or -1, the
// request flag is cleared, and a runtime buffer is the runtime's to free.
#include "fuzz_check.h"
#include "locator.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_blob.h"
#include "sqlrt/tests/sqli_script.h"
#include "sqliapi.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t guard = 16;
constexpr char guard_byte = 'G';

int32_t written = 0;
int32_t user_write(loc_t *, char *, int32_t count)
{
    written += count;
    return count;
}
int32_t user_open(loc_t *, int32_t, int32_t) { return 0; }
int32_t user_close(loc_t *) { return 0; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const size_t chunk = 1 + data[0] % 64;
    const uint8_t mode = data[1];
    const int32_t announced = (data[2] << 8) | data[3];
    data += 4;
    size -= 4;
    sqli_script::session sess;
    if (sess.thread == nullptr)
        return 0;
    _sqclrca(sess.thread);
    sess.play_chunks(sqli_script::bytes(data, data + size), chunk);

    tblob b{};
    b.tb_start = 1;
    b.tb_end = announced;
    b.tb_flags = static_cast<int16_t>((mode & 0x40) != 0 ? 1 : 0);
    char image[56];
    tblobstore(&b, image);
    const int32_t type = (mode & 0x80) != 0 ? 12 : 11;

    const size_t bufsize = 1 + (mode & 0x0F) * 37;
    char area[1 + 15 * 37 + guard];
    std::memset(area, guard_byte, sizeof area);
    loc_t loc{};
    loc.loc_type = type;
    switch ((mode >> 4) & 0x3) {
    case 0:
    case 3:
        loc.loc_loctype = VLM_LOC_MEMORY;
        loc.lc_union.lc_mem.lc_buffer = area;
        loc.lc_union.lc_mem.lc_bufsize = static_cast<int32_t>(bufsize);
        break;
    case 1:
        loc.loc_loctype = VLM_LOC_MEMORY;
        loc.lc_union.lc_mem.lc_bufsize = -1;
        break;
    default:
        loc.loc_loctype = VLM_LOC_USER_FUNCS;
        loc.loc_open = user_open;
        loc.loc_close = user_close;
        loc.loc_write = user_write;
        written = 0;
        break;
    }
    int32_t ind = 0;
    const int32_t rc = _sqg_blob(image, type, 56, &loc, &ind, sess.thread, nullptr);
    FUZZ_CHECK(rc == 0 || rc == -1);
    FUZZ_CHECK(sess.thread->req_active == 0);
    FUZZ_CHECK(ind >= -1 && ind <= 1);
    if (loc.loc_loctype == VLM_LOC_MEMORY && loc.lc_union.lc_mem.lc_buffer == area) {
        FUZZ_CHECK(loc.loc_xfercount <= static_cast<int32_t>(bufsize));
        for (size_t i = bufsize; i < sizeof area; ++i)
            FUZZ_CHECK(area[i] == guard_byte);
    }
    if (loc.loc_loctype == VLM_LOC_USER_FUNCS)
        FUZZ_CHECK(written == loc.loc_xfercount);
    if (loc.loc_loctype == VLM_LOC_MEMORY && (loc.lc_union.lc_mem.lc_mflags & 0x1) != 0) {
        FUZZ_CHECK(loc.loc_xfercount <= loc.lc_union.lc_mem.lc_bufsize);
        crtv_free(loc.lc_union.lc_mem.lc_buffer);
    }
    return 0;
}
