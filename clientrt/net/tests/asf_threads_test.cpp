// Calls of different classes on one association from several threads: a receive blocked on
// one thread while others send, interrupt and abort; a deferred abort performed when the
// receive ends; and threads racing on one association with serialised claims.
#include "net/tests/asf_fixture.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace asf_test;

// A receive body that waits until the test opens the gate, then answers receive_code.
std::mutex gate_lock;
std::condition_variable gate_cv;
bool gate_open = false;
std::atomic<int32_t> receive_code{0};

int32_t blocking_receive(asf_callctl *ctl, asf_assoc_state *, asf_request *)
{
    std::unique_lock<std::mutex> g(gate_lock);
    gate_cv.wait(g, [] { return gate_open; });
    return answer(ctl, receive_code.load());
}

void open_gate()
{
    std::lock_guard<std::mutex> g(gate_lock);
    gate_open = true;
    gate_cv.notify_all();
}

class AsfThreads : public Layer {
protected:
    void SetUp() override
    {
        Layer::SetUp();
        gate_open = false;
        asf_services.rows[ASF_RECEIVE].fn = blocking_receive;
        asf_services.rows[ASF_INTERRUPT].fn = fake_ok;
    }

    void wait_busy(asf_assoc *a, int32_t cls)
    {
        while (a->st.slots[cls].busy.load() == 0)
            std::this_thread::yield();
    }

    outcome send_empty(asf_assoc *a)
    {
        asf_request g = request(ASF_GETBUFFER);
        outcome o = call(a, g);
        if (o.rc != 0)
            return o;
        asf_request s = request(ASF_SEND);
        s.u.send.bufflag = -1;
        s.u.send.buf = g.u.getbuffer.buf;
        s.u.send.buf->size = 0;
        return call(a, s);
    }
};

TEST_F(AsfThreads, BlockedReceiveLetsOtherClassesThrough)
{
    asf_assoc *a = established(ASF_SERIALIZE);
    receive_code = 0;
    outcome received{};
    std::thread receiver([&] { received = call(a, ASF_RECEIVE); });
    wait_busy(a, ASF_CLASS_B);

    EXPECT_EQ(call(a, ASF_RECEIVE).ctl.asfcode, ASF_E_BUSY);
    outcome sent{}, interrupted{};
    std::thread sender([&] { sent = send_empty(a); });
    std::thread interrupter([&] { interrupted = call(a, ASF_INTERRUPT); });
    sender.join();
    interrupter.join();
    EXPECT_EQ(sent.rc, 0);
    EXPECT_EQ(interrupted.rc, 0);

    open_gate();
    receiver.join();
    EXPECT_EQ(received.rc, 0);
    EXPECT_EQ(received.ctl.asfcode, 0);
    EXPECT_EQ(a->st.state.load(), ASF_ST_ESTABLISHED);
}

// An abort while a receive runs returns at once and is performed when the receive ends,
// which reports 2 if it failed; the association is freed then.
TEST_F(AsfThreads, AbortDuringReceiveIsDeferred)
{
    struct row {
        int32_t receive_code;
        int32_t reported;
    } rows[] = {{0, 0}, {ASF_TIMEDOUT, ASF_ABORTED}, {-25580, ASF_ABORTED}};
    for (const row &w : rows) {
        SCOPED_TRACE(w.receive_code);
        gate_open = false;
        asf_assoc *a = established(ASF_SERIALIZE);
        receive_code = w.receive_code;
        outcome received{};
        std::thread receiver([&] { received = call(a, ASF_RECEIVE); });
        wait_busy(a, ASF_CLASS_B);

        outcome aborted{};
        std::thread aborter([&] { aborted = call(a, ASF_ASSOCABORT); });
        aborter.join();
        EXPECT_EQ(aborted.rc, 0);
        EXPECT_EQ(aborted.ctl.asfcode, 0);
        ASSERT_TRUE(asf_assoc_valid(a));
        EXPECT_EQ(a->st.state.load(), ASF_ST_ABORTING);
        EXPECT_EQ(call(a, ASF_ASSOCABORT).ctl.asfcode, ASF_E_STATE);   // pending already
        EXPECT_EQ(send_empty(a).ctl.asfcode, ASF_E_STATE);

        open_gate();
        receiver.join();
        EXPECT_EQ(received.ctl.asfcode, w.reported);
        EXPECT_FALSE(asf_assoc_valid(a));
        EXPECT_EQ(asf_global_get()->clients.count, 0);
    }
}

// Threads hammer one serialised association with sends, receives and interrupts while
// another aborts it: every call gets an answer of the layer, none touches freed memory
// (run under ThreadSanitizer to see the claims are race-free).
TEST_F(AsfThreads, RacingThreadsWithSerialisedClaims)
{
    asf_services.rows[ASF_RECEIVE].fn = fake_ok;
    asf_assoc *a = established(ASF_SERIALIZE);
    std::atomic<int> started{0};
    std::atomic<int32_t> stray{0};
    auto worker = [&](int kind) {
        started.fetch_add(1);
        for (int i = 0; i < 20000; ++i) {
            static constexpr int32_t services[] = {ASF_SEND, ASF_RECEIVE, ASF_INTERRUPT,
                                                   ASF_GETBUFFER};
            outcome o = kind == 0 ? send_empty(a) : call(a, services[kind]);
            int32_t c = o.ctl.asfcode;
            if (c == ASF_E_NOASSOC)
                return;
            if (c != 0 && c != ASF_E_BUSY && c != ASF_E_STATE && c != ASF_ABORTED)
                stray = c;
        }
    };
    std::vector<std::thread> ts;
    // One thread fills and sends the buffer, as a connection does; the others compete
    // for the same and for the other classes.
    for (int kind : {0, 1, 1, 2, 2, 3})
        ts.emplace_back(worker, kind);
    while (started.load() < 6)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    outcome aborted{};
    for (;;) {
        aborted = call(a, ASF_ASSOCABORT);
        if (aborted.ctl.asfcode != ASF_E_BUSY)
            break;
    }
    for (auto &t : ts)
        t.join();
    EXPECT_EQ(stray.load(), 0);
    EXPECT_EQ(aborted.rc, 0);
    EXPECT_FALSE(asf_assoc_valid(a));
    EXPECT_EQ(asf_global_get()->clients.count, 0);
}

} // namespace
