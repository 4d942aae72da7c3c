// What a hostile server asks of the client from inside its reply: a request to continue on
// another connection (SQ_REASSOC), a database list (SQ_DBLIST) into small caller buffers, and
// client-file sub-commands (SQ_FILE), read over a scripted association.  The first byte
// chooses the size of the received buffers, the second the reader and the capability word.
// Every file the transfers open is a file in memory, whatever the server names: the target
// touches no path.  Whatever the bytes, reads stay inside the buffers
// delivered, the list stays inside the caller's array and buffer with terminated entries,
// and no descriptor outlives the input.
#include "clientfile_sandbox.h"
#include "fuzz_check.h"
#include "sqlrt/sqli_clientfile.h"
#include "sqlrt/sqli_dblist.h"
#include "sqlrt/sqli_reassoc.h"
#include "sqlrt/tests/sqli_script.h"
#include "sqliapi.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

char server_name[] = "srv";

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    fuzz_sandbox::client_files_in_memory();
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
    sqlitcb *s = sess.thread;
    if (s == nullptr)
        return 0;
    _sqclrca(s);
    sess.conn.caps = (mode & 0x4) != 0 ? SQLI_CAP_LARGEFILE : 0;
    sess.conn.server = server_name;
    sess.play_chunks(sqli_script::bytes(data, data + size), chunk);
    switch (mode % 3) {
    case 0:
        // Requests read in a row, as a reply may carry several.
        for (int i = 0; i < 3 && sess.thread->cur_conn != nullptr; ++i)
            _sqg_reassoc(s);
        FUZZ_CHECK(s->reassoc.member == nullptr && s->reassoc.group == nullptr);
        sqli_reassoc_forget(s);
        break;
    case 1: {
        sqli_script::explicit_mode explicit_connections;
        char *slots[3] = {};
        char buf[40];
        std::memset(buf, 0x5a, sizeof buf);
        int32_t count = -1;
        sqgetdbs(&count, slots, 3, buf, static_cast<int32_t>(mode % 5 == 0 ? 0 : sizeof buf));
        FUZZ_CHECK(count >= 0 && count <= 3);
        for (int32_t i = 0; i < count; ++i) {
            FUZZ_CHECK(slots[i] >= buf && slots[i] < buf + sizeof buf);
            FUZZ_CHECK(std::memchr(slots[i], '\0', static_cast<size_t>(buf + sizeof buf - slots[i])) != nullptr);
        }
        break;
    }
    default:
        // Sub-commands one after another while the connection lasts.
        for (int i = 0; i < 4 && sess.thread->cur_conn != nullptr &&
                        (sess.unread() > 0 || sess.io.io_rcount > 0); ++i)
            _sqg_file(s);
        sqli_file_close(s);
        FUZZ_CHECK(s->cfile_fd == -1);
        break;
    }
    sess.conn.server = nullptr;
    return 0;
}
