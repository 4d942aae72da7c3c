// Per-thread control blocks: what a thread's first call builds, the settings read with the
// SQL block, failed builds, the status fallbacks and the XA shared root.
#include "rt_fixture.h"

#include "core/tcb_internal.h"
#include "sqlrt/wire/sqlitcb.h"
#include "sqlca.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using rt_test::Runtime;

// Checks the control blocks a thread's first runtime call builds: a root that links the gen, os,
// sqli and rsv blocks, each pointing back to it. The thread bodies run through on_new_thread,
// which starts a thread without blocks and joins it, so the thread's end has run before the next
// statement. Environment settings are therefore put in place before the thread starts, and live
// allocations are compared after it. The XA test is the exception to one root per thread: there a
// second thread uses the root the first one made.
template <typename F> void on_new_thread(F f) { std::thread(f).join(); }

TEST_F(Runtime, FirstCallBuildsFourSubBlocksWithTheirInitialValues)
{
    on_new_thread([] {
        auto *root = static_cast<alltcb *>(CheckAlltcbInit());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->inited, 1);
        ASSERT_NE(root->gen, nullptr);
        ASSERT_NE(root->os, nullptr);
        ASSERT_NE(root->sqli, nullptr);
        ASSERT_NE(root->rsv, nullptr);
        EXPECT_EQ(root->gen->back, root);
        EXPECT_EQ(root->os->back, root);
        EXPECT_EQ(root->sqli->back, root);
        EXPECT_EQ(root->rsv->back, root);

        EXPECT_EQ(root->gen->msg_fd, -1);
        EXPECT_EQ(root->gen->initerr, 0);
        const int32_t os_words[4] = {0, -1, -1, 0};
        EXPECT_EQ(std::memcmp(root->os->start_words, os_words, sizeof os_words), 0);
        // The untouched value is the pointer -1, not null, so a reader can't test for null to see
        // whether it was set.
        EXPECT_EQ(root->os->spare, reinterpret_cast<void *>(intptr_t{-1}));
        EXPECT_EQ(root->os->initerr, 0);

        sqlitcb *s = root->sqli;
        EXPECT_EQ(s->cur_conn, nullptr);
        EXPECT_EQ(s->w16, 1);
        EXPECT_EQ(s->w624, -1);
        EXPECT_EQ(s->w628, -1);
        EXPECT_EQ(s->w1484, -1);
        // This compares the whole word, so it holds only while none of the environment settings
        // read with the block turns on a flag.
        EXPECT_EQ(s->flags, SQLI_FLAG_CA_CLEARED);
        ASSERT_NE(s->sqlca, nullptr);
        EXPECT_EQ(s->sqlca->sqlcode, 0);
        // The eight warning characters are read as one run starting at sqlwarn0; the length is
        // given, so no terminator is needed.
        EXPECT_EQ(std::string(&s->sqlca->sqlwarn.sqlwarn0, 8), "        ");
        ASSERT_NE(s->sqlcode, nullptr);
        EXPECT_EQ(*s->sqlcode, 0);
        // The first clear leaves the SQLSTATE of a clean status.
        EXPECT_STREQ(s->sqlstate, "00000");

        // The same block on every later call, nothing built twice.
        long made = rt_test::made.load();
        EXPECT_EQ(CheckAlltcbInit(), root);
        EXPECT_EQ(CheckGlobInit(), s);
        EXPECT_EQ(GetSqliTcb(), s);
        EXPECT_EQ(GetAllTcb(), root);
        EXPECT_EQ(CheckGenInit(), root->gen);
        EXPECT_EQ(CheckOsInit(), root->os);
        EXPECT_EQ(fnsqlca(), s->sqlca);
        EXPECT_EQ(fnsqlcode(), s->sqlcode);
        EXPECT_EQ(fnsqlstate(), s->sqlstate);
        EXPECT_EQ(rt_test::made.load(), made);
    });
}

TEST_F(Runtime, SqlBlockKeepsTheFieldOrderOfItsRecord)
{
    // The compatibility library reads the SQL block by position; its known fields keep the
    // order of the 32-bit record.
    EXPECT_LT(offsetof(sqlitcb, w16), offsetof(sqlitcb, cur_conn));
    EXPECT_LT(offsetof(sqlitcb, cur_conn), offsetof(sqlitcb, start_guard));
    EXPECT_LT(offsetof(sqlitcb, start_guard), offsetof(sqlitcb, flags));
    EXPECT_LT(offsetof(sqlitcb, flags), offsetof(sqlitcb, w624));
    EXPECT_LT(offsetof(sqlitcb, w628), offsetof(sqlitcb, sqlca));
    EXPECT_LT(offsetof(sqlitcb, sqlstate), offsetof(sqlitcb, w1484));
    EXPECT_LT(offsetof(sqlitcb, w1484), offsetof(sqlitcb, back));
}

