// The database list through the current connection and the server owner, over the scripted
// association: what the caller's buffers receive, what is sent, and where the stream stands.
#include "sqlrt/tests/sqli_wire.h"

#include "cfgreg.h"
#include "core/tests/rt_fixture.h"
#include "platform/registry.h"
#include "scratch_dir.h"
#include "sqlrt/sqli_dblist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using sqli_script::bytes;
using sqli_script::codes_of;
using sqli_script::explicit_mode;
using sqli_script::session;
using sqli_script::wire;

// Lent to each session's connection by pointer and taken back at the end of the case; it supplies
// the text after the @ in each expected name.
char server_name[] = "srvA";

// Builds the start of a list reply: the code, one counted string per name, then a zero where the
// next length would stand. What follows the list is left to the caller, so a case can end it
// properly, wrongly or not at all. With no names the reply is just the code and the zero.
wire names_of(int code, const std::vector<std::string> &names)
{
    wire w;
    w.s(code);
    for (const std::string &n : names)
        w.str(n);
    return w.s(0);
}

class DbList : public rt_test::Runtime {
protected:
    static int32_t sqlcode() { return *fnsqlcode(); }
};

TEST_F(DbList, ThroughTheCurrentConnection)
{
    // The server's reply and the caller's array and buffer sizes, then what must come of them:
    // result is both the return value and sqlcode, sent holds the request codes in order, and
    // connection_kept says whether the connection is still the thread's current one.
    struct list_case {
        const char *what;
        bytes reply;
        int32_t slots;
        int32_t size;
        int32_t result;
        std::vector<std::string> names;
        std::vector<int> sent;
        bool connection_kept = true;
    };
    // The limits apply in order of arrival and the sorting comes after: of delta, alpha, echo,
    // bravo, charlie an array of 2 gives alpha and delta, not alpha and bravo. In the 19-byte
    // buffer alpha@srvA takes 11 bytes with its terminator, bravo@srvA would bring that to 22 and
    // is passed over, and c@srvA still fits at 18. A malformed reply gives -408 and costs the
    // connection, while an error the server reports keeps it.
    const list_case cases[] = {
        {"every name carries the server, in order", names_of(SQ_DBLIST, {"stores", "accounts", "hr"}).eot().out,
         8, 256, 0, {"accounts@srvA", "hr@srvA", "stores@srvA"}, {SQ_DBLIST, SQ_EOT}},
        {"an array of 2 takes the first 2 of 5 names, without error",
         names_of(SQ_DBLIST, {"delta", "alpha", "echo", "bravo", "charlie"}).eot().out, 2, 256, 0,
         {"alpha@srvA", "delta@srvA"}, {SQ_DBLIST, SQ_EOT}},
        {"a name that does not fit the buffer is skipped", names_of(SQ_DBLIST, {"alpha", "bravo", "c"}).eot().out,
         8, 19, 0, {"alpha@srvA", "c@srvA"}, {SQ_DBLIST, SQ_EOT}},
        {"names listed twice come once", names_of(SQ_DBLIST, {"b", "a", "b"}).eot().out, 8, 256, 0,
         {"a@srvA", "b@srvA"}, {SQ_DBLIST, SQ_EOT}},
        {"no databases", names_of(SQ_DBLIST, {}).eot().out, 8, 256, 0, {}, {SQ_DBLIST, SQ_EOT}},
        {"the server's error", wire().err(-329).eot().out, 8, 256, -329, {}, {SQ_DBLIST, SQ_EOT}},
        {"a length of 0xFFFF ends the connection", wire().s(SQ_DBLIST).str("a").s(0xFFFF).out, 8, 256, -408, {},
         {SQ_DBLIST, SQ_EOT}, false},
        {"a list that does not end with SQ_EOT", names_of(SQ_DBLIST, {"a"}).s(SQ_DONE).out, 8, 256, -408, {},
         {SQ_DBLIST, SQ_EOT}, false},
        {"another reply code", wire().done().eot().out, 8, 256, -408, {}, {SQ_DBLIST, SQ_EOT}, false},
        {"after SQ_DLEXIT the session is ended from here once the list is read",
         names_of(SQ_DLEXIT, {"one"}).eot().done().s(SQ_EXIT).out, 8, 256, 0, {"one@srvA"},
         {SQ_DBLIST, SQ_EOT, SQ_EXIT, SQ_EXIT}, false},
        {"a server that ends the session itself after the list",
         names_of(SQ_DBLIST, {"one"}).s(SQ_EXIT).done().eot().out, 8, 256, 0, {"one@srvA"},
         {SQ_DBLIST, SQ_EOT, SQ_EXIT}},
    };
    for (const list_case &c : cases) {
        SCOPED_TRACE(c.what);
        session sess;
        sess.conn.server = server_name;
        explicit_mode mode;
        sess.play(c.reply);
        int32_t count = -5;
        std::vector<char *> slots(static_cast<size_t>(c.slots), nullptr);
        // A nonzero fill, so a name stored without its terminator would read on into the fill and
        // fail the comparison.
        std::vector<char> buf(static_cast<size_t>(c.size), '\x7f');
        EXPECT_EQ(sqgetdbs(&count, slots.data(), c.slots, buf.data(), c.size), c.result);
        // The return value alone is not enough: sqlcode must agree with it, on success as well.
        EXPECT_EQ(sqlcode(), c.result);
        std::vector<std::string> got;
        for (int32_t i = 0; i < count; ++i)
            got.emplace_back(slots[static_cast<size_t>(i)]);
        EXPECT_EQ(got, c.names);
        EXPECT_EQ(codes_of(sess.d.sent_stream), c.sent);
        EXPECT_EQ(sess.thread->cur_conn == &sess.conn, c.connection_kept);
        // No request may stay marked active, even after a reply that broke off; this holds for
        // each row.
        EXPECT_EQ(sess.thread->req_active, 0);
        // Taken back before sess goes out of scope, so its teardown never meets a pointer to the
        // static array.
        sess.conn.server = nullptr;
    }
}

