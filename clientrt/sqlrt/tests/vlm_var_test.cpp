// Variable-length host variables: objects made in the program's pointer cell, runtime and
// program storage, the NULL bit against the data pointer, and the errors of each call as
// they reach the sqlca.
#include "core/tests/rt_fixture.h"
#include "sqlca.h"
#include "sqlrt/sqli_diag.h"
#include "vlmvar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// A test starts with an empty cell and a cleared sqlca, and may leave an object in the cell for
// TearDown to give back. Objects held in other variables are the test's own to release.
class VarObjects : public rt_test::Runtime {
protected:
    // The runtime's control block, through which the tests look at the diagnostics area and mark a
    // request as in progress.
    sqlitcb *s = nullptr;

    void SetUp() override
    {
        Runtime::SetUp();
        s = rt_check_sqli();
        ASSERT_NE(s, nullptr);
        // The diagnostics area is made by the first clear: the allocations a test counts
        // are then the calls' own.
        _sqclrca(s);
    }

    void TearDown() override
    {
        // Comes before the base class's TearDown, because giving the object back still takes calls
        // of the runtime.
        release(cell);
        Runtime::TearDown();
    }

    // The object and the storage it owns go back as a program gives them back.
    static void release(vlm_Varlena *&v)
    {
        // A test may leave the cell empty, and vlm_var_dealloc refuses an empty cell with -1822.
        if (v == nullptr)
            return;
        // The storage goes first, as its pointer is in the object, and dealloc keeps the object.
        // Clearing the variable afterwards makes a second release harmless.
        vlm_var_dealloc(&v);
        SqlFreeMem(v, 2);
        v = nullptr;
    }

    int32_t sqlcode() const { return *fnsqlcode(); }
    // The first n bytes of the storage, zero bytes included and whatever the NULL bit says. The
    // cell must hold an object with at least n bytes of storage.
    std::string bytes(int32_t n) const { return std::string(cell->vl_dat, static_cast<size_t>(n)); }

    vlm_Varlena *cell = nullptr;
};

// Storage of the program's own: the runtime must neither free nor grow it.
struct program_storage {
    // The buffer may be larger than the size the object states, so that a write past the stated
    // size shows as a lost 'p'. The object points into this struct, so a copy would still refer to
    // the buffer of the first one.
    char buf[16];
    vlm_Varlena obj{};
    // The stated size must not exceed the 16 bytes of buf.
    explicit program_storage(int32_t olen)
    {
        std::memset(buf, 'p', sizeof buf);
        obj.vl_flags = 0;
        obj.vl_olen = olen;
        obj.vl_len = 0;
        obj.vl_dat = buf;
    }
};

TEST_F(VarObjects, AnObjectIsMadeInTheEmptyCell)
{
    EXPECT_EQ(sizeof(vlm_Varlena), 24u);
    ASSERT_EQ(vlm_var_init(&cell), 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->vl_flags, VL_REALLOC);
    EXPECT_EQ(cell->vl_len, 0);
    EXPECT_EQ(cell->vl_olen, 0);
    EXPECT_EQ(cell->vl_dat, nullptr);
    // A second init must leave the pointer alone, or the first object would be lost without being
    // released.
    vlm_Varlena *was = cell;
    EXPECT_EQ(vlm_var_init(&cell), 0);
    EXPECT_EQ(cell, was) << "an existing object stays";
}

