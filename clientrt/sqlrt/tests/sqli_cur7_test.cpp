// The older-record services: the cursor, item, descriptor, value and host-variable copies
// both ways, the registry pairing older and current cursors (keys, lifetime, threads,
// allocation failures), and the release of converted item arrays.
#include "sqlrt/sqli_cur7.h"

#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/tests/sqli_table_fixture.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using sqli_script::table_session;

// The helpers ask the runtime for the calling thread's blocks at each use, and code() reads
// through the block's sqlcode pointer. A code stays there until something overwrites it, so a
// check on it has to follow the call it is about.
class Cur7 : public rt_test::Runtime {
protected:
    sqlitcb *sql() { return rt_check_sqli(); }
    alltcb *tcb() { return rt_check_alltcb(); }
    int32_t code() { return *sql()->sqlcode; }
};

// For the tests that need cursors held in the session's own table. Tests on the plain fixture put
// their cursor blocks on the stack instead and register them themselves, so they must take them
// out of the registry before the block goes out of scope.
class Cur7Table : public sqli_script::table_runtime {};

// Gives a block's older record back the way a freed table entry does.
void drop_older(vlm_cursor_t &c) { sqli_cur7_block_gone(&c, rt_check_sqli()); }

TEST_F(Cur7, OlderRecordOfACursorIsMadeOnceAndRefreshed)
{
    vlm_cursor_t c{};
    c._SQCsqlid = 7;
    vlm_cursor7_t *first = service18(&c);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(c._SQCcur7, first);
    EXPECT_EQ(first->_SQCsqlid, 7);
    // Changed only after the record was made, so the 9 expected below can come only from the
    // second service18 copying the cursor again into the record it already has.
    c._SQCsqlid = 9;
    EXPECT_EQ(service18(&c), first);
    EXPECT_EQ(first->_SQCsqlid, 9) << "a second call refreshes the record";
    EXPECT_EQ(sqli_cur7_count(), 1);
    EXPECT_EQ(service29(first), &c);
    EXPECT_EQ(service18(nullptr), nullptr);
    drop_older(c);
    EXPECT_EQ(sqli_cur7_count(), 0);
    // From here on first serves only as a lookup key; its record went with drop_older and must not
    // be read through.
    EXPECT_EQ(sqli_cur7_find(first), nullptr) << "the registry goes with its last entry";
}

TEST_F(Cur7, CurrentCursorOfAnOlderRecord)
{
    vlm_cursor7_t older{};
    older._SQCsqlid = 4;
    older._SQCtcount = 3;
    int32_t made = 0;
    // With no registered cursor for the record, service23 builds a block and reports it through
    // made. The same value has to reach service20 as its third argument, which is how the end of
    // use tells a block made for the call from a cursor that stays registered.
    vlm_cursor_t *fresh = service23(&older, &made, tcb());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(made, 1) << "an unregistered record gets a new block";
    EXPECT_EQ(fresh->_SQCsqlid, 4);
    EXPECT_EQ(fresh->_SQCtcount, 3);
    EXPECT_EQ(service29(&older), nullptr);
    service20(&older, fresh, 1, tcb());

    vlm_cursor_t table_block{};
    table_block._SQCnrettype = 5;   // no older counterpart: kept
    vlm_cursor7_t *registered = service18(&table_block);
    ASSERT_NE(registered, nullptr);
    // The value is written to the older side only, so finding 12 in table_block shows that
    // service23 copies the older record into the registered cursor before handing it out.
    registered->_SQCsqlid = 12;
    // made still holds 1 from the first conversion; it is cleared so that a registered record
    // wrongly reported as newly made would show.
    made = 0;
    EXPECT_EQ(service23(registered, &made, tcb()), &table_block);
    EXPECT_EQ(made, 0) << "a registered record gives its cursor";
    EXPECT_EQ(table_block._SQCsqlid, 12);
    EXPECT_EQ(table_block._SQCnrettype, 5);
    EXPECT_EQ(service23(nullptr, &made, tcb()), nullptr);
    drop_older(table_block);
}