TEST_F(DbList, NoThreadBlockIsMinusOne)
{
    int32_t count = 0;
    char *slots[1];
    char buf[8];
    char owner[129];
    int32_t listed = 0, owned = 0;
    // A new thread whose block cannot be made: the block is the thread's first allocation,
    // and what its failure gives is the point here (the later ones are swept below).
    std::thread([&] {
        rt_test::arm_alloc_failure(1);
        listed = sqgetdbs(&count, slots, 1, buf, sizeof buf);
        // Armed again because the first shot is spent; the thread still has no block, so this call
        // also begins by trying to make one.
        rt_test::arm_alloc_failure(1);
        owned = vlm_getserowner(owner);
        rt_test::arm_alloc_failure(0);
    }).join();
    EXPECT_EQ(listed, -1);
    EXPECT_EQ(owned, -1);
}

// Every allocation of a listing on a fresh thread without a connection failed in turn,
// where the stored settings name the default server: a failure is -1 (no thread block) or
// -406, never "no server named", and the listing after the sweep reaches the named server.
TEST_F(DbList, ShortOfMemoryOnAFreshThread)
{
    kit_test::scratch_dir registry("dblist-registry");
    env.set(PLAT_REGISTRY_DIR_ENV, registry.path().string());
    // With both variables unset, the server name can come only from the stored settings written
    // below.
    env.unset("VELMORTASERVER");
    env.unset("DBPATH");
    plat_hkey key = nullptr;
    ASSERT_EQ(plat_reg_create_key(PLAT_HKEY_LOCAL_MACHINE, CFGREG_ENVIRONMENT_KEY, &key), 0);
    const char server[] = "nosuch";
    ASSERT_EQ(plat_reg_set_value(key, "VELMORTASERVER", PLAT_REG_SZ, server, sizeof server), 0);
    plat_reg_close_key(key);
    // Each run loads the stored settings anew from the scratch registry.
    auto restart = [] {
        // The detach has to come first: the live count means something only once the process state
        // is released. Setting it to zero afterwards keeps one leak from being reported again in
        // each later round.
        clientrt_dll_main(RT_PROCESS_DETACH);
        EXPECT_EQ(rt_test::live.load(), 0) << "allocations left after process detach";
        rt_test::live.store(0);
        clientrt_dll_main(RT_PROCESS_ATTACH);
        rt_test::install_counting_allocator();
    };
    auto list = [] {
        int32_t count = -5;
        char *slots[4] = {};
        char buf[64];
        const int32_t rc = sqgetdbs(&count, slots, 4, buf, sizeof buf);
        // A result other than -1 must have set the count, and to 0, as no names can come from this
        // server.
        EXPECT_EQ(count, rc == -1 ? -5 : 0) << "no thread block: the count is not touched";
        return rc;
    };
    // A new thread for each run makes the thread block part of what is allocated; on a thread that
    // already had one, the -1 outcome could not occur. The result is read only after the join.
    auto on_a_thread = [](auto f) {
        int32_t rc = 0;
        std::thread([&] { rc = f(); }).join();
        return rc;
    };
    restart();
    // The result with no allocation failing is measured, not written down, and serves as the
    // yardstick for the sweep. It is first checked against the two codes that would make the later
    // comparisons meaningless.
    const int32_t whole = on_a_thread(list);
    EXPECT_NE(whole, -25560);
    EXPECT_NE(whole, -406);
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        restart();
        bool failed = false;
        const int32_t rc = on_a_thread([&] { return rt_test::with_failing_allocation(shot, &failed, list); });
        if (failed) {
            // A failed allocation may also be absorbed, in which case the listing must end just as
            // the undisturbed one does.
            EXPECT_TRUE(rc == -1 || rc == -406 || rc == whole) << rc;
        } else {
            EXPECT_EQ(rc, whole);
        }
        // Run without a restart, so a settings load that failed in the run before must not be
        // remembered as "nothing stored".
        EXPECT_EQ(on_a_thread(list), whole) << "a shortage of the moment leaves the stored settings readable";
    });
}

