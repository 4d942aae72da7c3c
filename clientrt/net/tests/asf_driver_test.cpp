// The protocol table, table selection, error recording, transfer buffers, the readiness
// wait's time-out rules and the pack buffer.
#include "drv_fixture.h"

#include "net/asf_pack.h"
#include "net/drv_pipes.h"
#include "oslib/crt_vector.h"
#include "oslib/vlmos.h"

#include <cstring>

namespace {

using drv_test::Drv;

// Exercises the driver layer by calling it directly, with no peer: protocol rows are read from the
// table, asf_drv_select copies a function table into a context, and buffers and pack areas are
// reserved and released. For the wait tests, scripted_wait replaces the poll and clock hooks in
// the shared asf_wait, feeds them answers and records what was asked, so its install has to run
// before each scenario. The header reserve and the named-pipe table registration are shared state
// too; the tests that change them put them back.
const asf_protocol_entry *row_named(const char *name)
{
    const asf_protocol_entry *t = nullptr;
    asf_protocol_table_get(&t);
    // The row with a null name ends the walk, so no row count is needed. strcmp makes the match
    // case-sensitive.
    for (; t->name != nullptr; ++t)
        if (std::strcmp(t->name, name) == 0)
            return t;
    return nullptr;
}

TEST(ProtocolTable, RowsInOrderEndedByAnEmptyRow)
{
    const asf_protocol_entry *t = nullptr;
    ASSERT_EQ(asf_protocol_table_get(&t), 0);
    struct want {
        const char *name;
        int32_t id;
        const char *kind;
    } rows[] = {{"ipcpip", 9, "pipe"}, {"ipcnmp", 16, "namedpipe"}, {"soctcp", 1, "socket"},
                {"socosi", 13, "socket"}};
    // t moves in step with the expected rows, so after the loop it stands on the fifth row, the
    // terminator that row_named depends on.
    for (const want &w : rows) {
        EXPECT_STREQ(t->name, w.name);
        EXPECT_EQ(t->id, w.id);
        EXPECT_STREQ(t->kind, w.kind);
        ++t;
    }
    EXPECT_EQ(t->name, nullptr);
    EXPECT_EQ(t->id, 0);
    EXPECT_EQ(t->init, nullptr);

    const asf_protocol_entry *tcp = row_named("soctcp");
    ASSERT_NE(tcp->family, nullptr);
    EXPECT_EQ(tcp->family->number, 2);
    EXPECT_STREQ(tcp->family->name, "internet");
    // Compared by address: the row has to carry the very functions of asf_soc_ops, not
    // equivalents.
    EXPECT_EQ(tcp->connect, asf_soc_ops.drv_connect);
    EXPECT_EQ(tcp->parse, asf_soc_ops.drv_parse_addr);
    EXPECT_EQ(tcp->describe, asf_soc_ops.drv_describe_addr);
    EXPECT_EQ(row_named("socosi")->parse, asf_osi_ops.drv_parse_addr);
    EXPECT_EQ(row_named("socosi")->family, nullptr);
    // A row may lack parse and describe, as this one does, so code that goes through the table has
    // to test them before calling.
    EXPECT_EQ(row_named("ipcnmp")->parse, nullptr);
    EXPECT_EQ(row_named("ipcnmp")->describe, nullptr);
    // The server directory's protocol names carry a family code in front: no row.
    EXPECT_EQ(row_named("vksoctcp"), nullptr);
    EXPECT_EQ(row_named("SOCTCP"), nullptr);
}

TEST(DriverTable, SelectCopiesTheTableOfTheProtocolId)
{
    asf_drvctx d{};
    d.protocol_id = ASF_PROTO_TCP;
    ASSERT_EQ(asf_drv_select(&d), 0);
    EXPECT_EQ(d.ops.drv_send, asf_soc_ops.drv_send);
    EXPECT_EQ(d.ops.drv_parse_addr, asf_soc_ops.drv_parse_addr);
    // The same context is selected a second time, so the first table's entries must be
    // overwritten. The inequality below proves that the two parsers differ; without it the check
    // could pass on a stale entry.
    d.protocol_id = ASF_PROTO_OSI;
    ASSERT_EQ(asf_drv_select(&d), 0);
    EXPECT_EQ(d.ops.drv_parse_addr, asf_osi_ops.drv_parse_addr);
    EXPECT_NE(d.ops.drv_parse_addr, asf_soc_ops.drv_parse_addr);

    // No table belongs to id 5. The zeroed context shows that a failed selection puts no send
    // function into ops.
    asf_drvctx none{};
    none.protocol_id = 5;
    EXPECT_EQ(asf_drv_select(&none), -1);
    EXPECT_EQ(none.ops.drv_send, nullptr);
    EXPECT_EQ(asf_drv_select(nullptr), -1);

    // The pipe transports select their own tables; without one a pipe id selects none.
    asf_drvctx pipe{};
    pipe.protocol_id = ASF_PROTO_NPIPE;
    ASSERT_EQ(asf_drv_select(&pipe), 0);
    EXPECT_EQ(pipe.ops.drv_send, asf_npipe_ops.drv_send);
    pipe.protocol_id = ASF_PROTO_LPIPE;
    ASSERT_EQ(asf_drv_select(&pipe), 0);
    EXPECT_EQ(pipe.ops.drv_send, asf_lpipe_ops.drv_send);
    pipe.protocol_id = ASF_PROTO_NPIPE;
    asf_driver_table_set(ASF_PROTO_NPIPE, nullptr);
    EXPECT_EQ(asf_drv_select(&pipe), -1);
    // The registration outlives this test, so the table goes back in for whatever selects a named
    // pipe later.
    asf_driver_table_set(ASF_PROTO_NPIPE, &asf_npipe_ops);
    EXPECT_EQ(asf_drv_select(&pipe), 0);
}

TEST(DriverTable, SetErrStoresBothWordsAndAnswersTheSystemError)
{
    asf_callctl c{};
    // The return value is the system error that was passed in, not a success status.
    EXPECT_EQ(asf_seterr(&c, -25580, 104), 104);
    EXPECT_EQ(c.asfcode, -25580);
    EXPECT_EQ(c.oserr, 104);
}

TEST_F(Drv, ConnectWithoutATableRecordsTheConditionAlone)
{
    asf_assoc *a = assoc(ASF_KIND_CLIENT, 5, "bogus");
    request r("127.0.0.1|1|soctcp");
    asf_callctl c = ctl(a);
    // A recognisable value is planted first: this failure sets asfcode only and must leave oserr
    // as it was, unlike asf_seterr, which writes both.
    c.oserr = 77;
    EXPECT_EQ(asf_soc_ops.drv_connect(drv(a), &r.req, &c), -1);
    EXPECT_EQ(c.asfcode, 25503);
    EXPECT_EQ(c.oserr, 77);
    // A fresh control block, so the 25503 checked here cannot be left over from the connect.
    asf_callctl l = ctl(a);
    EXPECT_EQ(asf_soc_ops.drv_listen(drv(a), &r.req, 0, &l), -1);
    EXPECT_EQ(l.asfcode, 25503);
    EXPECT_EQ(drv(a)->endpoint, nullptr);
}

// The wait's poll and clock, scripted.
struct scripted_wait {
    // Counts the polls and also serves as the index of the next scripted answer.
    static inline int calls = 0;
    static inline std::vector<int32_t> timeouts;
    static inline std::vector<int32_t> events;
    static inline std::vector<int32_t> answers;   // 1 ready, 0 expired, -4 interrupted
    static inline std::vector<int64_t> clock;     // successive readings; -1 fails
    static inline size_t next_clock = 0;

