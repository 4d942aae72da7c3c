// The association layer's dispatch: bad input, the transition table, the call slots, the
// buffer services, failed and refused opens, release, abort, the process lists and the
// request initialiser.
#include "net/tests/asf_fixture.h"
#include "net/sl_session.h"
#include "oslib/vlmos.h"

#include <vector>

namespace {

using namespace asf_test;

// Drives the association layer through ASF_Call and checks the return value, the asfcode and what
// the call leaves behind: the association's state, its call and buffer slots, and the process
// lists. Tests take a ready association from established() or start with init_layer() and open one
// themselves. Where an outcome has to be chosen, they put a function of their own into the
// asf_services table; asf_services_reset brings the real ones back. Allocation counts taken before
// and after a call show whether a failure path gave back its memory. The last suite makes the
// platform's mutex calls fail instead.
class AsfDispatch : public Layer {};

TEST_F(AsfDispatch, NullCallBlockAndNullRequest)
{
    asf_request r = request(ASF_INIT);
    EXPECT_EQ(ASF_Call(nullptr, &r), -1);
    EXPECT_EQ(ASF_Call(nullptr, nullptr), -1);
    asf_callctl c = fresh_ctl();
    EXPECT_EQ(ASF_Call(&c, nullptr), -1);
    // Once there is a call block, the reason for the refusal is stored in it.
    EXPECT_EQ(c.asfcode, ASF_E_BADARG);
}

// Services answered before or without any association.
TEST_F(AsfDispatch, ServiceNumbersOutsideTheTableReservedAndUnassigned)
{
    asf_assoc *a = established();
    // 14 and 15 answer 0 with ASF_INPROGRESS, with or without an association. 18 and 19 are
    // refused with ASF_E_NOASSOC even when a valid one is passed. 21 and -1 lie on either side of
    // the table, and there the number is judged before the association.
    struct row {
        int32_t service;
        bool with_assoc;
        int32_t rc;
        int32_t asfcode;
    } rows[] = {
        {21, false, -1, ASF_E_BADSERVICE},  {-1, false, -1, ASF_E_BADSERVICE},
        {21, true, -1, ASF_E_BADSERVICE},   {14, false, 0, ASF_INPROGRESS},
        {15, false, 0, ASF_INPROGRESS},     {14, true, 0, ASF_INPROGRESS},
        {18, false, -1, ASF_E_NOASSOC},     {18, true, -1, ASF_E_NOASSOC},
        {19, false, -1, ASF_E_NOASSOC},     {19, true, -1, ASF_E_NOASSOC},
        {ASF_RECEIVE, false, -1, ASF_E_NOASSOC},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(testing::Message() << "service " << w.service << " assoc " << w.with_assoc);
        asf_request r{};
        r.service = w.service;
        outcome o = call(w.with_assoc ? a : nullptr, r);
        EXPECT_EQ(o.rc, w.rc);
        EXPECT_EQ(o.ctl.asfcode, w.asfcode);
    }
    // One association served all rows, so this single check shows that none of them moved its
    // state.
    EXPECT_EQ(a->st.state.load(), ASF_ST_ESTABLISHED);
}

TEST_F(AsfDispatch, CallsAreMadeSynchronous)
{
    asf_callctl c = fresh_ctl();
    c.flags = ASF_CALL_ASYNC;
    asf_request r = request(14);
    EXPECT_EQ(ASF_Call(&c, &r), 0);
    // The caller's own block is rewritten: a request for an asynchronous call comes back marked
    // synchronous.
    EXPECT_EQ(c.flags, ASF_CALL_SYNC);
}

constexpr int32_t R = -1;   // refused

// The state machine: rows ASF_ASSOCOPEN .. ASF_ASSOCABORT, columns states 0 .. 8.
constexpr int32_t transitions[8][9] = {
    /* 3 open */      {2, R, R, R, R, R, R, R, R},
    /* 4 accept */    {2, R, R, R, R, R, R, R, R},
    /* 5 respond */   {R, R, 1, R, R, R, R, R, R},
    /* 6 send */      {R, 1, R, R, R, R, R, R, R},
    /* 7 receive */   {R, 1, R, R, R, R, R, R, R},
    /* 8 interrupt */ {R, 1, R, R, R, R, R, R, R},
    /* 9 release */   {R, 5, R, R, R, R, R, R, R},
    /* 10 abort */    {R, 4, 4, 4, R, 4, R, R, 4},
};

TEST_F(AsfDispatch, TransitionTable)
{
    // Each cell holds the state that follows, or -1. Release (9) from state 1, established, gives
    // 5, and from any other state -1; respond (5) leads from 2, connecting, to 1.
    for (int32_t s = ASF_ASSOCOPEN; s <= ASF_ASSOCABORT; ++s)
        for (int32_t st = 0; st <= 8; ++st)
            EXPECT_EQ(asf_transition(s, st), transitions[s - ASF_ASSOCOPEN][st])
                << "service " << s << " state " << st;
    // These services have no row above, and the transition function must refuse them in each of
    // the nine states.
    for (int32_t s : {0, 1, 2, 11, 12, 13, 16, 17, 20})
        for (int32_t st = 0; st <= 8; ++st)
            EXPECT_EQ(asf_transition(s, st), R);
}

// Every refused cell of the services that need an established association, through the
// dispatcher: -25598 and the state as it was.
TEST_F(AsfDispatch, RefusedServiceLeavesTheStateUnchanged)
{
    // Open and accept are left out because they create the association they work on.
    for (int32_t s = ASF_ASSOCRESPOND; s <= ASF_ASSOCABORT; ++s) {
        // The fake body succeeds, so a call that wrongly got past the state check would return 0
        // and fail the test.
        asf_services.rows[s].fn = fake_ok;
        for (int32_t st = 0; st <= 8; ++st) {
            if (transitions[s - ASF_ASSOCOPEN][st] != R)
                continue;
            asf_assoc *a = established();
            a->st.state.store(st);
            outcome o = call(a, s);
            EXPECT_EQ(o.rc, -1) << "service " << s << " state " << st;
            EXPECT_EQ(o.ctl.asfcode, ASF_E_STATE) << "service " << s << " state " << st;
            EXPECT_EQ(a->st.state.load(), st);
            // A refused call must give its slot back, or the next call of the same class would be
            // answered with ASF_E_BUSY.
            for (const asf_call_slot &slot : a->st.slots)
                EXPECT_EQ(slot.busy.load(), 0);
            // Abort is itself refused in states 0, 4, 6 and 7, so the state goes back to
            // established before the clean-up.
            a->st.state.store(ASF_ST_ESTABLISHED);
            EXPECT_EQ(call(a, ASF_ASSOCABORT).rc, 0);
        }
    }
}

TEST_F(AsfDispatch, SendWhileConnectingIsRefused)
{
    asf_assoc *a = established();
    a->st.state.store(ASF_ST_CONNECTING);
    // The request is otherwise complete, with the association's own buffer, so the state is the
    // only ground for refusal.
    asf_request r = request(ASF_SEND);
    r.u.send.bufflag = -1;
    r.u.send.buf = &send_buf;
    outcome o = call(a, r);
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.ctl.asfcode, ASF_E_STATE);
    EXPECT_EQ(a->st.state.load(), ASF_ST_CONNECTING);
}

