// Scroll windows as a hostile server would place them, and the variable-length wire forms.
// Byte 0 chooses rows of variable size (bit 0); byte 1 the rows held (1 to 32); byte 2 the
// fixed row size (1 to 64); then the window: first and last (4 bytes each, big-endian) and
// the rows not yet delivered (1 byte), then with variable sizes one size byte a row; then
// eight fetches of 5 bytes each (direction, 4-byte row number) run through the buffer test.
// The read position must stay on a row inside the buffer whatever the window says.  The
// rest is a variable-length form converted into each kind of host, each with a buffer of
// exactly its size.
#include "fuzz_check.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_fetch.h"
#include "sqlrt/sqli_row_conv.h"
#include "sqlrt/tests/sqli_script.h"
#include "sqliapi.h"
#include "sqltypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

int32_t be32(const uint8_t *p)
{
    return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                                (static_cast<uint32_t>(p[2]) << 8) | p[3]);
}

void forms_into_hosts(const uint8_t *data, size_t size, sqlitcb *s)
{
    const auto len = static_cast<int32_t>(std::min<size_t>(size, 65536));
    std::unique_ptr<char[]> form(new char[std::max(len, 1)]);
    if (len > 0)
        std::memcpy(form.get(), data, static_cast<size_t>(len));
    const sqli_text_in copy{nullptr, nullptr};
    for (const int32_t host : {CFIXEDBINARYTYPE, CLVARCHARTYPE, CVARBINARYTYPE, CLVARCHARPTRTYPE, CBOOLEANTYPE}) {
        for (const int32_t room : {1, 8, 300}) {
            std::unique_ptr<char[]> buf(new char[static_cast<size_t>(room)]);
            vlm_Varlena v{0, 0, room, buf.get()};
            sqlvar_struct h{};
            h.sqltype = static_cast<int16_t>(host);
            const bool varlena = host == CVARBINARYTYPE || host == CLVARCHARPTRTYPE;
            h.sqllen = varlena ? static_cast<int32_t>(sizeof v) : host == CBOOLEANTYPE ? 1 : room;
            h.sqldata = varlena ? reinterpret_cast<char *>(&v) : buf.get();
            int32_t ind = 0;
            const int32_t rc = sqli_udt_to_host(form.get(), len, host, h, false, copy, &ind, s);
            FUZZ_CHECK(rc <= 0);
            FUZZ_CHECK(ind >= -1 && ind <= 32767);
            FUZZ_CHECK(h.sqldata == (varlena ? reinterpret_cast<char *>(&v) : buf.get()));
            if (varlena) {
                FUZZ_CHECK(v.vl_dat == buf.get() && v.vl_len <= room);
            }
        }
        // A runtime-owned lvarchar buffer grows to the value.
        if (host == CLVARCHARTYPE) {
            sqlvar_struct h{};
            h.sqltype = CLVARCHARTYPE;
            int32_t ind = 0;
            if (sqli_udt_to_host(form.get(), len, host, h, true, copy, &ind, s) == 0 && h.sqldata != nullptr) {
                FUZZ_CHECK(static_cast<int32_t>(std::strlen(h.sqldata)) == h.sqllen);
            }
            crtv_free_if(h.sqldata);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 12)
        return 0;
    sqli_script::session sess;
    if (sess.thread == nullptr)
        return 0;
    sqlitcb *s = sess.thread;
    const bool varsize = (data[0] & 1) != 0;
    const int32_t held = 1 + data[1] % 32;
    const int32_t tsize = 1 + data[2] % 64;
    const int32_t first = be32(data + 3);
    const int32_t last = be32(data + 7);
    const int32_t left = data[11] % (held + 1);
    data += 12;
    size -= 12;
    std::vector<int32_t> sizes(static_cast<size_t>(held) + 1, 0);
    int64_t bytes = static_cast<int64_t>(held) * tsize;
    if (varsize) {
        if (size < static_cast<size_t>(held))
            return 0;
        bytes = 0;
        for (int32_t i = 0; i < held; ++i) {
            sizes[static_cast<size_t>(i)] = 1 + data[i] % 64;
            bytes += sizes[static_cast<size_t>(i)];
        }
        data += held;
        size -= static_cast<size_t>(held);
    }
    std::unique_ptr<char[]> buf(new char[static_cast<size_t>(bytes)]);
    std::vector<char> info(sizeof(vlm_cl_tupinfo) + sizeof(int32_t) * static_cast<size_t>(held + 1));
    _vlm_cursor c{};
    c._SQCtbuf = buf.get();
    c._SQCtbsize = static_cast<int32_t>(bytes);
    c._SQCtsize = static_cast<int16_t>(tsize);
    c._SQCtcount = static_cast<int16_t>(left);
    c._SQCfirst = first;
    c._SQClast = last;
    const int32_t delivered = held - left;
    int64_t at = static_cast<int64_t>(delivered) * tsize;
    if (varsize) {
        auto *t = reinterpret_cast<vlm_cl_tupinfo *>(info.data());
        t->capacity = held;
        t->last = delivered;
        at = 0;
        for (int32_t i = 0; i < held; ++i) {
            t->sizes[i] = sizes[static_cast<size_t>(i)];
            if (i < delivered)
                at += sizes[static_cast<size_t>(i)];
        }
        c._SQCcl_num = 1;
        c._SQCcl_tupleinfo = t;
    }
    c._SQCtuple = buf.get() + at;
    for (int step = 0; step < 8 && size >= 5; ++step, data += 5, size -= 5) {
        int32_t direction = 1 + data[0] % 8;
        int32_t row = be32(data + 1);
        _sqclrca(s);
        const int32_t where = sqli_scroll_inbuf(&c, &direction, &row, s);
        FUZZ_CHECK(where >= -1 && where <= 1);
        FUZZ_CHECK(c._SQCtuple >= c._SQCtbuf && c._SQCtuple <= c._SQCtbuf + c._SQCtbsize);
        FUZZ_CHECK(c._SQCtcount >= 0 && c._SQCtcount <= held);
        if (where == 0) {
            // Served from the buffer: a whole row lies at the read position.
            FUZZ_CHECK(c._SQCtcount >= 1);
            const int32_t row_size = sqli_fetch_row_size(&c);
            FUZZ_CHECK(c._SQCtuple + row_size <= c._SQCtbuf + c._SQCtbsize);
            // Deliver it, as FETCH does.
            --c._SQCtcount;
            c._SQCtuple += row_size;
            if (varsize)
                ++c._SQCcl_tupleinfo->last;
        }
    }
    forms_into_hosts(data, size, s);
    return 0;
}