// One row of settings and the flag bits they must give. Null and "" are different cases: an empty
// blank setting still turns its flag on.
struct flag_case {
    const char *autofree;              // null: unset
    const char *deferred;
    const char *blank;
    uint16_t expect;                   // flag bits 0x02, 0x04, 0x08, 0x100
};

// Found by GoogleTest through its name and argument type, so a failing row shows its settings; the
// quotes keep an empty value apart from an unset one.
void PrintTo(const flag_case &c, std::ostream *os)
{
    auto show = [](const char *v) { return v != nullptr ? std::string("\"") + v + "\"" : std::string("unset"); };
    *os << "autofree " << show(c.autofree) << ", deferred " << show(c.deferred) << ", blank "
        << show(c.blank);
}

class SqlFlags : public Runtime, public ::testing::WithParamInterface<flag_case> {};

// Null removes the variable instead of leaving it alone, so a value inherited from the surrounding
// environment can't leak into a row that expects it unset.
void set_or_unset(kit_test::env_guard &env, const char *name, const char *value)
{
    if (value != nullptr)
        env.set(name, value);
    else
        env.unset(name);
}

TEST_P(SqlFlags, ReadWhenTheSqlBlockIsMade)
{
    const flag_case &c = GetParam();
    set_or_unset(env, "VLM_AUTOFREE", c.autofree);
    set_or_unset(env, "VLM_DEFERRED_PREPARE", c.deferred);
    set_or_unset(env, "BLANK_STRINGS_NOT_NULL", c.blank);
    on_new_thread([&] {
        auto *s = static_cast<sqlitcb *>(CheckGlobInit());
        ASSERT_NE(s, nullptr);
        // Limits the comparison to the bits that come from settings; a new block also carries
        // SQLI_FLAG_CA_CLEARED, which the rows leave out.
        constexpr uint16_t mask = SQLI_FLAG_AUTOFREE | SQLI_FLAG_AUTOFREE_OFF | SQLI_FLAG_DEFPREP |
                                  SQLI_FLAG_BLANK_NOT_NULL;
        EXPECT_EQ(s->flags & mask, c.expect);
    });
}

// The rows mark the edges of each rule. Autofree has separate bits for "1" and "0", and "yes" sets
// neither. Deferred "11" gives nothing, so a leading 1 is not enough. For blank, being present
// counts, even when empty.
INSTANTIATE_TEST_SUITE_P(
    Settings, SqlFlags,
    ::testing::Values(flag_case{nullptr, nullptr, nullptr, 0},
                      flag_case{"1", nullptr, nullptr, SQLI_FLAG_AUTOFREE},
                      flag_case{"0", nullptr, nullptr, SQLI_FLAG_AUTOFREE_OFF},
                      flag_case{"yes", nullptr, nullptr, 0},
                      flag_case{nullptr, "1", nullptr, SQLI_FLAG_DEFPREP},
                      flag_case{nullptr, "11", nullptr, 0},
                      flag_case{nullptr, nullptr, "", SQLI_FLAG_BLANK_NOT_NULL},
                      flag_case{"1", "1", "x",
                                SQLI_FLAG_AUTOFREE | SQLI_FLAG_DEFPREP | SQLI_FLAG_BLANK_NOT_NULL}));

TEST_F(Runtime, SettingsAreReadOncePerThread)
{
    env.set("VLM_DEFERRED_PREPARE", "1");
    on_new_thread([&] {
        auto *s = static_cast<sqlitcb *>(CheckGlobInit());
        ASSERT_NE(s, nullptr);
        EXPECT_NE(s->flags & SQLI_FLAG_DEFPREP, 0);
        // The block already exists, so the next CheckGlobInit must return it without reading the
        // variable again; s still sees the flag.
        env.unset("VLM_DEFERRED_PREPARE");
        CheckGlobInit();
        EXPECT_NE(s->flags & SQLI_FLAG_DEFPREP, 0);
    });
    // A second thread makes its own block after the variable was removed, and so starts without
    // the flag.
    on_new_thread([] {
        auto *s = static_cast<sqlitcb *>(CheckGlobInit());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->flags & SQLI_FLAG_DEFPREP, 0);
    });
}