TEST_F(AsfDispatch, BusyClassIsRefused)
{
    asf_assoc *a = established();
    // Marks class B as if a call were running in it. Receive belongs to that class and is refused,
    // while getting a buffer does not and succeeds.
    a->st.slots[ASF_CLASS_B].busy.store(1);
    outcome o = call(a, ASF_RECEIVE);
    EXPECT_EQ(o.ctl.asfcode, ASF_E_BUSY);
    asf_request g = request(ASF_GETBUFFER);
    EXPECT_EQ(call(a, g).rc, 0);   // another class goes ahead
    a->st.slots[ASF_CLASS_B].busy.store(0);
}

TEST_F(AsfDispatch, BufferServices)
{
    asf_assoc *a = established();
    // Takes the place of the connect layer: it resets the buffer and reports success, so a filled
    // send can finish without a connection.
    asf_services.send_body = [](asf_callctl *ctl, asf_assoc_state *, rscbufctl *b) {
        asf_buf_reset(b);
        return answer(ctl, 0);
    };
    asf_request g = request(ASF_GETBUFFER);
    ASSERT_EQ(call(a, g).rc, 0);
    rscbufctl *b = g.u.getbuffer.buf;
    ASSERT_EQ(b, &send_buf);
    EXPECT_EQ(b->type, -1);
    // The shape of an empty send buffer: p stands 6 bytes into the area, and size is the 58 bytes
    // of room after it. Each reset below is recognised by these two values.
    EXPECT_EQ(b->p, send_area + 6);
    EXPECT_EQ(b->size, 58);

    // An empty send resets the buffer and leaves it parked.
    b->p += 3;
    b->size = 0;
    asf_request s = request(ASF_SEND);
    s.u.send.bufflag = -1;
    s.u.send.buf = b;
    EXPECT_EQ(call(a, s).rc, 0);
    EXPECT_EQ(b->p, send_area + 6);
    EXPECT_EQ(b->size, 58);
    EXPECT_EQ(a->bufs[ASF_SLOT_SEND], b);

    // Another buffer is refused, and the association's own is reset.
    rscbufctl other = send_buf;
    b->p += 5;
    b->size = 5;
    s.u.send.buf = &other;
    outcome o = call(a, s);
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.ctl.asfcode, ASF_E_BADARG);
    EXPECT_EQ(b->p, send_area + 6);
    EXPECT_EQ(b->size, 58);
    s.u.send.buf = nullptr;
    EXPECT_EQ(call(a, s).ctl.asfcode, ASF_E_BADARG);

    // A filled buffer goes to the connect layer's send.
    b->size = 10;
    s.u.send.buf = b;
    EXPECT_EQ(call(a, s).rc, 0);
    EXPECT_EQ(b->size, 58);

    asf_request f = request(ASF_FREEBUFFER);
    f.u.freebuffer.buf = b;
    EXPECT_EQ(call(a, f).rc, 0);

    // Taking the buffer out empties the send slot. The next request for a buffer finds none and
    // answers ASF_E_NOASSOC, although the association is still valid.
    asf_assoc_buf_take(a, ASF_BUF_SEND, &b);
    outcome none = call(a, g);
    EXPECT_EQ(none.rc, -1);
    EXPECT_EQ(none.ctl.asfcode, ASF_E_NOASSOC);
}