TEST_F(Cur7, FlagsTravelInTwoWords)
{
    // The older record splits the flags over two 16-bit words, and the same bit means different
    // things in each. In the "closed" row, 0x2 in the first word passes through as 0x2, while 0x4
    // in the second becomes VLM_SQC_CLOSED; the current word is the two put together.
    struct row {
        const char *why;
        uint16_t flags, flags2;
        uint32_t current;
    } rows[] = {
        {"bit 15 stays below 16", 0x8000, 0, 0x8000u},
        {"reoptimise", 0, 0x1, VLM_SQC_REOPTIMIZE},
        {"server closed", 0, 0x2, VLM_SQC_SERVER_CLOSED},
        {"closed", 0x2, 0x4, VLM_SQC_CLOSED | 0x2u},
        {"prepared", 0, 0x8, VLM_SQC_PREPARED},
        {"auto-freed", 0, 0x10, VLM_SQC_AUTOFREED},
        {"deferred prepare", 0x8001, 0x100, VLM_SQC_DEFERRED_PREP | 0x8001u},
        {"unnamed second bits add nothing", 0x1, 0x20 | 0x200, 0x1u},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        vlm_cursor7_t older{};
        older._SQCflags = r.flags;
        older._SQCflags2 = r.flags2;
        vlm_cursor_t c{};
        c._SQCflags = VLM_SQC_BRANCH | VLM_SQC_CLOSED;   // replaced whole
        sqli_cur7to9(&older, &c);
        EXPECT_EQ(c._SQCflags, r.current);
        vlm_cursor7_t back{};
        service26(&c, &back);
        EXPECT_EQ(back._SQCflags, r.flags);
        // The mask 0x11F holds the six second-word bits that have a current counterpart: 0x1, 0x2,
        // 0x4, 0x8, 0x10 and 0x100. For the last row, (0x20 | 0x200) & 0x11F is 0, so the unnamed
        // bits do not come back.
        EXPECT_EQ(back._SQCflags2, r.flags2 & 0x11Fu);
    }
    // The older side's second flags only gain bits.
    vlm_cursor_t c{};
    c._SQCflags = VLM_SQC_PREPARED;
    vlm_cursor7_t older{};
    // Neither bit is set on the current side, yet both survive, and VLM_SQC_PREPARED adds 0x8,
    // giving 0x209. An older record used again therefore keeps second flags that its cursor no
    // longer has, whereas the first word is simply replaced in the rows above.
    older._SQCflags2 = 0x200 | 0x1;
    service26(&c, &older);
    EXPECT_EQ(older._SQCflags2, 0x200 | 0x1 | 0x8);
}

TEST_F(Cur7, CursorFieldsBothWays)
{
    char name[] = "c1";
    char *pieces[] = {name, nullptr};
    sqlvar_struct in[1] = {}, out[1] = {};
    sqlda d{};
    vlm_cursor_t c{};
    c._SQCcursptr = &c;
    c._SQCstmttype = 2;
    c._SQCnfields = 3;
    c._SQCnibind = 1;
    c._SQCnobind = 1;
    c._SQCtsize = 40;
    c._SQCtbsize = 0x18000;   // cut to 16 bits, read back signed
    c._SQCibind = in;
    c._SQCobind = out;
    c._SQCcommand = pieces;
    c._SQCtbuf = name;
    c._SQCtuple = name + 1;
    c._SQCname = name;
    c._SQCsqlda = &d;
    // 70000 does not fit in 16 bits. That it returns whole shows that this field, unlike
    // _SQCtbsize, is not narrowed in the older record.
    c._SQCfirst = 70000;
    c._SQClast = -2;
    c._SQCopen_state = 3;
    c._SQCdesc_name = name;
    c._SQCidesc = &d;
    vlm_cursor7_t o{};
    service26(&c, &o);
    EXPECT_EQ(o._SQCtbsize, -32768);
    vlm_cursor_t back{};
    sqli_cur7to9(&o, &back);
    EXPECT_EQ(back._SQCtbsize, -32768);
    // 0x18000 keeps only 0x8000 in 16 bits, which reads back as -32768. This one known loss is
    // undone by hand so that a single memcmp can cover the rest of the block.
    back._SQCtbsize = c._SQCtbsize;
    EXPECT_EQ(std::memcmp(&back, &c, sizeof c), 0) << "every other field makes the round trip";
}

TEST_F(Cur7, ItemsBothWays)
{
    char data[4] = {};
    int16_t ind = 0;
    sqlvar_struct cur{};
    cur.sqltype = 0;
    // 70000 is 0x11170, so the older item's 16-bit length keeps 0x1170, that is 4464. A length
    // beyond 16 bits is cut without an error.
    cur.sqllen = 70000;
    cur.sqldata = data;
    cur.sqlind = &ind;
    cur.sqlname = data;
    cur.sqlformat = data;
    cur.sqlitype = 1;
    cur.sqlilen = 2;
    cur.sqlidata = data + 1;
    sqlvar7_struct o{};
    service25(&cur, &o);
    EXPECT_EQ(static_cast<uint16_t>(o.sqllen), 70000 & 0xFFFF) << "only the low 16 bits";
    EXPECT_EQ(o.sqlformat, nullptr) << "the older format is not written";
    EXPECT_EQ(o.sqldata, data);
    EXPECT_EQ(o.sqlind, &ind);
    EXPECT_EQ(o.sqlidata, data + 1);
    o.sqllen = -1;
    // Set so that the way back has a format it could copy; the current item must still end up with
    // a null one. The format is dropped in both directions.
    o.sqlformat = data;
    sqlvar_struct back{};
    sqli_sqlvar7to9(&o, &back);
    EXPECT_EQ(back.sqllen, -1) << "sign-extended";
    EXPECT_EQ(back.sqlformat, nullptr);
    EXPECT_EQ(back.sqlitype, 1);
    EXPECT_EQ(back.sqlilen, 2);
    EXPECT_EQ(back.sqlflags, 0);
}

