// The SQLI dispatcher over bytes in memory: each batch's replies byte for byte, the messages
// answered at once, bad codes and streams that end inside a message; and the same bytes
// when they are read one at a time.
#include "server_fixture.h"

#include <sqlite3.h>

namespace {

using srv_test::hex;
using srv_test::to_hex;
using srv_test::bytes;

struct row {
    const char *why;
    std::string in;
    std::string out;
    vs::session_end end;
};

std::vector<row> rows()
{
    return {
        {"an empty batch, then the end of the stream", hex("000C"), hex("000C"),
         vs::session_end::eof},
        {"SQ_VERSION waits for its SQ_EOT", hex("0035"), "", vs::session_end::eof},
        {"SQ_VERSION with an even text", hex("0035 000C"), hex("0035 0006") + "9.0311" + hex("000C"),
         vs::session_end::eof},
        {"SQ_TXSTATE and SQ_VERSION in one batch", hex("0054 0035 000C"),
         hex("0054 0000 0035 0006") + "9.0311" + hex("000C"), vs::session_end::eof},
        {"SQ_INFO item 6 then SQ_EOT", hex("0051 0006 0004 0002 0002 0000 000C"), hex("000C"),
         vs::session_end::eof},
        {"SQ_INFO item of odd length, skipped with its pad", hex("0051 0009 0003 414243 00 0000 000C"),
         hex("000C"), vs::session_end::eof},
        {"SQ_INFO item 1 without SQ_EOT", hex("0051 0001 0000 0000"),
         hex("0051 0002 000A 00000137") + "9.0311" + hex("0003 0004 00000001 0004 0004 00000000 0000"),
         vs::session_end::eof},
        {"a negative item type ends the item list", hex("0051 FFFF 000C"), hex("000C"),
         vs::session_end::eof},
        {"SQ_EXIT at once, nothing read after it", hex("0038 000C"), hex("0038"),
         vs::session_end::exit},
        {"an unknown code after a gathered reply", hex("0054 002C"),
         hex("0054 0000 000D FE68 0000 0000 0000 0038"), vs::session_end::malformed},
        {"SQ_ERR from the client is no request", hex("000D"),
         hex("000D FE68 0000 0000 0000 0038"), vs::session_end::malformed},
        {"the stream ends inside a code", hex("00"), "", vs::session_end::eof},
        {"the stream ends inside an SQ_INFO item", hex("0051 0006 0010 0000"), "",
         vs::session_end::eof},
    };
}

TEST(Dispatch, RepliesByteForByte)
{
    vs::dispatch_config cfg;
    for (int64_t shortread : {int64_t{0}, int64_t{1}}) {
        for (const row &r : rows()) {
            SCOPED_TRACE(std::string(r.why) + (shortread ? ", read a byte at a time" : ""));
            vs::memory_stream m;
            m.in = r.in;
            vs::fault_plan plan;
            plan.shortread = shortread;
            vs::fault_stream s(&m, plan);
            EXPECT_EQ(vs::sqli_session(&s, cfg, nullptr, ""), r.end);
            EXPECT_EQ(to_hex(m.out), to_hex(r.out));
        }
    }
}

// A stream whose writes fail: the session ends as lost at the first reply.
struct failing final : vs::stream {
    std::string in;
    size_t at = 0;
    int32_t read(char *buf, int32_t n) override
    {
        if (at >= in.size() || n <= 0)
            return 0;
        *buf = in[at++];
        return 1;
    }
    int32_t write(const char *, int32_t) override { return -1; }
};

TEST(Dispatch, AFailingWriteEndsTheSession)
{
    failing f;
    f.in = hex("000C 000C");
    vs::dispatch_config cfg;
    EXPECT_EQ(vs::sqli_session(&f, cfg, nullptr, ""), vs::session_end::io);
    EXPECT_EQ(f.at, 2u) << "nothing read after the failing reply";
}

TEST(Dispatch, TheServerInformationCarriesTheConfiguredNumberAndName)
{
    vs::dispatch_config cfg;
    cfg.version_number = 0;
    cfg.server_name = "db1";
    vs::memory_stream m;
    m.in = hex("0051 0001 0000 0000 0035 000C");
    cfg.version_text = "7.31.UC1";
    EXPECT_EQ(vs::sqli_session(&m, cfg, nullptr, ""), vs::session_end::eof);
    EXPECT_EQ(to_hex(m.out),
              to_hex(hex("0051 0002 000C 00000000") + "7.31.UC1" +
                     hex("0003 0004 00000001 0004 0004 00000000 0000 0035 0008") + "7.31.UC1" +
                     hex("000C")));
}

// Branch identifiers whose two lengths are each or together past the 128 bytes of data: the
// state asked of such a branch is "no such branch" and a start is refused as invalid, with
// the session going on.  Two large lengths must not add up to a small one.
TEST(Dispatch, BranchIdentifiersWithLengthsPastTheDataAreRefused)
{
    struct row {
        const char *why;
        const char *gtrid, *bqual;   // 32-bit lengths, hex
    } rows[] = {
        {"lengths whose sum wraps to a negative number", "7FFFFFF0", "7FFFFFF0"},
        {"lengths whose sum wraps to zero", "80000000", "80000000"},
        {"one length past the data", "00000081", "00000000"},
        {"two lengths together past the data", "00000040", "00000041"},
        {"one negative length", "FFFFFFFF", "00000001"},
    };
    const bytes data(128, '\0');
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        const bytes xid = hex(std::string("00000001") + r.gtrid + r.bqual) + data;
        vs::dispatch_config cfg;
        vs::memory_stream m;
        // SQ_XASTATE, then SQ_XSTART with its resource manager and flags, then SQ_VERSION.
        m.in = hex("004A") + xid + hex("000C 0048") + xid + hex("00000000 00000000 000C 0035 000C");
        vs::session_setup setup;
        ASSERT_EQ(sqlite3_open(":memory:", &setup.db), SQLITE_OK);
        EXPECT_EQ(vs::sqli_session(&m, cfg, nullptr, "", std::move(setup)), vs::session_end::eof);
        EXPECT_EQ(to_hex(m.out), to_hex(hex("0049 FFFC 000C 0049 FFFB 000C 0035 0006") + "9.0311" +
                                        hex("000C")));
    }
}

} // namespace
