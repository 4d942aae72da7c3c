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
        for (long n = 1;; ++n) {
            SCOPED_TRACE(n);
            long before = rt_test::live.load();
            ctl = asf_callctl{};
            int32_t r = 0;
            {
                decoded d;
                rt_test::arm_alloc_failure(n);
                r = in.request ? read_request(b, d) : read_reply(b, d);
                long reached = rt_test::since_arm.load();
                rt_test::arm_alloc_failure(0);
                if (reached < n) {
                    EXPECT_EQ(r, in.rc) << ctl.asfcode;
                    break;
                }
                EXPECT_EQ(r, -1);
                EXPECT_EQ(ctl.asfcode, -406);
                EXPECT_EQ(ctl.oserr, 12);
            }
            EXPECT_EQ(rt_test::live.load(), before) << "left allocated";
            ASSERT_LT(n, 500);
        }
    }
}

TEST_F(Memory, TheTextParseWithoutSectionMayFailEverywhere)
{
    std::string t = "srvexec u -ppw 9.1 stamp -cdb host -la -gr grp mem -fIEEEI A=1 B=2";
    bytes b(t.begin(), t.end());
    b.push_back(0);
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        long before = rt_test::live.load();
        {
            decoded d;
            rt_test::arm_alloc_failure(n);
            int32_t r = read_request(b, d);
            long reached = rt_test::since_arm.load();
            rt_test::arm_alloc_failure(0);
            if (reached < n) {
                EXPECT_EQ(r, 0);
                EXPECT_EQ(str(d.opts().member), "mem");
                break;
            }
            EXPECT_EQ(ctl.asfcode, -406);
        }
        EXPECT_EQ(rt_test::live.load(), before);
        ASSERT_LT(n, 500);
    }
}

} // namespace
} // namespace asfc_test
