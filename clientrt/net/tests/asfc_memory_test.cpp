// Every decoder with its allocations failed one after another: each failure gives -406 with
// nothing lost (the records made so far stay with the caller and free cleanly), until a run
// needs no more allocations than were allowed and decodes as without failures.
#include "asfc_fixture.h"

namespace asfc_test {
namespace {

using Memory = Codec;

struct input {
    const char *fixture;
    bool request;
    int32_t rc;   // the result without failures
};

TEST_F(Memory, EveryAllocationOfEveryDecoderMayFail)
{
    const input inputs[] = {
        {"text_request", true, 0},  {"binary_request", true, 0}, {"reply_accept", false, 0},
        {"reply_refused", false, -1}, {"old_done", false, 0},      {"old_err", false, -1},
    };
    for (const input &in : inputs) {
        SCOPED_TRACE(in.fixture);
        bytes b = load_fixture(in.fixture);
        kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
            long before = rt_test::live.load();
            ctl = asf_callctl{};
            {
                decoded d;
                bool failed = false;
                const int32_t r = rt_test::with_failing_allocation(
                    shot, &failed, [&] { return in.request ? read_request(b, d) : read_reply(b, d); });
                if (!failed) {
                    EXPECT_EQ(r, in.rc) << ctl.asfcode;
                    return;
                }
                EXPECT_EQ(r, -1);
                EXPECT_EQ(ctl.asfcode, -406);
                EXPECT_EQ(ctl.oserr, 12);
            }
            EXPECT_EQ(rt_test::live.load(), before) << "left allocated";
        });
    }
}

TEST_F(Memory, TheTextParseWithoutSectionMayFailEverywhere)
{
    std::string t = "srvexec u -ppw 9.1 stamp -cdb host -la -gr grp mem -fIEEEI A=1 B=2";
    bytes b(t.begin(), t.end());
    b.push_back(0);
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        long before = rt_test::live.load();
        {
            decoded d;
            bool failed = false;
            const int32_t r = rt_test::with_failing_allocation(shot, &failed, [&] { return read_request(b, d); });
            if (!failed) {
                EXPECT_EQ(r, 0);
                EXPECT_EQ(str(d.opts().member), "mem");
                return;
            }
            EXPECT_EQ(ctl.asfcode, -406);
        }
        EXPECT_EQ(rt_test::live.load(), before);
    });
}

} // namespace
} // namespace asfc_test
