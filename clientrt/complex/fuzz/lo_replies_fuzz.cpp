// SQ_LODATA replies as a hostile server would send them, read by a read and a write over a
// scripted association.  The first byte chooses the size of the received buffers, the second
// the operation (a read into a buffer of the count the third byte gives, or a write), the
// long piece lengths and a seek.  Whatever the bytes, nothing lands past the requested
// count, a read returns no more than it asked for, and the exchange ends with the request
// flag cleared.
#include "fuzz_check.h"
#include "sqlrt/tests/sqli_script.h"
#include "sqliapi.h"
#include "vlmlo.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const size_t chunk = 1 + data[0] % 32;
    const uint8_t mode = data[1];
    const int32_t count = data[2] * 257 % 70001;
    data += 3;
    size -= 3;
    sqli_script::session sess;
    if (sess.thread == nullptr)
        return 0;
    sess.conn.caps = (mode & 0x2) != 0 ? 0x2000u : 0u;
    sess.play_chunks(sqli_script::bytes(data, data + size), chunk);
    constexpr size_t guard = 32;
    std::vector<char> buf(static_cast<size_t>(count) + guard, '#');
    int32_t err = -5;
    vlm_int8_t offset{};
    vlm_int8cvint(7, &offset);
    const bool seek = (mode & 0x4) != 0;
    if ((mode & 0x1) == 0) {
        const int32_t n = seek ? vlm_lo_readwithseek(0, buf.data(), count, &offset, 0, &err)
                               : vlm_lo_read(0, buf.data(), count, &err);
        FUZZ_CHECK(n >= -1 && n <= count);
        FUZZ_CHECK(n == -1 || err == 0);
    } else {
        std::memset(buf.data(), 'w', static_cast<size_t>(count));
        const int32_t n = seek ? vlm_lo_writewithseek(0, buf.data(), count, &offset, 0, &err)
                               : vlm_lo_write(0, buf.data(), count, &err);
        FUZZ_CHECK(n >= -1);
    }
    for (size_t i = static_cast<size_t>(count); i < buf.size(); ++i)
        FUZZ_CHECK(buf[i] == '#');
    FUZZ_CHECK(sess.thread->req_active == 0);
    return 0;
}