TEST_F(AsfDispatch, BufferServicesAllocateNothing)
{
    asf_assoc *a = established(ASF_SERIALIZE);
    // Counts allocations made, not those still held, so memory taken and given back within a call
    // would show as well.
    long before = rt_test::made.load();
    for (int i = 0; i < 100; ++i) {
        asf_request g = request(ASF_GETBUFFER);
        ASSERT_EQ(call(a, g).rc, 0);
        asf_request s = request(ASF_SEND);
        s.u.send.bufflag = -1;
        s.u.send.buf = g.u.getbuffer.buf;
        // An empty send only resets the buffer and stays clear of the connect layer.
        s.u.send.buf->size = 0;
        ASSERT_EQ(call(a, s).rc, 0);
        asf_request f = request(ASF_FREEBUFFER);
        ASSERT_EQ(call(a, f).rc, 0);
    }
    EXPECT_EQ(rt_test::made.load(), before);
}

TEST_F(AsfDispatch, FailedOpenFreesTheAssociationAndLeavesAStaleHandle)
{
    init_layer();
    // Taken after the initialisation, so the process block does not count as a leak.
    long live = rt_test::live.load();
    // The first pass fails with the code given to fake_open, the second inside the real open body.
    for (int32_t code : {int32_t{-25588}, ASF_E_BADARG}) {
        if (code == -25588) {
            asf_services.rows[ASF_ASSOCOPEN].fn = fake_open;
            open_code = code;
        } else {
            asf_services_reset();   // the open body refuses a request without its records
        }
        asf_request r = request(ASF_ASSOCOPEN);
        r.u.open.status = status;
        outcome o = call(nullptr, r);
        EXPECT_EQ(o.rc, -1);
        EXPECT_EQ(o.ctl.asfcode, code);
        EXPECT_EQ(status[0], 1);
        EXPECT_EQ(r.u.open.assoc, nullptr);
        // The call block still holds the address of the freed association. The caller may pass it
        // on, and the layer must recognise it as invalid.
        ASSERT_NE(o.ctl.ascid, nullptr);
        EXPECT_FALSE(asf_assoc_valid(o.ctl.ascid));
        EXPECT_EQ(asf_global_get()->clients.count, 0);
        EXPECT_EQ(rt_test::live.load(), live);
        // The stale handle is refused, not read.
        outcome again = call(o.ctl.ascid, ASF_GETBUFFER);
        EXPECT_EQ(again.ctl.asfcode, ASF_E_NOASSOC);
        EXPECT_EQ(asf_assoc_kind(o.ctl.ascid, nullptr), -1);
    }
}

