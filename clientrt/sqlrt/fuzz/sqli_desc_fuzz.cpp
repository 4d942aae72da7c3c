// Statement descriptions as a hostile server would send them, read by the SQ_DESCRIBE
// reader over a scripted association.  The first byte chooses the size of the received
// buffers, the second the server form (extended types or not), VARCHAR padding and the
// block's state bits; the rest is the message after its code.  Whatever the bytes, a
// block that keeps columns has a row buffer, names that end inside the name table and, for
// rows of one size, columns inside the row; a block that keeps none has no name table.
#include "fuzz_check.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/tests/sqli_script.h"
#include "sqliapi.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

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
    sess.conn.caps = (mode & 0x1) != 0 ? uint32_t{SQLI_CAP_KWS} : 0u;
    sess.conn.pad_varchar = (mode & 0x2) != 0 ? 1 : 0;
    sess.play_chunks(sqli_script::bytes(data, data + size), chunk);

    _vlm_cursor c{};
    c._SQCstmttype = -1;
    c._SQCsqlid = -1;
    if ((mode & 0x4) != 0)
        c._SQCflags |= 0x200;
    if ((mode & 0x8) != 0)
        c._SQCflags |= 0x80000;
    if ((mode & 0x10) != 0) {
        c._SQCflags |= 0x4000;
        c._SQCcl_num = 3;
    }
    // Read twice: a second description replaces what the first one left.
    for (int round = 0; round < 2; ++round) {
        _sqg_desc(&c, sess.thread);
        const auto *f = static_cast<const sqli_coldesc *>(c._SQCfields);
        FUZZ_CHECK((c._SQCnfields == 0) == (f == nullptr));
        if (c._SQCnfields == 0) {
            FUZZ_CHECK(c._SQCstrtab == nullptr);
            continue;
        }
        // (A statement read past keeps the columns of the last one, with no room for rows.)
        FUZZ_CHECK(c._SQCtbuf != nullptr && c._SQCtuple == c._SQCtbuf && c._SQCtbsize >= 0);
        FUZZ_CHECK(c._SQCtsize >= 0);
        const auto *names = static_cast<const char *>(c._SQCstrtab);
        FUZZ_CHECK(names != nullptr);
        for (int i = 0; i < c._SQCnfields; ++i) {
            // The sanitizers see a name that runs past its table.
            FUZZ_CHECK(std::strlen(names + f[i].cd_nameoff) < 0x10000);
            FUZZ_CHECK(f[i].cd_start >= 0);
            if (c._SQCcl_num == 0 && c._SQCtbsize > 0)
                FUZZ_CHECK(f[i].cd_start + sqli_colpacklen(f[i].cd_type, f[i].cd_length) <= c._SQCtsize);
            FUZZ_CHECK((f[i].cd_typename == nullptr) == (f[i].cd_typelen == 0));
            FUZZ_CHECK((f[i].cd_ownername == nullptr) == (f[i].cd_ownerlen == 0));
            if (f[i].cd_typename != nullptr)
                FUZZ_CHECK(std::strlen(f[i].cd_typename) <= static_cast<size_t>(f[i].cd_typelen));
        }
        if (c._SQCstmttype == 6 && c._SQCtsize > 0)
            FUZZ_CHECK(static_cast<int64_t>(c._SQCtcount) * c._SQCtsize <= c._SQCtbsize);
    }
    sqli_desc_block_free(&c);
    return 0;
}
