// A session of the SQL runtime for benchmarks of its reading: sends go nowhere, the one
// send buffer is handed out without the scripted double's bookkeeping (its error text is
// formatted on every answer), and receives play `stream` in buffers of `buffer_size`
// bytes, from the start again once it is used up.  Install the bodies on the association
// services after making a `sqli_script::session`.
#pragma once

#include <benchmark/benchmark.h>

#include "core/tcb.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/tests/sqli_script.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace lean_session {

constexpr size_t buffer_size = 4096;

// The bytes the receives play, and where the next received buffer starts.
inline std::vector<unsigned char> stream;
inline size_t stream_pos = 0;
inline rscbufctl recv_buf{};

inline int32_t lean_send(asf_callctl *ctl, asf_assoc_state *, rscbufctl *buf)
{
    asf_buf_reset(buf);
    ctl->asfcode = 0;
    return 0;
}

inline int32_t lean_getbuffer(asf_callctl *ctl, asf_assoc_state *, asf_request *req)
{
    sqli_script::active->sbuf.type = -1;
    req->u.getbuffer.buf = &sqli_script::active->sbuf;
    ctl->asfcode = 0;
    return 0;
}

inline int32_t lean_receive(asf_callctl *ctl, asf_assoc_state *, asf_request *req)
{
    if (stream_pos >= stream.size())
        stream_pos = 0;
    const size_t n = std::min(buffer_size, stream.size() - stream_pos);
    recv_buf.p = reinterpret_cast<char *>(stream.data() + stream_pos);
    recv_buf.size = static_cast<int32_t>(n);
    stream_pos += n;
    req->u.receive.bufflag = -1;
    req->u.receive.buf = &recv_buf;
    ctl->asfcode = 0;
    return 0;
}

// The runtime attached for the life of one benchmark.
struct runtime {
    runtime() { clientrt_dll_main(RT_PROCESS_ATTACH); }
    ~runtime() { clientrt_dll_main(RT_PROCESS_DETACH); }
};

// The lean send bodies installed on the association services of the session just made.
inline void lean_sends()
{
    asf_services.send_body = lean_send;
    asf_services.rows[ASF_GETBUFFER].fn = lean_getbuffer;
}

// What WRITE (called with the session) sends over a scripted session whose send buffer holds
// it all, kept as `stream`.
template <class write_fn>
void capture_stream(write_fn write)
{
    runtime rt;
    sqli_script::session sess(1 << 20);
    write(sess);
    sqli_flush(&sess.io);
    stream = sess.d.sent_stream;
}

// The baseline: `stream` copied once through WINDOW, a buffer of buffer_size bytes.
inline void copy_through(std::vector<unsigned char> &window)
{
    for (size_t at = 0; at < stream.size(); at += buffer_size) {
        const size_t n = std::min(buffer_size, stream.size() - at);
        std::memcpy(window.data(), stream.data() + at, n);
        benchmark::ClobberMemory();
    }
}

} // namespace lean_session