TEST_F(AsfDispatch, RefusedOpenKeepsTheAssociationInStateEight)
{
    init_layer();
    asf_services.rows[ASF_ASSOCOPEN].fn = fake_open;
    // This code is treated unlike other failures of an open: the call returns -1, yet the
    // association stays on the client list in state 8, and the caller has to abort it.
    open_code = ASF_REFUSED;
    asf_request r = request(ASF_ASSOCOPEN);
    outcome o = call(nullptr, r);
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.ctl.asfcode, ASF_REFUSED);
    EXPECT_EQ(o.ctl.oserr, -329);
    asf_assoc *a = r.u.open.assoc;
    ASSERT_TRUE(asf_assoc_valid(a));
    EXPECT_EQ(a->st.state.load(), ASF_ST_FAILED);
    EXPECT_EQ(asf_global_get()->clients.count, 1);
    // The caller aborts it.
    EXPECT_EQ(call(a, ASF_ASSOCABORT).rc, 0);
    EXPECT_FALSE(asf_assoc_valid(a));
    EXPECT_EQ(asf_global_get()->clients.count, 0);
}

// Out of memory at each allocation of an open, until the open goes through.
TEST_F(AsfDispatch, OpenOutOfMemory)
{
    init_layer();
    asf_services.rows[ASF_ASSOCOPEN].fn = fake_open;
    long live = rt_test::live.load();
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        shot.arm();
        asf_request r = request(ASF_ASSOCOPEN);
        outcome o = call(nullptr, r);
        shot.disarm();
        EXPECT_TRUE(o.rc == 0 || shot.fired()) << "only a failed allocation fails the open";
        if (o.rc == 0) {
            // The open that succeeds ends the sweep, and its association must go too, or the live
            // count after the loop would be too high.
            EXPECT_EQ(call(r.u.open.assoc, ASF_ASSOCABORT).rc, 0);
            return;
        }
        EXPECT_EQ(o.ctl.asfcode, ASF_E_NOMEM);
        EXPECT_EQ(o.ctl.oserr, 12);
        // When memory runs out, no handle is left at all, unlike an open that fails in its body
        // and leaves a stale one.
        EXPECT_EQ(o.ctl.ascid, nullptr);
        EXPECT_EQ(rt_test::live.load(), live);
    }, 10);
    EXPECT_EQ(rt_test::live.load(), live);
}

TEST_F(AsfDispatch, ReleaseFreesTheAssociationAndMarksItsStatus)
{
    asf_assoc *a = established();
    EXPECT_EQ(asf_global_get()->clients.count, 1);
    // Cleared first, so that the 1 checked below can only come from the release.
    status[0] = 0;
    outcome o = call(a, ASF_ASSOCRELEASE);
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(status[0], 1);
    EXPECT_FALSE(asf_assoc_valid(a));
    EXPECT_EQ(asf_global_get()->clients.count, 0);
}

TEST_F(AsfDispatch, FailedReleaseLeavesStateEight)
{
    asf_assoc *a = established();
    // Makes the release fail. The association must then survive in state 8, from which abort is
    // still allowed, rather than be freed.
    asf_services.release_body = [](asf_callctl *ctl, asf_assoc_state *, int32_t, asf_request *) {
        return answer(ctl, ASF_FAILED);
    };
    outcome o = call(a, ASF_ASSOCRELEASE);
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.ctl.asfcode, ASF_FAILED);
    ASSERT_TRUE(asf_assoc_valid(a));
    EXPECT_EQ(a->st.state.load(), ASF_ST_FAILED);
    // Brings the real body back, so the abort below no longer runs into the failure set above.
    asf_services_reset();
    EXPECT_EQ(call(a, ASF_ASSOCABORT).rc, 0);
    EXPECT_FALSE(asf_assoc_valid(a));
}

TEST_F(AsfDispatch, AbortWithNothingRunningIsImmediate)
{
    asf_assoc *a = established();
    int calls = 0;
    // The lambda captures nothing and so can serve as a plain function; it reaches the local count
    // through this static pointer.
    static int *counter;
    counter = &calls;
    asf_services.release_body = [](asf_callctl *ctl, asf_assoc_state *, int32_t service,
                                   asf_request *) {
        ++*counter;
        EXPECT_EQ(service, ASF_ASSOCABORT);
        return answer(ctl, 0);
    };
    outcome o = call(a, ASF_ASSOCABORT);
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.ctl.asfcode, 0);
    // The release body runs exactly once, and is told that it was called for an abort and not for
    // a release.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(asf_assoc_valid(a));
}

