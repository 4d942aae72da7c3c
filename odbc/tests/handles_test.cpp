// Handles of the driver through its entry points and the frame: misuse of handles, the slot
// pools and their reuse, freeing with children left, the frame's return codes.
#include "cli.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot stand in a
// function with a result. A failed allocation is therefore reported and the test goes on with
// whatever the handle holds, null at the start.
SQLHANDLE new_env()
{
    SQLHANDLE env = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    return env;
}

// The caller frees the connection before its environment: SQLFreeHandle refuses an environment
// that still has one.
SQLHANDLE new_dbc(SQLHANDLE env)
{
    SQLHANDLE dbc = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    return dbc;
}

// The cast goes straight from the opaque handle to the header, so it holds only while the
// cli_handle part lies at the very start of each kind of handle.
cli_handle *hdr(SQLHANDLE h) { return static_cast<cli_handle *>(h); }

// The native numbers of a handle's records, in reporting order.
std::vector<int32_t> natives(SQLHANDLE h)
{
    // Records are numbered from 1, and the first number without a record ends the walk. The
    // numbers come out negated: posting CLI_E_STATE reads back here as -CLI_E_STATE.
    std::vector<int32_t> out;
    for (int32_t i = 1; cli_diagrec *r = cli_diag_find(hdr(h), i); ++i)
        out.push_back(r->native);
    return out;
}

// A statement-kind handle in the environment's statement pool, as the statement
// allocation will make one, so that the frame can be shown refusing it where a
// connection is expected.
struct fake_stmt {
    // Points into the environment's pool, so it must not be used once the environment is freed.
    cli_handle *h = nullptr;
    explicit fake_stmt(SQLHANDLE env, SQLHANDLE dbc)
    {
        int32_t warn = 0;
        auto *e = static_cast<cli_env *>(env);
        // The slot of 512 bytes comes from the environment's pool, although the handle's parent is
        // set to the connection below. Type, parent and magic word are filled in before the
        // address is registered, so whoever finds it in the registry meets a complete header.
        EXPECT_EQ(cli_slot_take(&e->h, &e->stmt_pool, &h, 512, CLI_SLOTS_PER_BLOCK, &warn), SQL_SUCCESS);
        h->type = CLI_STMT;
        h->parent = hdr(dbc);
        cli_set_magic(h, CLI_MAGIC);
        EXPECT_TRUE(cli_registry_add(h));
    }
    // Before the environment goes: the slot lives in its pool.
    void release()
    {
        // The reverse of the constructor: the address leaves the registry first, then loses its
        // magic word, and the in-use bit goes last, so the slot is not offered for reuse while it
        // still counts as a live handle.
        cli_registry_remove(h);
        cli_set_magic(h, 0);
        h->slot_flags &= ~CLI_SLOT_IN_USE;
    }
};

