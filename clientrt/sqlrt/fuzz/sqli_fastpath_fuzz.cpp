// Replies to fast-path calls as a hostile server would send them, read by the lookup and the
// execution over a scripted association.  The first byte chooses the size of the received
// buffers, the second the call (a lookup with or without a parameter record, an execution
// into one to four output items of mixed kinds, with or without a record) and the server's
// capability bits.  Whatever the bytes, no value lands outside its item, a failed lookup
// leaves the handle and the record as they were, and the call ends.
#include "clientfile_sandbox.h"
#include "fuzz_check.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_fastpath.h"
#include "sqlrt/tests/sqli_script.h"
#include "sqliapi.h"
#include "sqltypes.h"
#include "vlmfparam.h"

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

namespace {

void free_record(tq_fparam *fp)
{
    crtv_free_if(fp->retType);
    crtv_free_if(fp->retNull);
    crtv_free_if(fp->argType);
    crtv_free_if(fp->argNull);
}

// The output items: a text buffer, a text item to be allocated, an INTEGER, a DECIMAL of
// length 0 with a buffer, a var-binary item to be allocated, a collection.
struct outputs {
    char text[16] = {};
    int32_t integer = 0;
    dec_t decimal{};
    vlm_collection_t coll{};
    int16_t ind[6] = {};
    sqlvar_struct items[6]{};

    outputs()
    {
        const struct {
            int16_t type;
            int32_t len;
            void *data;
        } kinds[] = {
            {CCHARTYPE, sizeof text, text}, {CCHARTYPE, 0, nullptr}, {CINTTYPE, 4, &integer},
            {CDECIMALTYPE, 0, &decimal},    {CVARBINARYTYPE, 0, nullptr},
            {CCOLLECTIONTYPE, sizeof coll, &coll},
        };
        for (int i = 0; i < 6; ++i) {
            items[i].sqltype = kinds[i].type;
            items[i].sqllen = kinds[i].len;
            items[i].sqldata = static_cast<char *>(kinds[i].data);
            items[i].sqlind = &ind[i];
        }
    }
    ~outputs()
    {
        for (int i : {1, 4}) {
            if (items[i].sqldata == nullptr)
                continue;
            if (i == 4)
                crtv_free_if(reinterpret_cast<vlm_Varlena *>(items[i].sqldata)->vl_dat);
            crtv_free(items[i].sqldata);
        }
    }
    outputs(const outputs &) = delete;
    outputs &operator=(const outputs &) = delete;
};

} // namespace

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
    sess.conn.caps = ((mode & 0x10) != 0 ? 0x4u : 0u) | ((mode & 0x20) != 0 ? 0x8u : 0u) |
                     ((mode & 0x40) != 0 ? 0x200u : 0u);
    sess.play_chunks(sqli_script::bytes(data, data + size), chunk);
    const bool with_record = (mode & 0x80) != 0;
    tq_fparam fp{};
    fp.id = 17;
    if ((mode & 0x1) == 0) {
        int32_t handle = -5;
        const int32_t rc = _sqgetroutine("function f(integer)", with_record ? &fp : nullptr, &handle,
                                         sess.thread);
        if (rc != 0) {
            FUZZ_CHECK(handle == -5);
            FUZZ_CHECK(fp.id == 17 && fp.magic == 0 && fp.retType == nullptr && fp.argType == nullptr);
        } else if (with_record) {
            FUZZ_CHECK(fp.magic == TQ_FPARAM_MAGIC);
            FUZZ_CHECK(fp.nrets >= 0 && fp.nargs >= 0);
        }
    } else {
        outputs o;
        // Items 0 to 3, or 2 to 5, by the mode.
        const int first = (mode & 0x2) != 0 ? 2 : 0;
        const auto count = static_cast<int16_t>(1 + ((mode >> 2) & 0x3));
        int16_t arg = 3;
        sqlvar_struct in_item{};
        in_item.sqltype = CSHORTTYPE;
        in_item.sqllen = 2;
        in_item.sqldata = reinterpret_cast<char *>(&arg);
        sqlda in{};
        in.sqld = 1;
        in.sqlvar = &in_item;
        sqlda out{};
        out.sqld = count;
        out.sqlvar = &o.items[first];
        _sqfastpath(9, &in, &out, with_record ? &fp : nullptr, sess.thread);
        FUZZ_CHECK(fp.id == 17 && fp.retType == nullptr);
        FUZZ_CHECK(o.items[0].sqldata == o.text && o.items[2].sqldata == reinterpret_cast<char *>(&o.integer));
    }
    free_record(&fp);
    FUZZ_CHECK(sess.thread->req_active == 0);
    return 0;
}