TEST_F(AsfDispatch, ListenerAcceptAndChildrenOfARemovedServerAssociation)
{
    init_layer();
    asf_services.rows[ASF_LISTEN].fn = fake_listen;
    asf_services.rows[ASF_ASSOCACCEPT].fn = fake_accept;
    asf_request l = request(ASF_LISTEN);
    ASSERT_EQ(call(nullptr, l).rc, 0);
    asf_assoc *listener = l.u.listen.listener;
    ASSERT_TRUE(asf_assoc_valid(listener));
    EXPECT_EQ(listener->kind, ASF_KIND_LISTENER);
    EXPECT_EQ(asf_global_get()->listeners.count, 1);

    uint8_t srv_status[2] = {0, 0};
    asf_request acc = request(ASF_ASSOCACCEPT);
    acc.u.accept.status = srv_status;
    outcome o = call(listener, acc);
    ASSERT_EQ(o.rc, 0);
    asf_assoc *server = acc.u.accept.assoc;
    ASSERT_TRUE(asf_assoc_valid(server));
    EXPECT_EQ(server->kind, ASF_KIND_SERVER);
    // An accepted association starts as connecting, the one state in which respond is allowed; the
    // respond below makes it established.
    EXPECT_EQ(server->st.state.load(), ASF_ST_CONNECTING);
    EXPECT_EQ(asf_global_get()->servers.count, 1);
    EXPECT_EQ(listener->st.state.load(), ASF_ST_CONNECTING);   // the listener's claim too

    asf_services.rows[ASF_ASSOCRESPOND].fn = fake_ok;
    ASSERT_EQ(call(server, ASF_ASSOCRESPOND).rc, 0);
    EXPECT_EQ(server->st.state.load(), ASF_ST_ESTABLISHED);

    // Associations opened with a parent hang on that parent's own list, so the process client list
    // stays empty.
    asf_assoc *c1 = established(0, server);
    asf_assoc *c2 = established(0, server);
    EXPECT_EQ(server->st.nchildren, 2);
    EXPECT_EQ(c1->st.parent, server);
    EXPECT_EQ(asf_global_get()->clients.count, 0);

    // Ending the server association does not end its children. They move to the process client
    // list with their parent pointer cleared, and the later one, c2, stands at its head.
    ASSERT_EQ(call(server, ASF_ASSOCABORT).rc, 0);
    EXPECT_FALSE(asf_assoc_valid(server));
    EXPECT_EQ(asf_global_get()->servers.count, 0);
    EXPECT_EQ(asf_global_get()->clients.count, 2);
    EXPECT_EQ(asf_global_get()->clients.head, c2);
    EXPECT_EQ(c1->st.parent, nullptr);
    EXPECT_EQ(c2->st.parent, nullptr);

    // The moved sessions come off the process client list, never the freed parent's.
    ASSERT_EQ(call(c1, ASF_ASSOCABORT).rc, 0);
    EXPECT_EQ(asf_global_get()->clients.count, 1);
    ASSERT_EQ(call(c2, ASF_ASSOCRELEASE).rc, 0);
    EXPECT_EQ(asf_global_get()->clients.count, 0);
    EXPECT_EQ(asf_global_get()->clients.head, nullptr);
}

TEST_F(AsfDispatch, ListenWithoutAnAddressFreesTheNewListener)
{
    init_layer();
    long live = rt_test::live.load();
    // No address is set, so the real listen body refuses after the listener was made; the live
    // count shows that it was freed again.
    asf_request l = request(ASF_LISTEN);
    outcome o = call(nullptr, l);
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.ctl.asfcode, ASF_E_BADARG);
    EXPECT_EQ(l.u.listen.listener, nullptr);
    EXPECT_EQ(rt_test::live.load(), live);
}

TEST_F(AsfDispatch, RemovingAnAssociationOnNoListChangesNothing)
{
    init_layer();
    asf_assoc *kept = established();
    asf_callctl c = fresh_ctl();
    // Made directly, so it is on no list. The association in kept fills the client list, to show
    // that removing a stranger leaves the count and the head alone.
    asf_assoc *loose = asf_assoc_new(&c, ASF_KIND_CLIENT, nullptr);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(asf_list_remove(loose), 0);
    EXPECT_EQ(asf_global_get()->clients.count, 1);
    EXPECT_EQ(asf_global_get()->clients.head, kept);
    EXPECT_EQ(asf_assoc_free(loose), 0);
    // The second free gets the address of an association that is already gone and must answer -1
    // instead of freeing twice.
    EXPECT_EQ(asf_assoc_free(loose), -1);
}