TEST_F(Cur7, DescriptorsConvertedAndReleased)
{
    sqlvar7_struct items7[2] = {};
    items7[0].sqltype = 2;
    items7[0].sqllen = 4;
    items7[1].sqltype = 0;
    items7[1].sqllen = 20;
    sqlda7 d7{};
    d7.sqld = 2;
    d7.sqlvar = items7;
    std::strcpy(d7.desc_name, "named");
    d7.desc_occ = 3;
    // The link points at the descriptor itself, so a copied link would be seen at once. The
    // converted descriptor must have none, and copying back then clears this one too.
    d7.desc_next = &d7;
    // The second argument chooses the direction: 1 remembers the converted array in conv_ibind, 0
    // in conv_obind. The matching service19 must name the same direction in its third argument.
    sqlda *d = service22(&d7, 1, tcb());
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->sqlvar, nullptr);
    EXPECT_EQ(d->sqld, 2);
    EXPECT_EQ(d->sqlvar[1].sqllen, 20);
    EXPECT_STREQ(d->desc_name, "named");
    EXPECT_EQ(d->desc_occ, 3);
    EXPECT_EQ(d->desc_next, nullptr);
    EXPECT_EQ(d->sqlvar[0].sqlflags & SQLI_ITEMS_CONVERTED, SQLI_ITEMS_CONVERTED);
    EXPECT_EQ(sql()->conv_ibind, d->sqlvar);
    EXPECT_EQ(sql()->conv_obind, nullptr);
    // Results go back into the older items, then the converted copy goes.
    d->sqlvar[1].sqllen = 70000;
    // The fourth argument asks for the results to be copied into the older descriptor before the
    // release. The calls further down pass 0 and a null descriptor, which only releases.
    service19(d, &d7, 1, 1, tcb());
    EXPECT_EQ(static_cast<uint16_t>(items7[1].sqllen), 70000 & 0xFFFF);
    EXPECT_EQ(d7.desc_next, nullptr);
    EXPECT_EQ(sql()->conv_ibind, nullptr);

    // An array a DECLARE keeps outlives the descriptor; the block's release frees it.
    sqlda *out = service22(&d7, 0, tcb());
    ASSERT_NE(out, nullptr);
    sqlvar_struct *kept = out->sqlvar;
    EXPECT_EQ(sql()->conv_obind, kept);
    // The kept mark sits on the first item and speaks for the whole array. It makes service19
    // forget the array without freeing it, so the flags can still be read afterwards.
    kept[0].sqlflags |= SQLI_ITEMS_KEPT;
    service19(out, nullptr, 0, 0, tcb());
    EXPECT_EQ(sql()->conv_obind, nullptr);
    EXPECT_EQ(kept[0].sqlflags & SQLI_ITEMS_KEPT, SQLI_ITEMS_KEPT);
    // conv_obind is null by now, so the array is not the remembered one and this call frees it.
    // Were it still remembered, the call would only take the kept mark off.
    sqli_free_conv_sqlvar(kept, sql()->conv_obind);

    // No items: no array, nothing remembered.
    sqlda7 empty{};
    sqlda *none = service22(&empty, 0, tcb());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->sqlvar, nullptr);
    EXPECT_EQ(sql()->conv_obind, nullptr);
    sqlda7 back{};
    EXPECT_EQ(service27(none, &back, 1), 0);
    EXPECT_EQ(back.sqlvar, nullptr);
    service19(none, nullptr, 0, 0, tcb());
    EXPECT_EQ(service22(nullptr, 0, tcb()), nullptr);
}