TEST(HandleMisuse, GivesInvalidHandleAndWritesNothing)
{
    SQLHANDLE env = new_env();
    SQLHANDLE dbc = new_dbc(env);
    // Freed, but its slot still belongs to the environment's pool, so the address stays readable
    // and the refusal has to come from the handle check.
    SQLHANDLE freed = new_dbc(env);
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, freed), SQL_SUCCESS);
    fake_stmt stmt(env, dbc);
    alignas(16) unsigned char stack_block[512];
    // A recognisable filling for memory that was never a handle. The copy taken next lets the end
    // of the test prove that no refused call wrote into it.
    std::memset(stack_block, 0x5a, sizeof stack_block);
    const std::vector<unsigned char> stack_before(stack_block, stack_block + sizeof stack_block);

    struct row {
        const char *what;
        SQLSMALLINT type;     // the kind the call expects
        SQLHANDLE handle;
        SQLRETURN want;
    };
    // Three sorts of bad handle: null, an address that is no live handle, and a live handle of the
    // wrong kind. The last sort passes env, dbc and stmt.h themselves, so a call that trusted the
    // pointer would damage objects the test goes on using.
    const row rows[] = {
        {"null environment", SQL_HANDLE_ENV, nullptr, SQL_INVALID_HANDLE},
        {"null connection", SQL_HANDLE_DBC, nullptr, SQL_INVALID_HANDLE},
        {"stack address as environment", SQL_HANDLE_ENV, stack_block, SQL_INVALID_HANDLE},
        {"stack address as connection", SQL_HANDLE_DBC, stack_block, SQL_INVALID_HANDLE},
        {"freed connection", SQL_HANDLE_DBC, freed, SQL_INVALID_HANDLE},
        {"connection as environment", SQL_HANDLE_ENV, dbc, SQL_INVALID_HANDLE},
        {"environment as connection", SQL_HANDLE_DBC, env, SQL_INVALID_HANDLE},
        {"statement as connection", SQL_HANDLE_DBC, stmt.h, SQL_INVALID_HANDLE},
        {"no statements yet", SQL_HANDLE_STMT, stmt.h + 1, SQL_INVALID_HANDLE},
        {"no descriptors yet", SQL_HANDLE_DESC, stack_block, SQL_INVALID_HANDLE},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Taken afresh for each row, since a refused call must leave even the last return code of
        // the real handles alone.
        const int16_t rc_before_env = hdr(env)->last_rc, rc_before_dbc = hdr(dbc)->last_rc;
        // Allocation under the handle: the output pointer keeps its value.
        if (r.type == SQL_HANDLE_ENV || r.type == SQL_HANDLE_DBC) {
            SQLHANDLE out = reinterpret_cast<SQLHANDLE>(0x1234);
            // The kind one level below the expected parent: a connection under an environment, a
            // statement under a connection. The statement and descriptor rows skip this part and
            // only try the free.
            SQLSMALLINT child = r.type == SQL_HANDLE_ENV ? SQL_HANDLE_DBC : SQL_HANDLE_STMT;
            EXPECT_EQ(SQLAllocHandle(child, r.handle, &out), r.want);
            EXPECT_EQ(out, reinterpret_cast<SQLHANDLE>(0x1234));
        }
        EXPECT_EQ(SQLFreeHandle(r.type, r.handle), r.want);
        if (r.type == SQL_HANDLE_ENV) {
            // Both outputs start at 77, a value the driver has no reason to store, so an untouched
            // output can be told from one that was written.
            SQLINTEGER v = 77, len = 77;
            EXPECT_EQ(SQLSetEnvAttr(r.handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), r.want);
            EXPECT_EQ(SQLGetEnvAttr(r.handle, SQL_ATTR_ODBC_VERSION, &v, sizeof v, &len), r.want);
            EXPECT_EQ(v, 77);
            EXPECT_EQ(len, 77);
        }
        EXPECT_EQ(hdr(env)->last_rc, rc_before_env);
        EXPECT_EQ(hdr(dbc)->last_rc, rc_before_dbc);
        // With no valid handle there is nowhere to put a record, so none may turn up on the live
        // handles either.
        EXPECT_EQ(hdr(env)->diag_count, 0);
        EXPECT_EQ(hdr(dbc)->diag_count, 0);
    }
    EXPECT_EQ(std::vector<unsigned char>(stack_block, stack_block + sizeof stack_block), stack_before);
    // The environment stays as it was: still one live connection.
    EXPECT_EQ(hdr(env)->state, 2);
    // Must come before the environment is freed, and it also takes the handmade entry out of the
    // registry, whose count the thread test expects to be zero.
    stmt.release();
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