TEST_F(AsfDispatch, ControlOptions)
{
    asf_request early = request(ASF_CONTROL);
    early.u.control.option = 4;
    // Even an option that needs no association is refused before ASF_INIT.
    EXPECT_EQ(call(nullptr, early).ctl.asfcode, ASF_E_NOTINIT);

    asf_assoc *a = established();
    int32_t *pair = nullptr;
    asf_request r = request(ASF_CONTROL);
    r.u.control.option = 4;
    r.u.control.value = &pair;
    EXPECT_EQ(call(nullptr, r).rc, 0);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair[0], 42);
    EXPECT_EQ(pair[1], 42);

    uint32_t newflags = ASF_SERIALIZE;
    // Options 264 and 272 set what options 8 and 16, each 256 lower, read back. A setter takes the
    // flags' address or the status record itself; a reader takes the address of a pointer and
    // points it at the layer's own data.
    r.u.control.option = 264;
    r.u.control.value = &newflags;
    EXPECT_EQ(call(a, r).rc, 0);
    uint32_t *flags = nullptr;
    r.u.control.option = 8;
    r.u.control.value = &flags;
    EXPECT_EQ(call(a, r).rc, 0);
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(*flags, ASF_SERIALIZE);

    // A null status record selects the default area; the out-of-band buffer follows it.
    char oob_area[4];
    rscbufctl oob{};
    // Starts on an area of its own with 4 bytes, so that the move to the single byte after the
    // default status shows in both fields.
    oob.buff = oob_area;
    oob.lbuff = 4;
    ASSERT_EQ(asf_assoc_buf_park(a, ASF_BUF_RECV | ASF_BUF_SECOND, &oob), 0);
    r.u.control.option = 272;
    r.u.control.value = nullptr;
    EXPECT_EQ(call(a, r).rc, 0);
    EXPECT_EQ(oob.buff, reinterpret_cast<char *>(a->default_status + 1));
    EXPECT_EQ(oob.lbuff, 1);
    EXPECT_EQ(oob.p_offset, 0);
    uint8_t *st = nullptr;
    r.u.control.option = 16;
    r.u.control.value = &st;
    EXPECT_EQ(call(a, r).rc, 0);
    EXPECT_EQ(st, a->default_status);

    // Other options go to the protocol layer and on to the connect layer, which finds no
    // connection on an association that was never bound.
    sl_inquiry inquiry{};
    void *inq = &inquiry;
    r.u.control.option = 99;
    r.u.control.value = &inq;
    EXPECT_EQ(call(a, r).ctl.asfcode, ASF_E_NOASSOC);
    r.u.control.option = 260;
    EXPECT_EQ(call(nullptr, r).rc, 0);
}

TEST_F(AsfDispatch, ShutdownEndsEveryAssociationAndTheProcessBlock)
{
    EXPECT_EQ(call(nullptr, ASF_SHUTDOWN).ctl.asfcode, ASF_E_NOTINIT);
    asf_assoc *a = established();
    asf_assoc *b = established();
    asf_request r = request(ASF_SHUTDOWN);
    outcome o = call(a, r);
    EXPECT_EQ(o.rc, 0);
    // The shutdown was called through a, which no longer exists, so the handle in the call block
    // is cleared.
    EXPECT_EQ(o.ctl.ascid, nullptr);
    EXPECT_EQ(asf_global_get(), nullptr);
    EXPECT_FALSE(asf_assoc_valid(a));
    EXPECT_FALSE(asf_assoc_valid(b));
}

TEST_F(AsfDispatch, MuxCallKeepsTheCallersAssociation)
{
    asf_assoc *a = established();
    outcome o = call(a, ASF_MUXCALL);
    EXPECT_EQ(o.ctl.asfcode, ASF_E_NOASSOC);   // no transport record yet
    asf_callctl c = fresh_ctl(a);
    // Once the association has a transport record, the same call gets further and fails with
    // another code.
    ASSERT_EQ(asf_assoc_transport_alloc(&c), 0);
    o = call(a, ASF_MUXCALL);
    EXPECT_EQ(o.ctl.asfcode, ASF_E_NOTINIT);   // reached the session layer's place
    EXPECT_EQ(o.ctl.ascid, nullptr);
}