TEST_F(VarObjects, SetDataOnAnEmptyCellMakesRuntimeStorage)
{
    ASSERT_EQ(vlm_var_setdata(&cell, "0123456789", 10), 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->vl_flags, VL_REALLOC);
    EXPECT_EQ(cell->vl_len, 10);
    EXPECT_EQ(cell->vl_olen, 10);
    EXPECT_EQ(bytes(10), "0123456789");
    EXPECT_EQ(vlm_var_getlen(&cell), 10);
    EXPECT_EQ(vlm_var_getdata(&cell), cell->vl_dat);

    // Larger data grows the runtime's storage; shorter data reuses it.
    ASSERT_EQ(vlm_var_setdata(&cell, "abcdefghijklmnopqrst", 20), 0);
    EXPECT_EQ(cell->vl_olen, 20);
    EXPECT_EQ(bytes(20), "abcdefghijklmnopqrst");
    // 3 bytes fit into the 20 there, so the pointer and the size stay and only the length drops.
    // The bytes behind "xyz" remain, which the shifted copy below relies on.
    char *storage = cell->vl_dat;
    ASSERT_EQ(vlm_var_setdata(&cell, "xyz", 3), 0);
    EXPECT_EQ(cell->vl_dat, storage);
    EXPECT_EQ(cell->vl_len, 3);
    EXPECT_EQ(cell->vl_olen, 20);
    // The object's own bytes, shifted, arrive whole.
    ASSERT_EQ(vlm_var_setdata(&cell, cell->vl_dat + 4, 10), 0);
    // The storage held "xyzdefghijklmnopqrst", so offset 4 starts at 'e'. Source bytes 4 to 13
    // overlap the target bytes 0 to 9, so the copy has to cope with overlap.
    EXPECT_EQ(bytes(10), "efghijklmn");
}

TEST_F(VarObjects, AllocKeepsLargerStorageAndZeroesOnlyItsFirstBytes)
{
    ASSERT_EQ(vlm_var_alloc(&cell, 50), 0);
    EXPECT_EQ(cell->vl_len, 50);
    EXPECT_EQ(cell->vl_olen, 50);
    EXPECT_EQ(std::string(cell->vl_dat, 50), std::string(50, '\0'));
    // The fill and a length of 33, unlike the size of 50, make it visible which bytes and fields
    // the next alloc touches.
    std::memset(cell->vl_dat, 'x', 50);
    cell->vl_len = 33;
    char *storage = cell->vl_dat;

    ASSERT_EQ(vlm_var_alloc(&cell, 20), 0);
    EXPECT_EQ(cell->vl_dat, storage);
    EXPECT_EQ(cell->vl_len, 33) << "the length stays with the storage";
    EXPECT_EQ(cell->vl_olen, 50);
    EXPECT_EQ(bytes(20), std::string(20, '\0'));
    EXPECT_EQ(std::string(cell->vl_dat + 20, 30), std::string(30, 'x'));

    // 80 bytes do not fit into 50, so this time the length and size are set anew and the whole
    // storage is zero.
    ASSERT_EQ(vlm_var_alloc(&cell, 80), 0);
    EXPECT_EQ(cell->vl_len, 80);
    EXPECT_EQ(cell->vl_olen, 80);
    EXPECT_EQ(bytes(80), std::string(80, '\0'));
}

TEST_F(VarObjects, ProgramStorageIsNeverFreedOrGrown)
{
    // The object states 10 of the 16 bytes: 20 bytes are too many, 5 fit.
    program_storage p(10);
    vlm_Varlena *v = &p.obj;
    EXPECT_EQ(vlm_var_setdata(&v, "01234567890123456789", 20), -1823);
    EXPECT_EQ(sqlcode(), -1823);
    EXPECT_EQ(std::string(p.buf, 16), std::string(16, 'p')) << "nothing is copied";
    EXPECT_EQ(p.obj.vl_len, 0);
    EXPECT_EQ(p.obj.vl_dat, p.buf);

    ASSERT_EQ(vlm_var_setdata(&v, "hello", 5), 0);
    // The 'p' after "hello" shows that exactly five bytes are written, with no terminator.
    EXPECT_EQ(std::string(p.buf, 6), "hellop");
    EXPECT_EQ(p.obj.vl_len, 5);
    EXPECT_EQ(p.obj.vl_flags, 0);

    // Larger storage from the runtime replaces the program's without freeing it.
    ASSERT_EQ(vlm_var_alloc(&v, 12), 0);
    // Unlike setdata, alloc may replace storage that is too small (12 against 10) even when it is
    // the program's. The flag turns to VL_REALLOC with it, so the dealloc below frees the
    // runtime's storage and not the buffer.
    EXPECT_NE(p.obj.vl_dat, p.buf);
    EXPECT_EQ(p.obj.vl_flags, VL_REALLOC);
    EXPECT_EQ(std::string(p.buf, 5), "hello");
    // The object lives on the stack, outside TearDown's reach, so the test itself gives back the
    // runtime's storage.
    EXPECT_EQ(vlm_var_dealloc(&v), 0);
    EXPECT_EQ(p.obj.vl_dat, nullptr);

    // Flag 0 on program storage gives it up without freeing it.
    program_storage q(16);
    v = &q.obj;
    ASSERT_EQ(vlm_var_flag(&v, 0), 0);
    EXPECT_EQ(q.obj.vl_dat, nullptr);
    EXPECT_EQ(q.obj.vl_olen, 0);
}