// A handle found live once is answered again without the search: a removal since, by this
// thread or another, must still make it unknown, and its address taken by a new handle
// known again.  The blocks keep their magic word, so only the set tells them apart.
TEST(HandleMisuse, RemovedHandleIsUnknownAfterItWasFoundLive)
{
    struct row {
        const char *what;
        bool other_thread;   // the removal runs on another thread
        bool added_again;    // the same address is registered again after it
        int32_t want;
    };
    const row rows[] = {
        {"removed on this thread", false, false, 0},
        {"removed on another thread", true, false, 0},
        {"removed and its address taken again", false, true, 1},
        {"removed on another thread, taken again there", true, true, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // A bare header in local storage is enough, as the registry is called directly here and no
        // entry point sees the block.
        alignas(16) unsigned char block[sizeof(cli_handle)] = {};
        auto *h = reinterpret_cast<cli_handle *>(block);
        cli_set_magic(h, CLI_MAGIC);
        ASSERT_TRUE(cli_registry_add(h));
        ASSERT_EQ(cli_registry_has(h), 1);
        // Asked twice on purpose: the repeated question is the one that can be answered from what
        // the first one found.
        ASSERT_EQ(cli_registry_has(h), 1);
        // Runs either here or on a thread that is joined at once, so the change is complete before
        // the next question in both cases.
        auto change = [&] {
            cli_registry_remove(h);
            if (r.added_again) {
                EXPECT_TRUE(cli_registry_add(h));
            }
        };
        if (r.other_thread)
            std::thread(change).join();
        else
            change();
        EXPECT_EQ(cli_registry_has(h), r.want);
        // The block is about to go out of scope, so its address may not stay registered.
        if (r.added_again)
            cli_registry_remove(h);
        EXPECT_EQ(cli_registry_has(h), 0);
    }
}

TEST(HandleMisuse, UnknownHandleTypeGivesErrorWithoutDiagnostic)
{
    SQLHANDLE env = new_env();
    SQLHANDLE out = reinterpret_cast<SQLHANDLE>(0x1234);
    // The ODBC handle kinds run from 1 to 4, so 5 is none of them. Allocation answers SQL_ERROR
    // and the free below SQL_INVALID_HANDLE, although env is a valid handle in both calls.
    EXPECT_EQ(SQLAllocHandle(5, env, &out), SQL_ERROR);
    EXPECT_EQ(out, reinterpret_cast<SQLHANDLE>(0x1234));
    EXPECT_EQ(hdr(env)->diag_count, 0);
    EXPECT_EQ(SQLFreeHandle(5, env), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

TEST(HandleMisuse, NullOutputPointer)
{
    // Without a parent there is no handle to hold a record, so the return code is all the caller
    // gets. The same mistake under a valid environment, below, also leaves a record there.
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, nullptr), SQL_ERROR);
    SQLHANDLE env = new_env();
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, nullptr), SQL_ERROR);
    EXPECT_EQ(natives(env), std::vector<int32_t>{-CLI_E_NULL_POINTER});
    EXPECT_EQ(hdr(env)->last_rc, SQL_ERROR);
    // The state is 1 for an environment without connections and 2 once it has one, so 1 shows that
    // the failed call left no connection behind.
    EXPECT_EQ(hdr(env)->state, 1);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

TEST(HandleMisuse, StatementsNeedAConnectedConnection)
{
    SQLHANDLE env = new_env();
    SQLHANDLE dbc = new_dbc(env);
    SQLHANDLE out = reinterpret_cast<SQLHANDLE>(0x1234);
    // The connection was allocated but never connected, which gives 11017 on the connection itself
    // and leaves the output pointer alone.
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &out), SQL_ERROR);
    EXPECT_EQ(out, reinterpret_cast<SQLHANDLE>(0x1234));
    EXPECT_EQ(hdr(dbc)->last_rc, SQL_ERROR);
    EXPECT_EQ(natives(dbc), std::vector<int32_t>{-11017});
    // Descriptors are: the connection's call succeeds and its free takes them along.
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, dbc, &out), SQL_SUCCESS);
    EXPECT_NE(out, reinterpret_cast<SQLHANDLE>(0x1234));
    EXPECT_EQ(hdr(dbc)->last_rc, SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

TEST(SlotPools, SeventeenthConnectionStartsASecondBlock)
{
    SQLHANDLE env = new_env();
    std::vector<SQLHANDLE> dbcs;
    for (int i = 0; i < 17; ++i)
        dbcs.push_back(new_dbc(env));
    auto *first = static_cast<char *>(dbcs[0]);
    // The distance between slots is the size rounded up to a multiple of 8: a size of 1001 would
    // give 1008, and 1000 would stay 1000.
    const size_t slot = (sizeof(cli_dbc) + 7) & ~size_t{7};
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<char *>(dbcs[i]), first + slot * static_cast<size_t>(i)) << "slots in address order";
        // Only the slot that opens a block carries the flag, so among these sixteen it is set for
        // index 0 alone.
        EXPECT_EQ((hdr(dbcs[i])->slot_flags & CLI_SLOT_BLOCK_FIRST) != 0, i == 0);
    }
    EXPECT_NE(hdr(dbcs[16])->slot_flags & CLI_SLOT_BLOCK_FIRST, 0u) << "the 17th opens a block of its own";
    EXPECT_EQ(hdr(dbcs[15])->next_slot, hdr(dbcs[16])) << "the new block follows the chain";

    // The first slot is taken again once freed; its lock is the one it had.
    plat_mutex *lock = hdr(dbcs[0])->lock;
    // The other sixteen connections stay live, so the next allocation has to find this gap at the
    // head of the chain instead of going on after the 17th.
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbcs[0]), SQL_SUCCESS);
    SQLHANDLE again = new_dbc(env);
    EXPECT_EQ(again, dbcs[0]);
    EXPECT_EQ(hdr(again)->lock, lock);
    dbcs[0] = again;

    for (SQLHANDLE d : dbcs)
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, d), SQL_SUCCESS);
    EXPECT_EQ(hdr(env)->state, 1);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

