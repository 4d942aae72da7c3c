// Replies to the XA messages as a hostile server would send them, read over a scripted
// association.  The first byte chooses the size of the received buffers, the second the
// reader (an XA call's result, a recover into a small array, a branch state) and, for the
// recover, how many identifiers the caller has room for.  Whatever the bytes, the array is
// never written past its room, the count read is within it, the result is either the
// reply's end or a failure with the connection dropped, and a dropped connection is not
// read again.
#include "fuzz_check.h"
#include "sqlrt/sqli_xa.h"
#include "sqlrt/tests/sqli_script.h"
#include "sqliapi.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr int32_t room_max = 4;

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
    sess.conn.caps = 0x4;
    sess.play_chunks(sqli_script::bytes(data, data + size), chunk);
    int32_t rc = 0;
    switch (mode % 3) {
    case 0: {
        int32_t code = 0;
        rc = sqli_xa_reply(&code, sess.thread);
        FUZZ_CHECK(rc == SQ_EOT || code == XAER_RMFAIL);
        break;
    }
    case 1: {
        // A guard identifier after the caller's room shows a write past it.
        XID ids[room_max + 1];
        std::memset(ids, 0x5a, sizeof ids);
        const int32_t room = (mode / 3) % (room_max + 1);
        int32_t count = room;
        rc = sqli_xa_recover_reply(ids, &count, sess.thread);
        FUZZ_CHECK(rc != SQ_EOT || (count >= 0 && count <= room));
        FUZZ_CHECK(rc == SQ_EOT || count == XAER_RMFAIL);
        for (size_t i = static_cast<size_t>(room) * sizeof(XID); i < sizeof ids; ++i)
            FUZZ_CHECK(reinterpret_cast<const unsigned char *>(ids)[i] == 0x5a);
        break;
    }
    default: {
        int32_t state = 0;
        rc = sqli_xa_state_reply(&state, sess.thread);
        FUZZ_CHECK(rc == SQ_EOT || state == VLM_XA_STATE_FAILED);
        break;
    }
    }
    // A failure leaves the thread without its connection.
    FUZZ_CHECK(rc == SQ_EOT || sess.thread->cur_conn == nullptr);
    return 0;
}