// The descriptors of one call serve the thread's next calls: the same descriptor and item
// array again (cleared) while the array is large enough, a new one for more items, separate
// ones per direction; an array a DECLARE keeps is never taken back; the process's end frees
// what the thread keeps (the fixture checks that nothing is left).
TEST_F(Cur7, ReleasedDescriptorsServeTheThreadsNextConversions)
{
    sqlvar7_struct items7[3] = {};
    for (int16_t i = 0; i < 3; ++i) {
        items7[i].sqltype = 2;
        // Lengths of 4, 5 and 6 tell the items apart, so a check on one of them also shows that it
        // came from the right place in the older array.
        items7[i].sqllen = static_cast<int16_t>(4 + i);
    }
    sqlda7 two{}, one{}, three{};
    two.sqld = 2;
    two.sqlvar = items7;
    two.desc_occ = 7;
    one.sqld = 1;
    one.sqlvar = items7;
    three.sqld = 3;
    three.sqlvar = items7;

    sqlda *first = service22(&two, 1, tcb());
    ASSERT_NE(first, nullptr);
    sqlvar_struct *array = first->sqlvar;
    ASSERT_NE(array, nullptr);
    // A pointer, a stray flag and a link to itself are left in the descriptor on purpose. The next
    // conversion must hand out the same memory with none of them, or a later call would follow
    // stale pointers.
    array[0].sqlind = reinterpret_cast<int16_t *>(&two);   // what the call left behind
    array[0].sqlflags |= 0x100;
    first->desc_next = first;
    service19(first, nullptr, 1, 0, tcb());
    // Counted after the release, so it includes the descriptor and the array that the thread holds
    // on to. An equal count after the next conversion means that it allocated nothing.
    const long kept = rt_test::live.load();

    sqlda *again = service22(&one, 1, tcb());
    ASSERT_EQ(again, first);
    EXPECT_EQ(again->sqlvar, array);
    EXPECT_EQ(rt_test::live.load(), kept) << "nothing new for fewer items";
    EXPECT_EQ(again->sqld, 1);
    EXPECT_EQ(again->desc_occ, 0);
    EXPECT_EQ(again->desc_next, nullptr);
    EXPECT_EQ(again->sqlvar[0].sqllen, 4);
    EXPECT_EQ(again->sqlvar[0].sqlind, nullptr);
    EXPECT_EQ(again->sqlvar[0].sqlflags, SQLI_ITEMS_CONVERTED);
    EXPECT_EQ(sql()->conv_ibind, array);

    // Asked for while the input descriptor is still in use: a statement may have both at once, so
    // sharing one between the directions would overwrite the input items.
    sqlda *output = service22(&one, 0, tcb());
    ASSERT_NE(output, nullptr);
    EXPECT_NE(output, again) << "each direction has its own";
    EXPECT_NE(output->sqlvar, array);
    service19(output, nullptr, 0, 0, tcb());
    service19(again, nullptr, 1, 0, tcb());
    const long both = rt_test::live.load();

    sqlda *more = service22(&three, 1, tcb());
    // Only the item array is replaced when it is too small; the descriptor stays. The live count
    // checked after the release comes out unchanged because the array of two is freed for the
    // array of three.
    ASSERT_EQ(more, first);
    ASSERT_NE(more->sqlvar, array) << "three items do not fit the array of two";
    EXPECT_EQ(more->sqlvar[2].sqllen, 6);
    sqlvar_struct *larger = more->sqlvar;
    service19(more, nullptr, 1, 0, tcb());
    EXPECT_EQ(rt_test::live.load(), both) << "the larger array replaces the smaller";

    // A kept array stays with its cursor; the next conversion gets another.
    sqlda *declared = service22(&two, 1, tcb());
    ASSERT_EQ(declared->sqlvar, larger);
    declared->sqlvar[0].sqlflags |= SQLI_ITEMS_KEPT;
    service19(declared, nullptr, 1, 0, tcb());
    sqlda *next = service22(&two, 1, tcb());
    ASSERT_NE(next, nullptr);
    // The kept array is still allocated at this point, so a different address really means a
    // different array and not freed memory handed out again.
    EXPECT_NE(next->sqlvar, larger);
    EXPECT_EQ(larger[0].sqlflags & SQLI_ITEMS_KEPT, SQLI_ITEMS_KEPT);
    service19(next, nullptr, 1, 0, tcb());
    // The thread no longer remembers the array, so whoever set the kept mark has to free it;
    // otherwise it would be left over at the end of the test.
    sqli_free_conv_sqlvar(larger, sql()->conv_ibind);
}

// A failed conversion keeps what the thread had for the next one.
TEST_F(Cur7, ConversionWithoutMemoryKeepsTheThreadsDescriptor)
{
    sqlvar7_struct items7[4] = {};
    sqlda7 small{}, large{};
    small.sqld = 1;
    small.sqlvar = items7;
    large.sqld = 4;
    large.sqlvar = items7;
    sqlda *d = service22(&small, 0, tcb());
    ASSERT_NE(d, nullptr);
    // Released once before the sweep, so the thread already holds a descriptor with room for one
    // item. Converting four items then has to allocate, which gives the sweep something to fail.
    service19(d, nullptr, 0, 0, tcb());
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        bool failed = false;
        sqlda *got = rt_test::with_failing_allocation(shot, &failed, [&] { return service22(&large, 0, tcb()); });
        if (!failed) {
            ASSERT_NE(got, nullptr);
            service19(got, nullptr, 0, 0, tcb());
            return;
        }
        EXPECT_EQ(got, nullptr);
        EXPECT_EQ(code(), -406);
        // The small conversion needs no memory, and getting d again shows that the failed attempt
        // did not give up the old array before it had a larger one. The release after it restores
        // the starting state for the next failure.
        EXPECT_EQ(service22(&small, 0, tcb()), d) << "the kept descriptor is still there";
        service19(d, nullptr, 0, 0, tcb());
    });
}