TEST(SlotPools, ReusedSlotStartsAtEveryDefault)
{
    SQLHANDLE env = new_env();
    auto *dbc = static_cast<cli_dbc *>(new_dbc(env));
    cli_dbc fresh;
    // Copied as raw bytes, padding included, because the comparison at the end is by memcmp too.
    std::memcpy(static_cast<void *>(&fresh), dbc, sizeof fresh);

    // The previous user leaves every field changed.
    const size_t after_header = offsetof(cli_dbc, settings);
    // Fills from settings up to conninfo, and the next call from out_connstr to the end. What lies
    // between keeps its value, so the pointer to the information record stays valid for the free.
    std::memset(reinterpret_cast<char *>(dbc) + after_header, 0x6b, offsetof(cli_dbc, conninfo) - after_header);
    std::memset(reinterpret_cast<char *>(dbc) + offsetof(cli_dbc, out_connstr), 0x6b,
                sizeof(cli_dbc) - offsetof(cli_dbc, out_connstr));
    // The filling has turned these pointers into meaningless addresses and enlisted into a nonzero
    // value. They are reset before the free, which could otherwise take them for real resources.
    dbc->out_connstr = nullptr;
    dbc->rt_os_block = nullptr;
    dbc->rt_gen_block = nullptr;
    dbc->rm_object = nullptr;
    dbc->db_lvx = nullptr;
    dbc->msgbuf = nullptr;
    dbc->pending = nullptr;
    dbc->explicit_descs = nullptr;
    dbc->xlat.module = nullptr;
    dbc->enlisted = 0;
    dbc->h.state = 2;
    int32_t warn = 0;
    // The header escaped the filling, so its record list and two of its fields are dirtied by hand
    // here.
    cli_post_error(&dbc->h, CLI_E_STATE, &warn);
    hdr(dbc)->cursor_row_count = 9;
    hdr(dbc)->dynamic_function = 9;
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);

    auto *again = static_cast<cli_dbc *>(new_dbc(env));
    // Everything below is about a reused slot, so getting another address ends the test.
    ASSERT_EQ(again, dbc);
    EXPECT_EQ(again->autocommit, SQL_AUTOCOMMIT_ON);
    EXPECT_EQ(again->isolation, SQL_TXN_READ_COMMITTED);
    EXPECT_EQ(again->odbc_cursors, SQL_CUR_USE_DRIVER);
    EXPECT_EQ(again->text_marker, 2);
    EXPECT_EQ(again->long_identifiers, -1);
    EXPECT_STREQ(again->trace_file, "\\SQL.LOG");
    EXPECT_EQ(again->xid.format_id, -1);
    EXPECT_EQ(hdr(again)->diag_count, 0);
    EXPECT_EQ(hdr(again)->cursor_row_count, 0);
    EXPECT_EQ(hdr(again)->dynamic_function, 0);
    // The record must exist, but its address may differ from one allocation to the next, which is
    // why the byte comparisons leave it out.
    ASSERT_NE(again->conninfo, nullptr);
    // Byte for byte what a first allocation gives, apart from the information record.
    EXPECT_EQ(std::memcmp(reinterpret_cast<char *>(again) + after_header,
                          reinterpret_cast<char *>(&fresh) + after_header,
                          offsetof(cli_dbc, conninfo) - after_header), 0);
    EXPECT_EQ(std::memcmp(reinterpret_cast<char *>(again) + offsetof(cli_dbc, out_connstr),
                          reinterpret_cast<char *>(&fresh) + offsetof(cli_dbc, out_connstr),
                          sizeof(cli_dbc) - offsetof(cli_dbc, out_connstr)), 0);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, again), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

