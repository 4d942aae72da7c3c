// The server's reply to the database list request as a hostile or broken server would send
// it, through the sheets' reader over a scripted association: the reading ends on any input
// with 1 only after SQ_EOT, reads nothing past what was sent, and gives only names that fit
// a 2-byte length.
#include "fuzz_check.h"
#include "proto_fixture.h"

#include "setup_sheet.h"

#include <cstring>

namespace {

struct seen {
    size_t names = 0;
    size_t bytes = 0;
};

void count(void *context, const char *name)
{
    auto *s = static_cast<seen *>(context);
    ++s->names;
    s->bytes += std::strlen(name);
    FUZZ_CHECK(std::strlen(name) < 0xFFFF);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    proto_test::scripted_conn c(900);
    if (c.buf() == nullptr)
        return 0;
    c.play(proto_test::bytes(data, data + size));
    seen s;
    const int32_t rc = cli_dblist_read(c.buf(), count, &s);
    FUZZ_CHECK(rc == 0 || rc == 1);
    // Every name takes its 2-byte length at least.
    FUZZ_CHECK(s.names * 2 <= size);
    FUZZ_CHECK(s.bytes <= size);
    return 0;
}
