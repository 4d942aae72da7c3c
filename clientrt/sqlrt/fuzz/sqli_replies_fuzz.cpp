// Replies as a hostile server would send them, read through the buffered field I/O over a
// scripted association.  The first byte chooses the size of the received buffers, the second
// what reads them: the server information reader, the version exchange, or a run of field
// readers whose kinds follow.  Whatever the bytes, reads stay inside the buffers delivered,
// the server text stays terminated inside its record, and a connection that is dropped is
// not read again.
#include "fuzz_check.h"
#include "sqlrt/sqli_server.h"
#include "sqlrt/tests/sqli_script.h"
#include "sqliapi.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void read_fields(sqli_iobuf *io, const uint8_t *kinds, size_t nkinds)
{
    for (size_t k = 0; k < nkinds; ++k) {
        vlm_int8_t i8{};
        dec_t dec{};
        tblob tb{};
        unsigned char bytes[64];
        switch (kinds[k] % 12) {
        case 0: FUZZ_CHECK(sqli_getchar(io) >= 0 && sqli_getchar(io) <= 255); break;
        case 1: sqli_getshort(io); break;
        case 2: FUZZ_CHECK(sqli_getushort(io) <= 0xFFFF); break;
        case 3: sqli_getlong(io); break;
        case 4: sqli_getint8(&i8, io); break;
        case 5: sqli_getfloat(io); break;
        case 6: sqli_getdouble(io); break;
        case 7:
            sqli_getdecimal(&dec, io);
            FUZZ_CHECK(dec.dec_ndgts >= 0 && dec.dec_ndgts <= DECSIZE);
            break;
        case 8: sqli_gettblob(&tb, io); break;
        case 9: sqli_getbytes(bytes, kinds[k] % sizeof bytes, io); break;
        case 10: sqli_skip(sqli_getushort(io), io); break;
        default: sqli_skipblobs(1 + kinds[k] % 3, io); break;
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
    if (size < 2)
        return 0;
    const size_t chunk = 1 + data[0] % 16;
    const uint8_t mode = data[1];
    data += 2;
    size -= 2;
    sqli_script::session sess;
    if (sess.thread == nullptr)
        return 0;
    _sqclrca(sess.thread);
    switch (mode % 3) {
    case 0: {
        sess.conn.caps = SQLI_CAP_INFO;
        sess.play_chunks(sqli_script::bytes(data, data + size), chunk);
        vlm_srvinfo_t info;
        const int32_t rc = _iqsrvinfo(&info);
        FUZZ_CHECK(rc == 0 || rc == -1);
        FUZZ_CHECK(std::memchr(info.si_text, '\0', sizeof info.si_text) != nullptr);
        break;
    }
    case 1: {
        sess.play_chunks(sqli_script::bytes(data, data + size), chunk);
        uint32_t caps = 0;
        const int32_t rc = sqli_negotiate(sess.thread, &caps, 0);
        FUZZ_CHECK(rc == 0 || sess.thread->cur_conn == nullptr);
        FUZZ_CHECK(std::strlen(sess.conn.version) <= 8);
        break;
    }
    default: {
        const size_t nkinds = size > 0 ? 1 + data[0] % 32 : 0;
        if (size < 1 + nkinds)
            return 0;
        sess.io.io_fltmode = mode % 3;
        sess.play_chunks(sqli_script::bytes(data + 1 + nkinds, data + size), chunk);
        read_fields(&sess.io, data + 1, nkinds);
        break;
    }
    }
    return 0;
}
