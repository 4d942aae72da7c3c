// Reply batches as a hostile server would send them, read by the reply loop and its readers
// over a scripted association.  The first byte chooses the size of the received buffers, the
// second the statement block the rows go to (fixed rows of a small buffer, rows of variable
// size, or no description at all) and the server's capability word.  Whatever the bytes, a
// row never lands outside the row buffer, the counts stay consistent with what was stored,
// and the loop ends.
#include "fuzz_check.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_reply.h"
#include "sqlrt/tests/sqli_script.h"
#include "sqliapi.h"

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
    if (size < 2)
        return 0;
    const size_t chunk = 1 + data[0] % 32;
    const uint8_t mode = data[1];
    data += 2;
    size -= 2;
    sqli_script::session sess;
    if (sess.thread == nullptr)
        return 0;
    _sqclrca(sess.thread);
    sess.conn.caps = (mode & 0x4) != 0 ? uint32_t{SQLI_CAP_KWS} : 0u;
    sess.play_chunks(sqli_script::bytes(data, data + size), chunk);

    // A fixed-row buffer with guard bytes on both sides.
    constexpr int16_t row = 6;
    constexpr int rows = 3;
    constexpr size_t guard = 16;
    std::vector<char> area(guard + row * rows + guard, 'G');
    _vlm_cursor c{};
    switch (mode % 3) {
    case 0:
        c._SQCtsize = row;
        c._SQCtbsize = row * rows;
        c._SQCtbuf = area.data() + guard;
        c._SQCtuple = c._SQCtbuf;
        break;
    case 1:
        c._SQCcl_num = 1;
        break;
    default:
        break;
    }
    c._SQCstmttype = (mode & 0x8) != 0 ? SQC_STMT_INSERT : 2;
    sqli_roundtrip(&c, 0, sess.thread);

    if (mode % 3 == 0) {
        for (size_t i = 0; i < guard; ++i) {
            FUZZ_CHECK(area[i] == 'G');
            FUZZ_CHECK(area[area.size() - 1 - i] == 'G');
        }
        FUZZ_CHECK(c._SQCtcount >= 0 && c._SQCtcount <= rows);
        FUZZ_CHECK(c._SQCtuple - c._SQCtbuf == static_cast<ptrdiff_t>(c._SQCtcount) * row);
    } else if (mode % 3 == 1) {
        if (const vlm_cl_tupinfo *t = c._SQCcl_tupleinfo; t != nullptr) {
            FUZZ_CHECK(t->last <= t->capacity);
            FUZZ_CHECK(c._SQCtuple - c._SQCtbuf <= c._SQCtbsize);
        }
        crtv_free_if(c._SQCtbuf);
        crtv_free_if(c._SQCcl_tupleinfo);
    } else {
        FUZZ_CHECK(c._SQCtcount == 0);
    }
    FUZZ_CHECK(sess.thread->req_active == 0);
    return 0;
}