TEST_F(Cur7, DescriptorToOlderWithItsOwnItems)
{
    sqlvar_struct items[2] = {};
    items[0].sqltype = 2;
    items[1].sqllen = 0x12345;
    sqlda d{};
    d.sqld = 2;
    d.sqlvar = items;
    std::strcpy(d.desc_name, "abc");
    sqlda7 o{};
    // With 1 as the last argument the older descriptor gets a new item array of its own, which the
    // test frees with crtv_free. The second length, 0x12345, is cut to 0x2345 on the way.
    ASSERT_EQ(service27(&d, &o, 1), 0);
    ASSERT_NE(o.sqlvar, nullptr);
    EXPECT_EQ(o.sqld, 2);
    EXPECT_EQ(o.sqlvar[0].sqltype, 2);
    EXPECT_EQ(static_cast<uint16_t>(o.sqlvar[1].sqllen), 0x2345);
    EXPECT_STREQ(o.desc_name, "abc");
    crtv_free(o.sqlvar);

    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        sqlda7 failed{};
        shot.arm();
        const int32_t rc = service27(&d, &failed, 1);
        shot.disarm();
        if (!shot.fired()) {
            EXPECT_EQ(rc, 0);
            crtv_free(failed.sqlvar);
            return;
        }
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(code(), -406);
    });
}

TEST_F(Cur7, ReleasingConvertedArrays)
{
    struct row {
        const char *why;
        int32_t flags;
        bool is_slot;
        // -1 is outside the flag values used here and marks the rows where the array must be gone.
        // Its flags cannot be read then, so those rows check the count of live allocations
        // instead.
        int32_t after;   // the flags afterwards; -1: freed
    } rows[] = {
        {"the caller's array is left alone", SQLI_ITEMS_KEPT, false, SQLI_ITEMS_KEPT},
        {"the remembered array loses its kept mark", SQLI_ITEMS_CONVERTED | SQLI_ITEMS_KEPT, true,
         SQLI_ITEMS_CONVERTED},
        {"another converted array is freed", SQLI_ITEMS_CONVERTED | SQLI_ITEMS_KEPT, false, -1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        auto *items = static_cast<sqlvar_struct *>(crtv_calloc(2, sizeof(sqlvar_struct)));
        ASSERT_NE(items, nullptr);
        items[0].sqlflags = r.flags;
        const long live = rt_test::live.load();
        sqli_free_conv_sqlvar(items, r.is_slot ? items : nullptr);
        if (r.after < 0) {
            EXPECT_EQ(rt_test::live.load(), live - 1);
            continue;
        }
        EXPECT_EQ(items[0].sqlflags, r.after);
        crtv_free(items);
    }
    sqli_free_conv_sqlvar(nullptr, nullptr);
}

TEST_F(Cur7, SetupReleasesConvertedLists)
{
    sqlvar7_struct items7[1] = {};
    sqlvar_struct *remembered = service24(items7, 1, 1, tcb());
    sqlvar_struct *older_one = service24(items7, 1, 0, tcb());
    ASSERT_NE(remembered, nullptr);
    ASSERT_NE(older_one, nullptr);
    // Forgetting the array makes it look like one left by an earlier statement, while conv_ibind
    // still names the other. _sqsetup_tcb thus meets both cases at once: it frees the first and
    // only unmarks the second.
    sql()->conv_obind = nullptr;   // a converted array of an earlier statement
    remembered[0].sqlflags |= SQLI_ITEMS_KEPT;
    vlm_cursor_t c{};
    c._SQCibind = remembered;
    c._SQCobind = older_one;
    const long live = rt_test::live.load();
    _sqsetup_tcb(&c, tcb());
    EXPECT_EQ(rt_test::live.load(), live - 1) << "the earlier array is freed";
    EXPECT_EQ(remembered[0].sqlflags, SQLI_ITEMS_CONVERTED);
    EXPECT_EQ(c._SQCibind, nullptr);
    crtv_free(remembered);
    // The array was just freed by hand, so the slot is cleared too; a later conversion or release
    // on this thread would otherwise work with freed memory.
    sql()->conv_ibind = nullptr;
}

TEST_F(Cur7, ItemArraysFromTheOlderForm)
{
    sqlvar7_struct items7[3] = {};
    // The negative length is in the last of the three items, so it shows both that the loop
    // reaches the end and that lengths are widened with their sign.
    items7[2].sqllen = -5;
    sqlvar_struct *a = service24(items7, 3, 0, tcb());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[0].sqlflags, SQLI_ITEMS_CONVERTED);
    EXPECT_EQ(a[2].sqllen, -5);
    EXPECT_EQ(sql()->conv_obind, a);
    crtv_free(a);
    sql()->conv_obind = nullptr;
    EXPECT_EQ(service24(nullptr, 3, 0, tcb()), nullptr);
    EXPECT_EQ(service24(items7, 0, 0, tcb()), nullptr);
}