    static int32_t poll(int32_t, int32_t ev, int32_t timeout, int32_t *revents)
    {
        size_t i = static_cast<size_t>(calls++);
        timeouts.push_back(timeout);
        events.push_back(ev);
        *revents = 0;
        // Polls beyond the end of the script answer 0, expired, so a wait that polls too often
        // ends instead of looping.
        int32_t a = i < answers.size() ? answers[i] : 0;
        if (a == -4) {
            // The interruption is told apart from a real failure by the last-error value alone;
            // both return -1.
            plat_wsa_set_last_error(PLAT_WSAEINTR);
            return -1;
        }
        if (a < 0) {
            plat_wsa_set_last_error(PLAT_WSAENOTSOCK);
            return -1;
        }
        *revents = a > 0 ? ev : 0;
        return a;
    }
    static int32_t read_clock(int64_t *s)
    {
        // Readings beyond the end of the script are 0. A negative entry reports failure and leaves
        // the caller's variable untouched.
        int64_t v = next_clock < clock.size() ? clock[next_clock++] : 0;
        if (v < 0)
            return -1;
        *s = v;
        return 0;
    }
    static void install(std::vector<int32_t> a, std::vector<int64_t> c = {})
    {
        // Everything is static, so counters and recordings from the previous scenario have to be
        // cleared here, or the indexes and call counts would run on.
        calls = 0;
        timeouts.clear();
        events.clear();
        answers = std::move(a);
        clock = std::move(c);
        next_clock = 0;
        asf_wait.poll = poll;
        asf_wait.clock = read_clock;
    }
};

TEST_F(Drv, FdWaitTimeOutForms)
{
    struct row {
        int32_t seconds, ms;
        int32_t poll_ms;   // -1: no poll at all
    } rows[] = {
        {0, 0, -1},        // nothing to wait for
        {0, 2500, 2000},   // whole seconds, the rest dropped
        {0, 1000, 1000},
        {0, 999, 999},     // a sub-second wait as given
        {3, 2500, 3000},   // the seconds win
    };
    for (const row &r : rows) {
        // Two equal clock readings: no time appears to pass, so the time-out seen by poll is the
        // converted argument itself.
        scripted_wait::install({1}, {100, 100});
        // The 0/0 row also expects 0: with no time to wait the call succeeds without polling. For
        // 0/2500 the wait becomes 2 whole seconds, 2000 ms.
        EXPECT_EQ(asf_fd_wait(7, r.seconds, r.ms, 1), 0) << r.seconds << "/" << r.ms;
        if (r.poll_ms < 0) {
            EXPECT_EQ(scripted_wait::calls, 0);
        } else {
            ASSERT_EQ(scripted_wait::calls, 1);
            EXPECT_EQ(scripted_wait::timeouts[0], r.poll_ms) << r.seconds << "/" << r.ms;
        }
    }
}

TEST_F(Drv, FdWaitModesAndOutcomes)
{
    // Modes 4 and 5 are modes 1 and 2 with the priority event added; mode 3 asks for all three
    // events.
    const int32_t modes[][2] = {{1, PLAT_POLL_IN},
                                {2, PLAT_POLL_OUT},
                                {3, PLAT_POLL_IN | PLAT_POLL_OUT | PLAT_POLL_PRI},
                                {4, PLAT_POLL_IN | PLAT_POLL_PRI},
                                {5, PLAT_POLL_OUT | PLAT_POLL_PRI}};
    for (const auto &m : modes) {
        scripted_wait::install({1});
        EXPECT_EQ(asf_fd_wait(7, 0, 10, m[0]), 0);
        EXPECT_EQ(scripted_wait::events[0], m[1]) << m[0];
    }
    // Expiry and failure both come back as -1, so the return value does not tell them apart.
    scripted_wait::install({0});
    EXPECT_EQ(asf_fd_wait(7, 0, 10, 1), -1);   // expired
    scripted_wait::install({-9});
    EXPECT_EQ(asf_fd_wait(7, 0, 10, 1), -1);   // failed
    scripted_wait::install({1}, {-1});
    EXPECT_EQ(asf_fd_wait(7, 2, 0, 1), -1);    // no clock for a wait in seconds
    // The clock is read before the first poll, so a failed reading ends the wait with no poll
    // made.
    EXPECT_EQ(scripted_wait::calls, 0);
}

TEST_F(Drv, FdWaitInterruptedWaitsForWhatIsLeft)
{
    // Interrupted one second into a 5-second wait: 4 seconds more.
    scripted_wait::install({-4, 1}, {100, 101});
    // The wait starts at 100 and the interruption is seen at 101: 5 - (101 - 100) leaves 4
    // seconds, polled as 4000 ms.
    EXPECT_EQ(asf_fd_wait(7, 5, 0, 1), 0);
    ASSERT_EQ(scripted_wait::calls, 2);
    EXPECT_EQ(scripted_wait::timeouts[1], 4000);
    // Interrupted after the time-out has passed: expired.
    scripted_wait::install({-4, 1}, {100, 106});
    // Six seconds have gone by, more than the 5 allowed, so the ready answer still in the script
    // is never asked for.
    EXPECT_EQ(asf_fd_wait(7, 5, 0, 1), -1);
    EXPECT_EQ(scripted_wait::calls, 1);
    // A sub-second wait starts over with its full time.
    scripted_wait::install({-4, 1});
    EXPECT_EQ(asf_fd_wait(7, 0, 300, 1), 0);
    ASSERT_EQ(scripted_wait::calls, 2);
    EXPECT_EQ(scripted_wait::timeouts[1], 300);
}

TEST_F(Drv, NonBlockingMarks)
{
    asf_drvctx d{};
    // The non-zero values here and in errno make the zeros checked below prove that asf_nb_enter
    // wrote them; errno is set again before asf_nb_leave for the same reason.
    d.saved = 5;
    *crtv_errno() = 9;
    EXPECT_EQ(asf_nb_enter(&d, 3, nullptr), 0);
    EXPECT_EQ(d.flags & ASF_DRV_NONBLOCK, ASF_DRV_NONBLOCK);
    EXPECT_EQ(d.saved, 0);
    EXPECT_EQ(*crtv_errno(), 0);
    *crtv_errno() = 9;
    EXPECT_EQ(asf_nb_leave(&d, 3, nullptr), 0);
    EXPECT_EQ(d.flags & ASF_DRV_NONBLOCK, 0u);
    EXPECT_EQ(*crtv_errno(), 0);
}

TEST_F(Drv, BuffersParkedInTheirSlotsAndFreed)
{
    asf_assoc *a = assoc();
    asf_drvctx *d = drv(a);
    d->buffer_size = 512;
    // The reserve is a global setting read while the buffers are set up, so it is put back to 0
    // straight after the allocation.
    asf_drv_header_reserve_set(6);
    asf_callctl c = ctl(a);
    ASSERT_EQ(asf_drv_bufs_alloc(d, a, &c), 0);
    asf_drv_header_reserve_set(0);
    rscbufctl *s = a->bufs[ASF_SLOT_SEND];
    rscbufctl *r = a->bufs[ASF_SLOT_RECV];
    rscbufctl *us = a->bufs[ASF_SLOT_SEND2];
    rscbufctl *ur = a->bufs[ASF_SLOT_RECV2];
    ASSERT_TRUE(s && r && us && ur);
    EXPECT_EQ(s->lbuff, 512);
    // The send buffer keeps its first 6 bytes for the header: data starts at buff + 6 and 512 - 6
    // = 506 bytes remain usable.
    EXPECT_EQ(s->p_offset, 6);
    EXPECT_EQ(s->p, s->buff + 6);
    EXPECT_EQ(s->size, 506);
    EXPECT_EQ(r->lbuff, 512);
    EXPECT_EQ(us->lbuff, 1);
    EXPECT_EQ(ur->lbuff, 1);
    // The urgent byte is the status record's second byte.
    EXPECT_EQ(ur->buff, reinterpret_cast<char *>(a->status + 1));

    d->endpoint = static_cast<asf_endpoint *>(vlmOS_alloc(nullptr, sizeof(asf_endpoint)));
    // The urgent receive buffer points into the association itself. Freeing must drop its control
    // block but neither release nor overwrite this byte, which is checked again at the end.
    a->status[1] = 'x';
    EXPECT_EQ(asf_drv_bufs_free(d, &c), 0);
    d->endpoint = nullptr;
    for (rscbufctl *b : a->bufs)
        EXPECT_EQ(b, nullptr);
    EXPECT_EQ(a->status[1], 'x');
}

TEST_F(Drv, BufferSetUpThatRunsOutOfMemoryLeavesNothing)
{
    asf_assoc *a = assoc();
    drv(a)->buffer_size = 64;
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        asf_callctl c = ctl(a);
        // The live count taken before the call must be reached again after a failure, which shows
        // that a half-made set-up gives back what it had already allocated.
        const long before = rt_test::live.load();
        bool failed = false;
        const int32_t rc = rt_test::with_failing_allocation(shot, &failed, [&] { return asf_drv_bufs_alloc(drv(a), a, &c); });
        if (!failed) {
            // Every allocation of the set-up has been failed once: the whole set-up is made.
            EXPECT_EQ(rc, 0);
            // The pass that succeeds owns its buffers and has to free them itself.
            EXPECT_EQ(asf_drv_bufs_free(drv(a), &c), 0);
            return;
        }
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(c.asfcode, -406);
        EXPECT_EQ(rt_test::live.load(), before);
        for (rscbufctl *b : a->bufs)
            EXPECT_EQ(b, nullptr);
    });
}