TEST_F(AsfDispatch, RequestInitClearsExactlyTheServicesBlock)
{
    struct row {
        int32_t service;
        size_t size;
    } rows[] = {
        {ASF_INIT, sizeof(asf_init_params)},       {ASF_LISTEN, sizeof(asf_listen_params)},
        {ASF_ASSOCOPEN, sizeof(asf_open_params)},   {ASF_SEND, sizeof(asf_send_params)},
        {ASF_ASSOCABORT, sizeof(asf_abort_params)}, {14, 0},
        {ASF_GETBUFFER, sizeof(asf_getbuffer_params)}, {ASF_VERIFY, sizeof(asf_verify_params)},
    };
    for (const row &w : rows) {
        asf_request r;
        // The fill makes each untouched byte visible: just the first w.size bytes of the union may
        // become 0. Service 14 has no block, so its number is stored and nothing is cleared.
        std::memset(&r, 0xAB, sizeof r);
        ASSERT_EQ(asf_request_init(w.service, &r), 0);
        EXPECT_EQ(r.service, w.service);
        const auto *u = reinterpret_cast<const unsigned char *>(&r.u);
        for (size_t i = 0; i < sizeof r.u; ++i)
            ASSERT_EQ(u[i], i < w.size ? 0 : 0xAB) << "service " << w.service << " byte " << i;
    }
    // Refused numbers leave the whole request as it was, the service field included.
    for (int32_t s : {18, 19, 21, -1}) {
        asf_request r;
        std::memset(&r, 0xAB, sizeof r);
        EXPECT_EQ(asf_request_init(s, &r), -1);
        const auto *all = reinterpret_cast<const unsigned char *>(&r);
        for (size_t i = 0; i < sizeof r; ++i)
            ASSERT_EQ(all[i], 0xAB);
    }
}

TEST_F(AsfDispatch, ConnectionBlockAndTransportRecord)
{
    asf_assoc *a = established();
    asf_callctl c = fresh_ctl(a);
    ASSERT_EQ(asf_assoc_conn_init(&c, 0, "vx", "tcp"), 0);
    EXPECT_EQ(a->binding, ASF_BOUND);
    EXPECT_STREQ(a->transport_name, "tcp");
    EXPECT_EQ(a->bufs[ASF_SLOT_SEND], nullptr);   // binding clears the slots
    // With 0 as second argument, a bound association is refused; the calls with 1 below bind it
    // anew, and a changed transport name then replaces "tcp".
    EXPECT_EQ(asf_assoc_conn_init(&c, 0, "vx", "tcp"), -1);
    EXPECT_EQ(c.asfcode, -1);
    void *block = a->conn;
    ASSERT_EQ(asf_assoc_conn_init(&c, 1, "vx", "tcp"), 0);
    EXPECT_EQ(a->conn, block);   // same names: reinitialised in place
    ASSERT_EQ(asf_assoc_conn_init(&c, 1, "vx", "ipcshm"), 0);
    EXPECT_STREQ(a->transport_name, "ipcshm");
    EXPECT_EQ(asf_assoc_conn_free(a), 0);
    EXPECT_EQ(a->binding, 0);

    // The address of a call block is no association, and the layer must find that out before it
    // uses it as one.
    asf_callctl stale = fresh_ctl(reinterpret_cast<asf_assoc *>(&c));
    EXPECT_EQ(asf_assoc_conn_init(&stale, 0, "vx", "tcp"), -1);
    EXPECT_EQ(stale.asfcode, ASF_E_NOASSOC);

    asf_assoc *b = established();
    EXPECT_EQ(asf_assoc_transport_share(a, b), -1);   // a has none
    ASSERT_EQ(asf_assoc_transport_alloc(&c), 0);
    EXPECT_EQ(asf_assoc_transport_share(a, b), 0);
    EXPECT_EQ(b->transport, a->transport);
    // Both associations now point to one record. Freeing it through b must leave it in place for
    // a, and only the second call clears a's pointer.
    EXPECT_EQ(asf_assoc_transport_free(b), 0);
    EXPECT_NE(a->transport, nullptr);
    EXPECT_EQ(asf_assoc_transport_free(a), 0);
    EXPECT_EQ(a->transport, nullptr);
}

