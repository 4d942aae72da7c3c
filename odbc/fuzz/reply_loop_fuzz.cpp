// Server replies as a hostile or broken server would send them, through the driver's reply
// loop over a scripted association.  The first byte picks the connection's and statement's
// settings; the rest is the reply.  The loop ends on any input, reads nothing past what was
// sent (the script's buffers are exactly the bytes delivered), leaves the busy flag clear
// while the session lives, and after a protocol error has closed the session.  Files the
// reply asks to open are one scratch file of the target's own.
#include "fuzz_check.h"
#include "proto_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string scratch_file()
{
    char name[] = "/tmp/odbc_reply_fuzz_XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0)
        ::close(fd);
    return name;
}

int open_scratch(const char *, int flags, int mode)
{
    static const std::string path = scratch_file();
    return ::open(path.c_str(), (flags & ~(O_CREAT | O_EXCL)) | O_CREAT, mode);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    cli_sqfile_open = open_scratch;
    const uint8_t pick = data[0];
    proto_test::scripted_conn c((pick & 1) != 0 ? 731 : 900);
    cli_stmt &s = c.stmt();
    s.wide_call = (pick & 2) != 0 ? 1 : 0;
    c.dbc()->settings.decimal_as_float = (pick & 4) != 0 ? 1 : 0;
    c.dbc()->db_decimal_floats = (pick & 8) != 0 ? 1 : 0;
    s.rows_per_fetch = (pick & 16) != 0 ? 10 : 1;
    s.blob_into_work = (pick & 32) != 0 ? 1 : 0;
    s.row_size = (pick & 64) != 0 ? 40000 : 200;
    c.dbc()->global_tx = (pick & 128) != 0 ? 1 : 0;
    char target[64];
    s.blob_target = target;
    s.blob_room = sizeof target;
    s.lo.target = target;
    s.lo.buffer_length = sizeof target;
    s.lo.char_target = 1;
    // Two output parameters for a routine's reply values: an integer and 16 bytes.
    int32_t out_int = 0;
    char out_bytes[16];
    SQLLEN out_len[2] = {};
    s.param_count = 2;
    for (int i = 1; i <= 2; ++i) {
        s.ipd.recs[i].param_type = SQL_PARAM_OUTPUT;
        s.ipd.recs[i].precision = 8;
        cli_descrec &app = s.apd.recs[i];
        app.concise_type = i == 1 ? SQL_C_SLONG : SQL_C_BINARY;
        app.data_ptr = i == 1 ? static_cast<void *>(&out_int) : static_cast<void *>(out_bytes);
        app.octet_length = i == 1 ? 4 : static_cast<int32_t>(sizeof out_bytes);
        app.octet_length_ptr = &out_len[i - 1];
        app.indicator_ptr = &out_len[i - 1];
    }
    c.play(proto_test::bytes(data + 1, data + size));
    int32_t warn = 0;
    const SQLRETURN rc = (pick & 128) != 0 ? cli_xa_read_reply(nullptr, 0, &s.h, c.dbc(), &s, c.buf(), &warn)
                                           : cli_read_reply(&s.h, c.dbc(), &s, c.buf(), 0, &warn);
    (void)rc;
    if (c.buf() != nullptr)
        FUZZ_CHECK(c.dbc()->busy == 0);
    else
        FUZZ_CHECK(c.dbc()->assoc == nullptr);
    FUZZ_CHECK(s.rows_held <= s.row_lens_cap);
    FUZZ_CHECK(s.rowbuf_used <= s.rowbuf_cap);
    return 0;
}