TEST_F(Cur7, ValuesByTheirClass)
{
    value7 v7[6] = {};
    v7[0].v_type = 3;   // FLOAT
    v7[0].v_val.vdub = 2.5;
    v7[1].v_type = 5;   // DECIMAL
    // The whole struct is filled with one repeated byte, so the memcmp below catches a copy that
    // takes only some of its members.
    std::memset(&v7[1].v_val.vdecstruct.vdec, 0x5A, sizeof(dec_t));
    v7[2].v_type = 12;  // TEXT
    std::memset(&v7[2].v_val.vtblob, 0x3C, sizeof(tblob));
    v7[3].v_type = 9;   // NULL
    // A value is stored although the type carries none, here and in the type 17 entry. The zeros
    // expected below therefore mean that the conversion dropped it, not that there was nothing to
    // copy.
    v7[3].v_val.vint = 77;
    v7[4].v_type = 17;
    v7[4].v_val.vint = 78;
    v7[5].v_type = 2;   // INTEGER
    v7[5].v_ind = -1;
    v7[5].v_prec = 0x0A00;
    v7[5].v_val.vlng = 123456;
    value *v = service21(v7, 6, tcb());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[0].v_val.vdub, 2.5);
    EXPECT_EQ(std::memcmp(&v[1].v_val.vdecstruct.vdec, &v7[1].v_val.vdecstruct.vdec, sizeof(dec_t)), 0);
    EXPECT_EQ(std::memcmp(&v[2].v_val.vtblob, &v7[2].v_val.vtblob, sizeof(tblob)), 0);
    EXPECT_EQ(v[3].v_val.vint, 0) << "NULL carries no value";
    EXPECT_EQ(v[4].v_val.vint, 0) << "type codes from 17 carry no value";
    EXPECT_EQ(v[5].v_val.vlng, 123456);
    EXPECT_EQ(v[5].v_ind, -1);
    EXPECT_EQ(v[5].v_prec, 0x0A00);
    EXPECT_EQ(v[5].v_xid, 0);
    crtv_free(v);
    EXPECT_EQ(service21(nullptr, 2, tcb()), nullptr);

    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        bool failed = false;
        value *made = rt_test::with_failing_allocation(shot, &failed, [&] { return service21(v7, 6, tcb()); });
        if (failed) {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(code(), -406);
        } else {
            ASSERT_NE(made, nullptr);
            crtv_free(made);
        }
    });
}

TEST_F(Cur7, HostVariableLists)
{
    char a[8], b[8];
    // A list ends at the first entry whose field type and host type are both zero, whatever else
    // it holds. {a, 0, 0, 9, 9} ends it at once despite its address and length, while a nonzero
    // value in either type keeps it going.
    struct row {
        const char *why;
        std::vector<vlm_hostvar7_t> list;
        size_t entries;
    } rows[] = {
        {"the first entry ends the list", {{a, 0, 0, 9, 9}}, 0},
        {"a field type alone goes on", {{a, 1, 0, 4, 0}, {b, 0, 100, -1, 7}, {nullptr, 0, 0, 0, 0}}, 2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        vlm_hostvar_t *out = nullptr;
        ASSERT_EQ(copyhvar7to9_tcb(r.list.data(), &out, 0, tcb()), 0);
        ASSERT_NE(out, nullptr);
        for (size_t i = 0; i < r.entries; ++i) {
            EXPECT_EQ(out[i].hostaddr, r.list[i].hostaddr);
            EXPECT_EQ(out[i].fieldtype, r.list[i].fieldtype);
            EXPECT_EQ(out[i].hosttype, r.list[i].hosttype);
            EXPECT_EQ(out[i].hostlen, r.list[i].hostlen) << "widened with its sign";
            EXPECT_EQ(out[i].qualifier, r.list[i].qualifier);
        }
        // The end entry is written as zeros rather than copied: in the first row the older end
        // entry holds an address and nines, and none of them may appear here.
        const vlm_hostvar_t zero{};
        EXPECT_EQ(std::memcmp(&out[r.entries], &zero, sizeof zero), 0) << "an all-zero end";
        crtv_free(out);
    }
    // The pointer is only compared, never followed. A null list counts as success and leaves the
    // output as it was, so a caller has to initialise its pointer before relying on it.
    vlm_hostvar_t *untouched = reinterpret_cast<vlm_hostvar_t *>(&a);
    EXPECT_EQ(service28(nullptr, &untouched, 0), 0);
    EXPECT_EQ(untouched, reinterpret_cast<vlm_hostvar_t *>(&a));

    const vlm_hostvar7_t one[] = {{a, 1, 0, 4, 0}, {}};
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        vlm_hostvar_t *out = nullptr;
        bool failed = false;
        const int32_t rc = rt_test::with_failing_allocation(shot, &failed, [&] { return service28(one, &out, 0); });
        if (failed) {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(code(), -406);
        } else {
            EXPECT_EQ(rc, 0);
            ASSERT_NE(out, nullptr);
            crtv_free(out);
        }
    });
}