TEST_F(AsfDispatch, BufferSlots)
{
    asf_assoc *a = established();
    rscbufctl *out = nullptr;
    // ASF_BUF_PEEK hands the buffer out and leaves it in its slot, which is why the park that
    // follows finds the slot occupied.
    ASSERT_EQ(asf_assoc_buf_take(a, ASF_BUF_SEND | ASF_BUF_PEEK, &out), 0);
    EXPECT_EQ(out, &send_buf);
    EXPECT_EQ(a->bufs[ASF_SLOT_SEND], &send_buf);
    EXPECT_EQ(asf_assoc_buf_park(a, ASF_BUF_SEND, &send_buf), -1);   // occupied
    ASSERT_EQ(asf_assoc_buf_take(a, ASF_BUF_SEND, &out), 0);
    EXPECT_EQ(a->bufs[ASF_SLOT_SEND], nullptr);
    EXPECT_EQ(asf_assoc_buf_take(a, ASF_BUF_SEND, &out), -1);
    EXPECT_EQ(asf_assoc_buf_park(a, ASF_BUF_DATA, &send_buf), -1);   // no side

    // A receive buffer is parked as it is; a send buffer is emptied first.
    send_buf.p = send_area + 20;
    send_buf.size = 3;
    ASSERT_EQ(asf_assoc_buf_park(a, ASF_BUF_RECV | ASF_BUF_DATA, &send_buf), 0);
    EXPECT_EQ(send_buf.size, 3);
    ASSERT_EQ(asf_assoc_buf_take(a, ASF_BUF_RECV, &out), 0);
    // ASF_BUF_SECOND chooses the other send slot, and parking on the send side resets the size
    // from 3 to 58.
    ASSERT_EQ(asf_assoc_buf_park(a, ASF_BUF_SEND | ASF_BUF_SECOND, &send_buf), 0);
    EXPECT_EQ(a->bufs[ASF_SLOT_SEND2], &send_buf);
    EXPECT_EQ(send_buf.size, 58);
    asf_assoc_buf_take(a, ASF_BUF_SEND | ASF_BUF_SECOND, &out);
}

TEST_F(AsfDispatch, StrdupAndKind)
{
    char *copy = asf_strdup(0, "srvexec");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "srvexec");
    // The copy belongs to the caller, who gives it back through vlmOS_free.
    vlmOS_free(nullptr, copy);
    EXPECT_EQ(asf_strdup(0, nullptr), nullptr);
    asf_assoc *a = established();
    uint8_t *st = nullptr;
    EXPECT_EQ(asf_assoc_kind(a, &st), ASF_KIND_CLIENT);
    EXPECT_EQ(st, status);
    EXPECT_EQ(asf_assoc_kind(nullptr, nullptr), -1);
    // An address with all bits set cannot be read, so the handle has to be rejected without
    // looking at what it points to.
    EXPECT_EQ(asf_assoc_kind(reinterpret_cast<asf_assoc *>(~uintptr_t{0}), nullptr), -1);
}

} // namespace

namespace {

using namespace asf_test;

// Kept apart from the suite above, on the same fixture, for tests that arm mutex faults.
class AsfLockFaults : public Layer {};

// A lock that cannot be taken or given back refuses the call with -27003 and leaves the
// association as it was; a lock that cannot be made fails the open with -406.
TEST_F(AsfLockFaults, LockFailures)
{
    // ASF_SERIALIZE makes the calls on this association take a lock; without one the armed faults
    // would never be met.
    asf_assoc *a = established(ASF_SERIALIZE);
    for (plat_fault_point p : {PLAT_FAULT_MUTEX_WAIT, PLAT_FAULT_MUTEX_RELEASE}) {
        SCOPED_TRACE(p);
        // Armed just around the one send, so that the retry below and the fixture's own calls find
        // working locks.
        plat_fault_arm(p, 0, 1);
        asf_request s = request(ASF_SEND);
        s.u.send.bufflag = -1;
        s.u.send.buf = &send_buf;
        send_buf.size = 0;
        outcome o = call(a, s);
        plat_fault_arm(p, 0, 0);
        EXPECT_EQ(o.rc, -1);
        EXPECT_EQ(o.ctl.asfcode, ASF_E_LOCK);
        EXPECT_EQ(a->st.state.load(), ASF_ST_ESTABLISHED);
        for (const asf_call_slot &slot : a->st.slots)
            EXPECT_EQ(slot.busy.load(), 0);
        // Emptied again, since a reset leaves the size at 58 and a send of that size would go on
        // to the connect layer.
        send_buf.size = 0;
        EXPECT_EQ(call(a, s).rc, 0);   // usable again
    }

    long live = rt_test::live.load();
    plat_fault_arm(PLAT_FAULT_MUTEX_CREATE, 0, 1);
    asf_request r = request(ASF_ASSOCOPEN);
    outcome o = call(nullptr, r);
    plat_fault_arm(PLAT_FAULT_MUTEX_CREATE, 0, 0);
    // A lock that cannot be created is reported like exhausted memory, with the same asfcode and
    // oserr, and nothing of the new association may stay allocated.
    EXPECT_EQ(o.ctl.asfcode, ASF_E_NOMEM);
    EXPECT_EQ(o.ctl.oserr, 12);
    EXPECT_EQ(rt_test::live.load(), live);
}

} // namespace