TEST_F(VarObjects, TheNullBitHidesTheDataButKeepsIt)
{
    ASSERT_EQ(vlm_var_setdata(&cell, "abc", 3), 0);
    EXPECT_EQ(vlm_var_isnull(&cell), 0);
    ASSERT_EQ(vlm_var_setnull(&cell, 1), 0);
    EXPECT_EQ(vlm_var_isnull(&cell), 1);
    // A null pointer is the regular answer for a NULL value here; the sqlcode of 0 tells it from a
    // refused call.
    EXPECT_EQ(vlm_var_getdata(&cell), nullptr);
    EXPECT_EQ(sqlcode(), 0);
    EXPECT_NE(cell->vl_dat, nullptr) << "the storage stays";
    EXPECT_EQ(bytes(3), "abc");
    // New data ends the NULL state without a setnull call; setnull 0 below does the same and
    // leaves the data alone.
    ASSERT_EQ(vlm_var_setdata(&cell, "de", 2), 0);
    EXPECT_EQ(vlm_var_isnull(&cell), 0);
    EXPECT_EQ(vlm_var_getdata(&cell), cell->vl_dat);
    ASSERT_EQ(vlm_var_setnull(&cell, 1), 0);
    ASSERT_EQ(vlm_var_setnull(&cell, 0), 0);
    EXPECT_EQ(vlm_var_isnull(&cell), 0);
}

TEST_F(VarObjects, FlagZeroFreesRuntimeStorageAndTheObjectBecomesTheProgramsToFill)
{
    ASSERT_EQ(vlm_var_setdata(&cell, "0123456789", 10), 0);
    // Taken once the object and its storage both exist, so a drop of one means that the storage
    // went and the object stayed.
    const long live = rt_test::live.load();
    ASSERT_EQ(vlm_var_flag(&cell, 0), 0);
    EXPECT_EQ(rt_test::live.load(), live - 1) << "the storage is freed";
    EXPECT_EQ(cell->vl_flags, 0);
    EXPECT_EQ(cell->vl_len, 0);
    EXPECT_EQ(cell->vl_olen, 0);
    EXPECT_EQ(cell->vl_dat, nullptr);
    // With flag 0 and a size of 0 no byte fits, and the runtime may not allocate, so the call is
    // refused as too large.
    EXPECT_EQ(vlm_var_setdata(&cell, "0123456789", 10), -1823);
    EXPECT_EQ(cell->vl_dat, nullptr);

    // Flag 1 hands the sizing back to the runtime.
    ASSERT_EQ(vlm_var_flag(&cell, 1), 0);
    EXPECT_EQ(cell->vl_flags, VL_REALLOC);
    ASSERT_EQ(vlm_var_setdata(&cell, "0123456789", 10), 0);
    EXPECT_EQ(bytes(10), "0123456789");

    // On an empty cell both flags make the object first.
    vlm_Varlena *other = nullptr;
    ASSERT_EQ(vlm_var_flag(&other, 0), 0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->vl_flags, 0);
    // TearDown only knows the fixture's cell.
    release(other);
}

TEST_F(VarObjects, DeallocKeepsTheObject)
{
    // After dealloc the object is as init makes it: same address, no storage, and VL_REALLOC still
    // set.
    ASSERT_EQ(vlm_var_alloc(&cell, 8), 0);
    vlm_Varlena *was = cell;
    ASSERT_EQ(vlm_var_dealloc(&cell), 0);
    EXPECT_EQ(cell, was);
    EXPECT_EQ(cell->vl_dat, nullptr);
    EXPECT_EQ(cell->vl_olen, 0);
    EXPECT_EQ(cell->vl_len, 0);
    EXPECT_EQ(cell->vl_flags, VL_REALLOC);
}