TEST_F(Cur7, CopyBackUnlessTheOlderRecordIsGone)
{
    vlm_cursor7_t older{};
    int32_t made = 0;
    vlm_cursor_t *c = service23(&older, &made, tcb());
    ASSERT_NE(c, nullptr);
    c->_SQCsqlid = 33;
    // With 0 as the third argument the block outlives the call, which is why c can be changed
    // again below. The later call passes 1, and c is not used after it.
    service20(&older, c, 0, tcb());
    EXPECT_EQ(older._SQCsqlid, 33);
    sql()->flags |= SQLI_FLAG_NOCOPYBACK;
    c->_SQCsqlid = 44;
    service20(&older, c, 1, tcb());
    EXPECT_EQ(older._SQCsqlid, 33);
    EXPECT_EQ(sql()->flags & SQLI_FLAG_NOCOPYBACK, 0) << "the mark lasts one end of use";
}

// Every allocation of a first service18 failing in turn: nothing registered, no record kept.
TEST_F(Cur7, RegistrationWithoutMemoryKeepsNothing)
{
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        // Makes sure the thread's block exists before the fault is armed, so the failures fall on
        // the allocations of service18 and not on setting up the thread.
        sql();
        vlm_cursor_t c{};
        shot.arm();
        vlm_cursor7_t *o = service18(&c);
        shot.disarm();
        if (o == nullptr) {
            EXPECT_EQ(code(), -406);
            EXPECT_EQ(c._SQCcur7, nullptr);
            EXPECT_EQ(sqli_cur7_count(), 0);
            *sql()->sqlcode = 0;
            return;
        }
        EXPECT_FALSE(shot.fired());
        EXPECT_EQ(sqli_cur7_count(), 1);
        drop_older(c);
    }, 200);
}

TEST_F(Cur7, AddressesApartAboveBit32AreApart)
{
    const size_t page = 4096;
    // Pairs of pages whose addresses agree in their low 32 bits; the second pair lies where
    // the thread checker lets a program map memory.
    const uintptr_t pairs[][2] = {{0x3a0000005000, 0x3b0000005000}, {0x7e9a00005000, 0x7e9b00005000}};
    void *got[2] = {};
    for (const auto &pair : pairs) {
        for (int i = 0; i < 2; ++i) {
            void *want = reinterpret_cast<void *>(pair[i]);
            // MAP_FIXED_NOREPLACE refuses an address in use instead of replacing its mapping.
            // Kernels that do not know the flag take the address as a hint and may map elsewhere,
            // so the result is compared with the wanted address and given back if it differs.
            got[i] = ::mmap(want, page, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            if (got[i] != MAP_FAILED && got[i] != want) {
                ::munmap(got[i], page);
                got[i] = MAP_FAILED;
            }
        }
        if (got[0] != MAP_FAILED && got[1] != MAP_FAILED)
            break;
        // A pair is of use only as a whole, so a page that was obtained alone is unmapped. Setting
        // both entries to null also lets the check after the loop recognise that no pair worked.
        for (void *&g : got) {
            if (g != MAP_FAILED)
                ::munmap(g, page);
            g = nullptr;
        }
    }
    if (got[0] == nullptr)
        GTEST_SKIP() << "the fixed addresses are taken";
    auto *a = static_cast<vlm_cursor7_t *>(got[0]);
    auto *b = static_cast<vlm_cursor7_t *>(got[1]);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(a) & 0xFFFFFFFFu, reinterpret_cast<uintptr_t>(b) & 0xFFFFFFFFu);
    vlm_cursor_t ca{}, cb{};
    ASSERT_EQ(sqli_cur7_register(a, &ca, tcb()), 0);
    ASSERT_EQ(sqli_cur7_register(b, &cb, tcb()), 0);
    EXPECT_EQ(service29(a), &ca);
    EXPECT_EQ(service29(b), &cb);
    sqli_cur7_unregister(a);
    EXPECT_EQ(service29(a), nullptr);
    EXPECT_EQ(service29(b), &cb) << "removing one leaves the other";
    sqli_cur7_unregister(b);
    EXPECT_EQ(sqli_cur7_count(), 0);
    ::munmap(got[0], page);
    ::munmap(got[1], page);
}

