// Reply batches as a hostile server would send them, read by the reply loop and its readers
// over a scripted association.  The first byte chooses the size of the received buffers, the
// second the statement block the rows go to (fixed rows of a small buffer, rows of variable
// size, or no description at all) and the server's capability word.  Whatever the bytes, a
// row never lands outside the row buffer, the counts stay consistent with what was stored,
// and the loop ends.  A description in the reply gives the block a buffer of its own.
#include "clientfile_sandbox.h"
#include "fuzz_check.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/tests/sqli_script.h"
#include "sqliapi.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    // A reply may ask for client files: they are opened in memory only.
    fuzz_sandbox::client_files_in_memory();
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

    // A fixed-row buffer the block owns, since a description replaces it; sized exactly,
    // so that the sanitizers see a row written past it.
    constexpr int16_t row = 6;
    constexpr int rows = 3;
    _vlm_cursor c{};
    char *given = nullptr;
    switch (mode % 3) {
    case 0:
        given = static_cast<char *>(crtv_malloc(row * rows));
        if (given == nullptr)
            return 0;
        c._SQCtsize = row;
        c._SQCtbsize = row * rows;
        c._SQCtbuf = given;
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

    // Whether the block is as the harness gave it, no description having changed it.
    const bool as_given = c._SQCfields == nullptr && c._SQCstrtab == nullptr &&
                          c._SQCtbuf == given && (mode % 3 != 0 || (c._SQCtsize == row &&
                                                                   c._SQCtbsize == row * rows));
    if (mode % 3 == 0 && as_given) {
        FUZZ_CHECK(c._SQCtcount >= 0 && c._SQCtcount <= rows);
        FUZZ_CHECK(c._SQCtuple - c._SQCtbuf == static_cast<ptrdiff_t>(c._SQCtcount) * row);
    } else if (mode % 3 == 2 && as_given) {
        FUZZ_CHECK(c._SQCtcount == 0);
    } else if (c._SQCfields != nullptr && c._SQCcl_num == 0 && c._SQCstmttype != SQC_STMT_INSERT) {
        // Described: rows fill the fresh buffer from its start.
        FUZZ_CHECK(c._SQCtuple >= c._SQCtbuf && c._SQCtuple - c._SQCtbuf <= c._SQCtbsize);
    }
    if (const vlm_cl_tupinfo *t = c._SQCcl_tupleinfo; t != nullptr && c._SQCcl_num > 0) {
        FUZZ_CHECK(t->last <= t->capacity);
        FUZZ_CHECK(c._SQCtuple - c._SQCtbuf <= c._SQCtbsize);
    }
    sqli_desc_block_free(&c);
    FUZZ_CHECK(sess.thread->req_active == 0);
    return 0;
}