TEST_F(VarObjects, SetLenStaysWithinTheStorage)
{
    // The size of 10 is the upper limit and is itself allowed, as is 0. A length of 11 is too
    // large for the storage (-1823), while -1 is a bad argument (-1822).
    ASSERT_EQ(vlm_var_alloc(&cell, 10), 0);
    EXPECT_EQ(vlm_var_setlen(&cell, 4), 0);
    EXPECT_EQ(vlm_var_getlen(&cell), 4);
    EXPECT_EQ(vlm_var_setlen(&cell, 10), 0);
    EXPECT_EQ(vlm_var_setlen(&cell, 0), 0);
    EXPECT_EQ(vlm_var_getlen(&cell), 0);
    EXPECT_EQ(vlm_var_setlen(&cell, 11), -1823);
    EXPECT_EQ(vlm_var_setlen(&cell, -1), -1822);
    // Both refusals left the last accepted length in place.
    EXPECT_EQ(vlm_var_getlen(&cell), 0);
}

// Every call's refusals, each in the sqlca as well as in the result, and nothing made.
TEST_F(VarObjects, BadArgumentsAreRefused)
{
    // The 4 bytes are the state the loop compares with after each refusal.
    ASSERT_EQ(vlm_var_alloc(&cell, 4), 0);
    vlm_Varlena *none = nullptr;
    // The calls are held as closures, so that they run in the loop and not while the table is
    // built.
    struct row {
        const char *why;
        std::function<int32_t()> call;
        int32_t want;
    };
    // setlen, getlen and getdata answer an empty cell with -1820, the other calls in the table
    // with -1822. getdata returns a pointer and no code, so its row turns a null pointer into
    // -1820; the check of the sqlcode is what proves the code.
    const row rows[] = {
        {"init without a cell", [] { return vlm_var_init(nullptr); }, -1822},
        {"flag 2", [&] { return vlm_var_flag(&cell, 2); }, -1822},
        {"flag -1", [&] { return vlm_var_flag(&cell, -1); }, -1822},
        {"flag 2 on an empty cell", [&] { return vlm_var_flag(&none, 2); }, -1822},
        {"flag without a cell", [] { return vlm_var_flag(nullptr, 1); }, -1822},
        {"alloc of 0", [&] { return vlm_var_alloc(&cell, 0); }, -1822},
        {"alloc of -5", [&] { return vlm_var_alloc(&none, -5); }, -1822},
        {"dealloc of an empty cell", [&] { return vlm_var_dealloc(&none); }, -1822},
        {"dealloc without a cell", [] { return vlm_var_dealloc(nullptr); }, -1822},
        {"setdata of 0 bytes", [&] { return vlm_var_setdata(&none, "x", 0); }, -1822},
        {"setdata of -1 bytes", [&] { return vlm_var_setdata(&cell, "x", -1); }, -1822},
        {"setdata of no bytes", [&] { return vlm_var_setdata(&cell, nullptr, 3); }, -1822},
        {"setlen of an empty cell", [&] { return vlm_var_setlen(&none, 1); }, -1820},
        {"setnull of an empty cell", [&] { return vlm_var_setnull(&none, 1); }, -1822},
        {"setnull 2", [&] { return vlm_var_setnull(&cell, 2); }, -1822},
        {"isnull of an empty cell", [&] { return vlm_var_isnull(&none); }, -1822},
        {"isnull without a cell", [] { return vlm_var_isnull(nullptr); }, -1822},
        {"getlen of an empty cell", [&] { return vlm_var_getlen(&none); }, -1820},
        {"getdata of an empty cell",
         [&] { return vlm_var_getdata(&none) == nullptr ? -1820 : 0; }, -1820},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(r.call(), r.want);
        EXPECT_EQ(sqlcode(), r.want);
        // The rows share this cell, so an object made by one of them would spoil the later rows
        // that need it empty.
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(cell->vl_olen, 4);
        EXPECT_EQ(cell->vl_flags, VL_REALLOC);
    }
}