TEST(FreeWithChildren, EnvironmentWithAConnectionStaysUsable)
{
    SQLHANDLE env = new_env();
    SQLHANDLE dbc = new_dbc(env);
    // The refused free has to undo its own entry: the handle stays registered, keeps its magic
    // word, and carries one record saying why.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_ERROR);
    EXPECT_EQ(natives(env), std::vector<int32_t>{-CLI_E_STATE});
    EXPECT_EQ(hdr(env)->last_rc, SQL_ERROR);
    EXPECT_EQ(cli_magic(hdr(env)), CLI_MAGIC);
    // Usable: its lock is free again, it takes attributes and connections.
    EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    EXPECT_EQ(hdr(env)->diag_count, 0) << "the next call clears the records";
    SQLHANDLE second = new_dbc(env);
    // The free runs on a second thread because a lock still held by this one might let its own
    // holder in again. Left locked, it would keep the join from returning.
    std::thread other([&] {
        // Another thread can take the environment's lock: the failed free left it released.
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, second), SQL_SUCCESS);
    });
    other.join();
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

TEST(FreeWithChildren, ConnectedConnectionIsNotFreed)
{
    SQLHANDLE env = new_env();
    SQLHANDLE dbc = new_dbc(env);
    // The states are set by hand, so no server is needed. Exactly one record after each round also
    // shows that every call drops the record of the one before.
    for (int32_t state : {4, 5, 6}) {
        hdr(dbc)->state = state;
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_ERROR);
        EXPECT_EQ(natives(dbc), std::vector<int32_t>{-CLI_E_STATE});
        EXPECT_EQ(cli_magic(hdr(dbc)), CLI_MAGIC);
    }
    hdr(dbc)->state = 2;   // as the session close leaves it
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