TEST_F(Drv, PackReservationsAlignAndStopAtTheCapacity)
{
    // The alignment is fixed so that area is acceptable to asf_pack_new and area + 1, tried at the
    // end, is certain to be misaligned.
    alignas(4) char area[24];
    asf_pack *pk = asf_pack_new(0, 0, area, sizeof area);
    ASSERT_NE(pk, nullptr);
    int32_t off = 99;
    EXPECT_EQ(asf_pack_reserve(pk, 5, &off), area);
    EXPECT_EQ(off, 0);
    // Five bytes are in use, so the next reservation is rounded up to offset 8; 8 + 16 = 24 fills
    // the area exactly, and one byte more must fail.
    EXPECT_EQ(asf_pack_reserve(pk, 16, &off), area + 8);
    EXPECT_EQ(off, 8);
    *crtv_errno() = 0;
    EXPECT_EQ(asf_pack_reserve(pk, 1, &off), nullptr);
    // A failed reservation overwrites the offset with -1, so the earlier 8 does not survive in it.
    EXPECT_EQ(off, -1);
    EXPECT_EQ(*crtv_errno(), 12);
    EXPECT_EQ(asf_pack_reserve(pk, 0, &off), nullptr);
    // The area is on the stack, so freeing the pack must not release the area.
    EXPECT_EQ(asf_pack_free(pk), 0);
    EXPECT_EQ(asf_pack_new(0, 0, area + 1, 8), nullptr);
}

} // namespace