// What every call does around its work: a clear that stops at a request in progress, the
// third counter reset, and the outcome of a change in the diagnostics area.
TEST_F(VarObjects, EachCallStartsAStatementOfItsOwn)
{
    sqlca_s *ca = fnsqlca();
    // A value other than 0, so that the reset by the next call can be seen.
    ca->sqlerrd[2] = 9;
    ASSERT_EQ(vlm_var_setdata(&cell, "abc", 3), 0);
    EXPECT_EQ(ca->sqlerrd[2], 0);
    ASSERT_NE(s->diag, nullptr);
    // A call that succeeds leaves a record too, with code 0.
    EXPECT_EQ(s->diag->count, 1);
    EXPECT_EQ(s->diag->recs[0].sqlcode, 0);

    EXPECT_EQ(vlm_var_setnull(&cell, 7), -1822);
    EXPECT_EQ(ca->sqlcode, -1822);
    EXPECT_EQ(vlm_var_getlen(&cell), 3) << "the next call clears the error";
    EXPECT_EQ(ca->sqlcode, 0);

    // Stands for a request in progress: the calls then stop with -439 before doing their work.
    // getdata can only show this as a null pointer, although the cell holds data.
    s->req_active = 1;
    vlm_Varlena *none = nullptr;
    EXPECT_EQ(vlm_var_init(&none), -439);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(vlm_var_getdata(&cell), nullptr);
    EXPECT_EQ(vlm_var_setdata(&cell, "zz", 2), -439);
    // Put back before TearDown, so that the release of the cell does not run into the same
    // refusal.
    s->req_active = 0;
    // The refused setdata of "zz" did not touch the storage.
    EXPECT_EQ(bytes(3), "abc");
}

// Each allocation failed in turn: -406, the cell as it was, nothing left behind.
TEST_F(VarObjects, OutOfMemory)
{
    // start_empty tells whether the call gets an empty cell or an object that already holds
    // "wxyz".
    struct row {
        const char *why;
        std::function<int32_t(vlm_Varlena **)> call;
        bool start_empty;
    };
    // The growing rows ask for 8 and 30 bytes, more than the 4 there, so that they have to
    // allocate. Calls on an empty cell may need the object and then its storage, which gives them
    // more than one place to fail.
    const row rows[] = {
        {"init", [](vlm_Varlena **c) { return vlm_var_init(c); }, true},
        {"setdata on an empty cell", [](vlm_Varlena **c) { return vlm_var_setdata(c, "abcd", 4); }, true},
        {"setdata growing", [](vlm_Varlena **c) { return vlm_var_setdata(c, "abcdefgh", 8); }, false},
        {"alloc on an empty cell", [](vlm_Varlena **c) { return vlm_var_alloc(c, 6); }, true},
        {"alloc growing", [](vlm_Varlena **c) { return vlm_var_alloc(c, 30); }, false},
        {"flag on an empty cell", [](vlm_Varlena **c) { return vlm_var_flag(c, 1); }, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
            vlm_Varlena *v = nullptr;
            if (!r.start_empty) {
                // Done before the fault is set up, so that only the call under test can meet it. A
                // failed ASSERT leaves just this lambda, not the whole test.
                ASSERT_EQ(vlm_var_setdata(&v, "wxyz", 4), 0);
            }
            const long live = rt_test::live.load();
            bool failed = false;
            const int32_t rc = rt_test::with_failing_allocation(shot, &failed, [&] { return r.call(&v); });
            // When the fault did not strike, the call must have succeeded, and its result is
            // released like any other.
            if (!failed) {
                EXPECT_EQ(rc, 0);
                release(v);
                return;
            }
            EXPECT_EQ(rc, -406);
            EXPECT_EQ(sqlcode(), -406);
            // The object may have been made before the allocation of its storage failed. It then
            // stays in the cell without storage, and the release below takes it back.
            if (r.start_empty && v != nullptr) {
                EXPECT_EQ(v->vl_dat, nullptr) << "an object made before its storage failed";
            }
            if (!r.start_empty) {
                // A failed growth must leave the old storage with its bytes and size, so the new
                // storage has to be obtained before the old is given up.
                EXPECT_EQ(rt_test::live.load(), live);
                EXPECT_EQ(std::string(v->vl_dat, 4), "wxyz");
                EXPECT_EQ(v->vl_olen, 4);
            }
            // Also right when init failed and v is still null, as release then does nothing.
            release(v);
        });
    }
}

} // namespace