TEST(Frame, WarningOnlyCallGivesSuccessWithInfo)
{
    SQLHANDLE env = new_env();
    struct row {
        const char *what;
        int32_t posted;   // 0: nothing
        SQLRETURN want;
    };
    const row rows[] = {
        {"nothing posted", 0, SQL_SUCCESS},
        {"warning 11007", CLI_E_OPTION_CHANGED, SQL_SUCCESS_WITH_INFO},
        {"warning 11280", 11280, SQL_SUCCESS_WITH_INFO},
        {"error 11066", CLI_E_NULL_POINTER, SQL_ERROR},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Starts at 0 for each row, so that a warning noted in one row cannot change the result of
        // the next.
        int32_t warn = 0;
        SQLRETURN rc = cli_handle_enter(env, SQL_HANDLE_ENV, &warn);
        ASSERT_EQ(rc, SQL_SUCCESS);
        // Entering does not stand in for clearing here: the record posted by the previous row
        // would otherwise still be on the handle.
        cli_diag_clear(hdr(env));
        if (r.posted != 0)
            rc = cli_post_error(hdr(env), r.posted, &warn);
        // The exit combines the return code with the warning mark: a posted warning turns into
        // SQL_SUCCESS_WITH_INFO, while an error stays SQL_ERROR. The result is also stored in the
        // handle.
        EXPECT_EQ(cli_api_exit(hdr(env), rc, warn), r.want);
        EXPECT_EQ(hdr(env)->last_rc, r.want);
    }
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

TEST(Frame, ErrorsReportBeforeWarningsInPostingOrder)
{
    SQLHANDLE env = new_env();
    int32_t warn = 0;
    // Posted straight onto the handle as warning, error, warning, error. Reading back gives the
    // two errors first and then the two warnings, each pair in the order it was posted.
    cli_post_error(hdr(env), CLI_E_OPTION_CHANGED, &warn);
    cli_post_error(hdr(env), CLI_E_STATE, &warn);
    cli_post_error(hdr(env), 11280, &warn);
    cli_post_error(hdr(env), CLI_E_MEMORY, &warn);
    EXPECT_EQ(natives(env), (std::vector<int32_t>{-CLI_E_STATE, -CLI_E_MEMORY, -CLI_E_OPTION_CHANGED, -11280}));
    // Newest goes by posting, not by reporting: CLI_E_MEMORY was posted last but is reported
    // second.
    EXPECT_EQ(cli_diag_newest(hdr(env))->native, -CLI_E_MEMORY) << "the fourth record, in a second block";
    EXPECT_NE(hdr(env)->diag_blocks->next, nullptr);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

TEST(EnvAttributes, OdbcVersionAndOthers)
{
    SQLHANDLE env = new_env();
    SQLINTEGER v = -1;
    EXPECT_EQ(SQLGetEnvAttr(env, SQL_ATTR_ODBC_VERSION, &v, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(v, 0) << "unset until the application sets it";
    EXPECT_EQ(cli_is_odbc3(hdr(env)), 0);
    struct row {
        SQLINTEGER attribute;
        intptr_t value;
        SQLRETURN want;
        SQLINTEGER reads;   // the version afterwards
    };
    // The rows build on each other, since a refused value leaves the version set before it. After
    // version 3 is accepted, 1, 4 and SQL_OV_ODBC3_80 still read back 3, and the last two rows run
    // under version 2.
    const row rows[] = {
        {SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3, SQL_SUCCESS, 3},
        {SQL_ATTR_ODBC_VERSION, 1, SQL_ERROR, 3},
        {SQL_ATTR_ODBC_VERSION, 4, SQL_ERROR, 3},
        {SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3_80, SQL_ERROR, 3},
        {SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC2, SQL_SUCCESS, 2},
        {SQL_ATTR_CONNECTION_POOLING, SQL_CP_OFF, SQL_ERROR, 2},
        {SQL_ATTR_OUTPUT_NTS, SQL_TRUE, SQL_ERROR, 2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(::testing::Message() << r.attribute << " = " << r.value);
        EXPECT_EQ(SQLSetEnvAttr(env, r.attribute, reinterpret_cast<SQLPOINTER>(r.value), 0), r.want);
        // Read before the SQLGetEnvAttr below, because that call clears the records. A refused
        // value and a refused attribute both give the number of the null pointer error.
        EXPECT_EQ(natives(env), r.want == SQL_ERROR ? std::vector<int32_t>{-CLI_E_NULL_POINTER} : std::vector<int32_t>{});
        EXPECT_EQ(SQLGetEnvAttr(env, SQL_ATTR_ODBC_VERSION, &v, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(v, r.reads);
    }
    v = 55;
    EXPECT_EQ(SQLGetEnvAttr(env, SQL_ATTR_CONNECTION_POOLING, &v, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(natives(env), std::vector<int32_t>{-CLI_E_NULL_POINTER});
    EXPECT_EQ(v, 55);
    EXPECT_EQ(SQLGetEnvAttr(env, SQL_ATTR_ODBC_VERSION, nullptr, 0, nullptr), SQL_SUCCESS) << "no output wanted";
    // The version decides which map gives a record its SQLSTATE.
    EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(7), 0), SQL_ERROR);
    EXPECT_STREQ(cli_diag_find(hdr(env), 1)->sqlstate, "S1009");
    EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(7), 0), SQL_ERROR);
    EXPECT_STREQ(cli_diag_find(hdr(env), 1)->sqlstate, "HY009");
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

TEST(Threads, TwoThreadsAllocateConnectionsOfOneEnvironment)
{
    SQLHANDLE env = new_env();
    constexpr int per_thread = 40;
    std::vector<SQLHANDLE> got[2];
    // Each thread touches only its own list, so the lists need no lock and the contention is all
    // in the driver.
    auto work = [&](int t) {
        for (int i = 0; i < per_thread; ++i) {
            SQLHANDLE d = nullptr;
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &d), SQL_SUCCESS);
            got[t].push_back(d);
            // Every third round frees the thread's oldest connection, so slots come back while the
            // other thread is allocating. With 40 rounds that is 13 frees, leaving 27 connections
            // a thread and 54 in all.
            if (i % 3 == 2) {
                ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, got[t].front()), SQL_SUCCESS);
                got[t].erase(got[t].begin());
            }
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    std::vector<SQLHANDLE> all = got[0];
    all.insert(all.end(), got[1].begin(), got[1].end());
    // Sorting brings equal addresses together, so one pass over neighbours finds a slot given to
    // both threads.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "no slot handed out twice";
    for (SQLHANDLE d : all)
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, d), SQL_SUCCESS);
    EXPECT_EQ(hdr(env)->state, 1);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    // The count is not tied to one environment, so an entry left registered by an earlier test in
    // the same process would show up here as well.
    EXPECT_EQ(cli_registry_count(), 0u);
}

} // namespace