// Each allocation of a thread's first call fails in turn: whatever was built must hold
// together (no half-made SQL block), the status accessors give their fallbacks while the SQL
// block is missing, a later call completes the blocks, and the thread's end frees them all.
TEST_F(Runtime, EachFailedAllocationLeavesNothingBehind)
{
    // Let every once-per-process set-up happen first.
    on_new_thread([] { CheckAlltcbInit(); });
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        // Taken anew for each shot, and compared only after the thread has been joined, when its
        // end has given its blocks back.
        long before = rt_test::live.load();
        on_new_thread([&shot] {
            shot.arm();
            auto *root = static_cast<alltcb *>(CheckAlltcbInit());
            shot.disarm();
            // The root itself may be missing if its allocation was the one that failed. If an SQL
            // block is present, its three status areas must be too.
            if (root != nullptr && root->sqli != nullptr) {
                EXPECT_NE(root->sqli->sqlca, nullptr);
                EXPECT_NE(root->sqli->sqlcode, nullptr);
                EXPECT_NE(root->sqli->sqlstate, nullptr);
            }
            // Memory is available again here, yet the accessors still answer -406 and S1001: they
            // don't build the missing block themselves. The CheckAlltcbInit call below does.
            if (root != nullptr && root->sqli == nullptr) {
                EXPECT_EQ(*fnsqlcode(), -406);
                EXPECT_STREQ(fnsqlstate(), "S1001");
                EXPECT_EQ(fnsqlca()->sqlcode, -406);
            }
            root = static_cast<alltcb *>(CheckAlltcbInit());
            ASSERT_NE(root, nullptr);
            EXPECT_NE(root->gen, nullptr);
            EXPECT_NE(root->os, nullptr);
            EXPECT_NE(root->sqli, nullptr);
            EXPECT_NE(root->rsv, nullptr);
        });
        EXPECT_EQ(rt_test::live.load(), before);
    });
}

TEST_F(Runtime, PeekingAtTheSqlBlockNeverMakesOne)
{
    on_new_thread([] {
        EXPECT_EQ(peek_sqlitcb(), nullptr);
        long made = rt_test::made.load();
        EXPECT_EQ(peek_sqlitcb(), nullptr);
        EXPECT_EQ(rt_test::made.load(), made);
        // Peeking reports the block only once another call has made it.
        auto *s = static_cast<sqlitcb *>(CheckGlobInit());
        EXPECT_EQ(peek_sqlitcb(), s);
    });
}

TEST_F(Runtime, PerThreadValuesAndTheirWriters)
{
    on_new_thread([] {
        auto *root = static_cast<alltcb *>(CheckAlltcbInit());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(set_toerrno(-1213), -1213);
        // With a block present both readers agree. They differ only in their fallback when
        // start-up failed: get_toerrno gives -406, fntoerrno gives 0.
        EXPECT_EQ(get_toerrno(), -1213);
        EXPECT_EQ(fntoerrno(), -1213);
        EXPECT_EQ(set_lvxerrno(-23101), -23101);
        EXPECT_EQ(service31(), -23101);
        set_forkflag(1);
        EXPECT_EQ(fnforkflag(), 1);
        set_fltmode(2);
        EXPECT_EQ(get_fltmode(), 2);
        EXPECT_EQ(get_srvflag(), 0);
        set_srvflag();
        EXPECT_NE(get_srvflag(), 0);
        EXPECT_EQ(get_gen_initerr(), 0);
        EXPECT_EQ(get_os_initerr(), 0);
        int marker;
        // The setter returns the OS block it wrote to, not the previous value.
        EXPECT_EQ(set_os_spare(&marker), root->os);
        EXPECT_EQ(get_os_spare(), &marker);
        // Another thread's values are its own.
        std::thread([] {
            EXPECT_EQ(get_toerrno(), 0);
            EXPECT_EQ(fnforkflag(), 0);
        }).join();
    });
}

TEST_F(Runtime, XaSharedRootIsUsedByThreadsWithoutTheirOwn)
{
    // The mode must be on before the thread's first call, since that call is what publishes the
    // new root in xa_shared_root.
    xa_tcb_mode = XA_MODE_SHARED | XA_MODE_OPENED | XA_MODE_ADOPT;
    alltcb *first = nullptr;
    on_new_thread([&] {
        first = static_cast<alltcb *>(CheckAlltcbInit());
        // Cleared once the root has been made, so the second thread meets a mode with only the
        // shared and opened bits.
        xa_tcb_mode &= ~XA_MODE_ADOPT;
    });
    ASSERT_NE(first, nullptr);
    // The creating thread has ended; the shared root stays valid while the mode is on.
    EXPECT_EQ(xa_shared_root.load(), first);
    on_new_thread([&] {
        EXPECT_EQ(CheckAlltcbInit(), first);
        // The borrowed root is not entered in the thread's own slot, so the thread does not hold
        // it as its own block.
        EXPECT_EQ(plat_tls_get(tcb_slot), nullptr);
        EXPECT_EQ(first->sqli, CheckGlobInit());
    });
    // Both are process-wide, so they are reset here to keep later tests from picking up the shared
    // root.
    xa_tcb_mode = 0;
    xa_shared_root = nullptr;
    // Process detach frees the root that was left for the shared mode.
}

} // namespace