// The thread's last answer is given again only while the registry stands as it was: a
// removal, a registration of the same address and one by another thread are all seen.
TEST_F(Cur7, TheLastAnswerFollowsEveryChangeOfTheRegistry)
{
    ASSERT_NE(tcb(), nullptr);
    vlm_cursor7_t older{}, other{};
    vlm_cursor_t first{}, second{};
    ASSERT_EQ(sqli_cur7_register(&older, &first, tcb()), 0);
    EXPECT_EQ(service29(&older), &first);
    // Asked twice in a row so that the thread has a remembered answer; the changes that follow
    // must each make it invalid.
    EXPECT_EQ(service29(&older), &first);
    sqli_cur7_unregister(&older);
    EXPECT_EQ(service29(&older), nullptr) << "removed";
    // The address is the same as before, so an answer remembered by address alone would still give
    // first.
    ASSERT_EQ(sqli_cur7_register(&older, &second, tcb()), 0);
    EXPECT_EQ(service29(&older), &second) << "the same address for another cursor";
    // The join makes both changes complete before this thread asks again. This thread made no call
    // of its own in between, so it can notice them only through the state of the registry.
    std::thread([&] {
        sqli_cur7_unregister(&older);
        sqli_cur7_register(&other, &first, nullptr);
    }).join();
    EXPECT_EQ(service29(&older), nullptr) << "removed by another thread";
    EXPECT_EQ(service29(&other), &first);
    sqli_cur7_unregister(&other);
    EXPECT_EQ(sqli_cur7_count(), 0);
}

TEST_F(Cur7, ThreadsRegisterAndRemoveTogether)
{
    // The process's locks exist from the runtime's first thread block on.
    ASSERT_NE(tcb(), nullptr);
    constexpr int threads = 4;
    constexpr int rounds = 300;
    std::atomic<int> wrong{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&wrong] {
            // Each thread has its own eight pairs, so every lookup has one right answer whatever
            // the others do. The same addresses are used again in each round, which also tests
            // answers remembered from the round before.
            std::array<vlm_cursor7_t, 8> older{};
            std::array<vlm_cursor_t, 8> current{};
            for (int r = 0; r < rounds; ++r) {
                for (size_t i = 0; i < older.size(); ++i)
                    if (sqli_cur7_register(&older[i], &current[i], nullptr) != 0)
                        wrong.fetch_add(1);
                for (size_t i = 0; i < older.size(); ++i) {
                    if (service29(&older[i]) != &current[i])
                        wrong.fetch_add(1);
                    // Removing inside the lookup loop means that the next lookup follows a change
                    // at once. The registry may also become empty between rounds, so its end and
                    // its new start can meet with the other threads' calls.
                    sqli_cur7_unregister(&older[i]);
                }
            }
        });
    for (auto &t : pool)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(sqli_cur7_count(), 0);
}

// A table entry's freeing takes its older record out of the registry and marks the thread
// so that the end of use does not write into the freed record.
TEST_F(Cur7Table, FreedEntryTakesItsOlderRecord)
{
    table_session sess;
    _vlm_cursor *c = sqli_curs_byname("c7", SQLI_ENTRY_CURSOR, sess.thread);
    ASSERT_NE(c, nullptr);
    vlm_cursor7_t *older = service18(c);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(sqli_cur7_count(), 1);
    sqli_curs_unlink(c, sess.thread);
    EXPECT_EQ(sqli_cur7_count(), 0);
    EXPECT_NE(sess.thread->flags & SQLI_FLAG_NOCOPYBACK, 0);
    // No service20 follows that would use up the mark, so it is cleared by hand; left set, it
    // would suppress the copy of the next end of use on this thread.
    sess.thread->flags &= static_cast<uint16_t>(~SQLI_FLAG_NOCOPYBACK);

    _vlm_cursor *d = sqli_curs_byname("d7", SQLI_ENTRY_CURSOR, sess.thread);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(service18(d), nullptr);
    // Freeing the whole table has to take the older records out just as unlinking a single entry
    // does; d and its record are not used afterwards.
    sqli_curs_freeall(sess.thread);
    EXPECT_EQ(sqli_cur7_count(), 0);
}

} // namespace