TEST_F(DbList, ServerOwner)
{
    const std::string long_owner(200, 'o');
    struct owner_case {
        const char *what;
        uint32_t caps;
        bytes reply;
        int32_t result;
        std::string owner;
        std::vector<int> sent;
    };
    // The first row differs from the others in bit 0x4 of the capabilities, and without it no
    // request goes out. In the last row the owner has already been copied when the missing SQ_EOT
    // is noticed, so the call returns -1 with "x" in the buffer; an error reply leaves an empty
    // string.
    const owner_case cases[] = {
        {"a server without extended types is owned by velmorta: nothing is asked", 0x1, {}, 0, "velmorta", {}},
        {"the server's answer", 0x5, wire().s(SQ_SERVEROWNER).str("dbadmin").eot().out, 0, "dbadmin",
         {SQ_SERVEROWNER, SQ_EOT}},
        {"a 200-byte owner is cut to 128", 0x5, wire().s(SQ_SERVEROWNER).str(long_owner).eot().out, 0,
         long_owner.substr(0, 128), {SQ_SERVEROWNER, SQ_EOT}},
        {"an error in place of the owner", 0x5, wire().err(-201).eot().out, -1, "", {SQ_SERVEROWNER, SQ_EOT}},
        {"an owner not followed by SQ_EOT", 0x5, wire().s(SQ_SERVEROWNER).str("x").done().out, -1, "x",
         {SQ_SERVEROWNER, SQ_EOT}},
    };
    for (const owner_case &c : cases) {
        SCOPED_TRACE(c.what);
        session sess;
        sess.conn.caps = c.caps;
        explicit_mode mode;
        // Two bytes after the reply show where the stream stands.
        bytes reply = c.reply;
        reply.push_back(0x12);
        reply.push_back(0x34);
        sess.play(reply);
        char owner[129 + 8];
        // The fill makes the check of owner[128] meaningful: that byte must be zero even after the
        // 7-byte answer, so the call itself has to write it.
        std::memset(owner, '#', sizeof owner);
        EXPECT_EQ(vlm_getserowner(owner), c.result);
        EXPECT_EQ(std::string(owner), c.owner);
        EXPECT_EQ(codes_of(sess.d.sent_stream), c.sent);
        if (c.result == 0 && !c.reply.empty()) {
            EXPECT_EQ(owner[128], '\0');
            // Only the two added bytes may be left unread. For the 200-byte owner this means the
            // 72 bytes that were cut off were still taken from the stream.
            EXPECT_EQ(sess.io.io_rcount, c.reply.empty() ? 0 : 2) << "the stream stays in step";
        }
        EXPECT_EQ(sess.thread->req_active, 0);
    }
}

} // namespace
