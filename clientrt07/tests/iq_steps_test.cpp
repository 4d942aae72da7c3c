// The order of the older statement functions' steps over a recording double of the runtime:
// what reaches the runtime function (flags, descriptors, values, the thread block), when
// value records are converted, and the answers without a thread block.
#include "iq_support.h"

#include "include/clientrt07.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tests call the older functions, which reach the runtime through the table c07_rt, and SetUp
// fills that table with the doubles below. The doubles note their arguments in seen, or add a word
// to steps where order matters, and hand back fixed objects whose addresses the tests compare.
// SetUp resets seen, current and have_block before each test. The SELECT INTO test clears steps
// itself and replaces further table entries after SetUp has run.
alltcb fake_root_block{};
alltcb *const fake_tcb = &fake_root_block;
bool have_block = true;
void *fake_root()
{
    // The root is returned either way: having no thread block means that its sqli field is null.
    // The field is set again on each call, so a test can flip have_block after SetUp. 0x2000 only
    // has to be non-null, as no double here follows it.
    fake_root_block.sqli = have_block ? reinterpret_cast<sqlitcb *>(0x2000) : nullptr;
    return fake_tcb;
}

// What the last runtime call was given.
struct seen_call {
    // Stays empty until fake_locate, fake_exec or fake_seterr runs. The conversion doubles leave
    // no trace here.
    std::string what;
    int32_t flags = 0;
    sqlda *in = nullptr;
    sqlda *out = nullptr;
    value *values = nullptr;
    alltcb *t = nullptr;
} seen;

vlm_cursor_t located{};
vlm_cursor7_t located7{};
// Knows only the cursor that fake_locate returns, so getting located7 back shows that the located
// cursor went through this conversion.
vlm_cursor7_t *fake_service18(vlm_cursor_t *c) { return c == &located ? &located7 : nullptr; }
vlm_cursor_t *fake_locate(int32_t, const char *, int32_t flags)
{
    seen.what = "locate";
    seen.flags = flags;
    return &located;
}

vlm_cursor_t current{};
// Every older cursor maps to current, so a test steers the value conversion by setting
// current._SQCnibind before the call.
vlm_cursor_t *fake_service23(const vlm_cursor7_t *, int32_t *made, alltcb *)
{
    *made = 0;
    return &current;
}
void fake_service20(vlm_cursor7_t *, vlm_cursor_t *, int32_t, alltcb *) {}
// Two separate objects, so the address alone tells which direction a descriptor was converted for.
sqlda converted_in{}, converted_out{};
sqlda *fake_service22(const sqlda7 *, int32_t input, alltcb *)
{
    return input != 0 ? &converted_in : &converted_out;
}
void fake_service19(sqlda *, sqlda7 *, int32_t, int32_t, alltcb *) {}
// Value conversion always runs out of memory here.
value *fake_service21(const value7 *, int32_t, alltcb *) { return nullptr; }
int32_t fake_exec(int32_t, vlm_cursor_t *, sqlda *in, const char *, value *vals, sqlda *out,
                  const char *, void *, int32_t, alltcb *t)
{
    seen.what = "exec";
    seen.in = in;
    seen.out = out;
    seen.values = vals;
    seen.t = t;
    return 0;
}
// The error code goes into flags, which is why the -404 test reads seen.flags.
void fake_seterr(int32_t code, alltcb *) { seen.flags = code; seen.what = "seterr"; }

// The give-back of SELECT INTO, in the order it happens.
std::string steps;
void recording_service20(vlm_cursor7_t *, vlm_cursor_t *, int32_t, alltcb *) { steps += "cursor "; }
void recording_service25(const sqlvar_struct *cur, sqlvar7_struct *old)
{
    // The cast keeps the low 16 bits: 0x10002 comes back as 2.
    old->sqllen = static_cast<int16_t>(cur->sqllen);
    steps += "item ";
}
void recording_service19(sqlda *d, sqlda7 *, int32_t input, int32_t, alltcb *)
{
    // Calls with a real descriptor are left out of the record.
    if (d == nullptr)
        steps += input != 0 ? "clear-in " : "clear-out ";
}
sqlvar_struct *converting_service24(const sqlvar7_struct *items, int32_t count, int32_t, alltcb *)
{
    // The array passes to the caller and is not freed here. On a failed allocation the loop is
    // skipped and null returned.
    auto *out = static_cast<sqlvar_struct *>(crtv_calloc(static_cast<size_t>(count), sizeof(sqlvar_struct)));
    for (int32_t i = 0; out != nullptr && i < count; ++i)
        out[i].sqllen = items[i].sqllen;
    return out;
}
int32_t slct_widening(int32_t, vlm_cursor_t *, const char *const *, int32_t, sqlvar_struct *,
                      int32_t ocount, sqlvar_struct *out, int32_t, int32_t, void *, int32_t, alltcb *)
{
    steps += "run ";
    // Three items get 0x10000, 0x10001 and 0x10002, whose low 16 bits are the 0, 1 and 2 that the
    // test expects.
    for (int32_t i = 0; i < ocount; ++i)
        out[i].sqllen = 0x10000 + i;   // a length the older items cannot hold
    return 0;
}

class C07IqSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        clientrt07_dllmain(nullptr, C07_PROCESS_ATTACH, nullptr);
        // The unbind comes before the doubles are set, because it would take them out again.
        c07_unbind_runtime();
        have_block = true;
        seen = seen_call{};
        // Tests change the bind count in current, which would otherwise carry over into the next
        // one.
        current = vlm_cursor_t{};
        c07_rt.CheckAlltcbInit = &fake_root;
        c07_rt.service18 = &fake_service18;
        c07_rt.sqli_curs_locate = &fake_locate;
        c07_rt.service23 = &fake_service23;
        c07_rt.service20 = &fake_service20;
        c07_rt.service22 = &fake_service22;
        c07_rt.service19 = &fake_service19;
        c07_rt.service21 = &fake_service21;
        c07_rt.sqli_exec_tcb = &fake_exec;
        c07_rt._iqseterr_tcb = &fake_seterr;
    }
    void TearDown() override { c07_unbind_runtime(); }
};

TEST_F(C07IqSteps, LocateKeepsTheKindBitsAndAsksForTheNameAsGiven)
{
    // Bits 0x1 and 0x2 pass unchanged, and 0x4, 0x20 and 0x40 each become 0x100, so 0x41 gives
    // 0x101. The others tried are dropped, even 0x100 when the caller passes it directly.
    const struct {
        int32_t flags, expected;
    } cases[] = {{0x0, 0x0}, {0x1, 0x1}, {0x2, 0x2}, {0x3, 0x3}, {0x4, 0x100}, {0x20, 0x100},
                 {0x40, 0x100}, {0x41, 0x101}, {0x8, 0x0}, {0x100, 0x0}, {0x200, 0x0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(_iqlocate_cursor("c", c.flags), &located7);
        EXPECT_EQ(seen.flags, c.expected);
    }
}

TEST_F(C07IqSteps, ExecuteWithDescriptorNamesPassesNeitherDescriptorNorValues)
{
    sqlda7 in7{}, out7{};
    value7 vals[2]{};
    vlm_cursor7_t stmt7{};
    // With a nonzero count, values on their own would be converted, and the double's failure would
    // make the call return -1. The 0 below therefore also shows that no conversion was tried.
    current._SQCnibind = 2;
    EXPECT_EQ(_iqexecute(&stmt7, &in7, "din", vals, &out7, "dout", nullptr, 0), 0);
    EXPECT_EQ(seen.what, "exec");
    EXPECT_EQ(seen.in, nullptr);
    EXPECT_EQ(seen.out, nullptr);
    EXPECT_EQ(seen.values, nullptr);
    EXPECT_EQ(seen.t, fake_tcb);
    // The same descriptors without names arrive converted.
    EXPECT_EQ(_iqexecute(&stmt7, &in7, nullptr, nullptr, &out7, nullptr, nullptr, 0), 0);
    EXPECT_EQ(seen.in, &converted_in);
    EXPECT_EQ(seen.out, &converted_out);
}

TEST_F(C07IqSteps, ValueRecordsAreConvertedOnlyForACursorThatWantsThem)
{
    value7 vals[2]{};
    sqlda7 d{};
    sqlvar_struct list[1]{};
    // The first row meets every condition, and each later row breaks exactly one of them.
    const struct {
        const char *why;
        const value7 *values;
        const sqlda7 *desc;
        const char *name;
        int16_t nibind;
        sqlvar_struct *ibind;
        bool cursor;
        bool expected;
    } cases[] = {
        {"values for a cursor that counts inputs", vals, nullptr, nullptr, 2, nullptr, true, true},
        {"no values", nullptr, nullptr, nullptr, 2, nullptr, true, false},
        {"a descriptor beside them", vals, &d, nullptr, 2, nullptr, true, false},
        {"a descriptor name beside them", vals, nullptr, "d", 2, nullptr, true, false},
        {"a cursor without inputs", vals, nullptr, nullptr, 0, nullptr, true, false},
        {"a cursor with its own bind list", vals, nullptr, nullptr, 2, list, true, false},
        {"no cursor", vals, nullptr, nullptr, 2, nullptr, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        vlm_cursor_t cur{};
        cur._SQCnibind = c.nibind;
        cur._SQCibind = c.ibind;
        EXPECT_EQ(c07_values_wanted(c.values, c.desc, c.name, c.cursor ? &cur : nullptr), c.expected);
    }
}

TEST_F(C07IqSteps, AFailedValueConversionReleasesAndReturnsMinusOne)
{
    value7 vals[2]{};
    vlm_cursor7_t stmt7{};
    current._SQCnibind = 2;   // the double's service21 runs out of memory
    EXPECT_EQ(_iqexecute(&stmt7, nullptr, nullptr, vals, nullptr, nullptr, nullptr, 0), -1);
    // Only exec is ruled out, so an error recorded through fake_seterr would still pass.
    EXPECT_NE(seen.what, "exec") << "the runtime function is not called";
}

TEST_F(C07IqSteps, WithoutAThreadBlockNothingIsCalled)
{
    have_block = false;
    vlm_cursor7_t c7{};
    sqlda7 *out = nullptr;
    _FetchSpec next{0, 1, 0};
    EXPECT_EQ(_iqlocate_cursor("c", 0), nullptr);
    EXPECT_EQ(_iqnprep("s", "select 1"), nullptr);
    EXPECT_EQ(_iqexecute(&c7, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -1);
    EXPECT_EQ(_iqslct(&c7, nullptr, 0, nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(_iqcftch(&c7, nullptr, nullptr, nullptr, &next), -1);
    EXPECT_EQ(_iqdescribe(&c7, &out, nullptr), -1);
    EXPECT_EQ(_iqgetdesc("d", 1, nullptr, 0), -1);
    EXPECT_EQ(_iqgetdiag(nullptr, 0), -1);
    EXPECT_EQ(out, nullptr);
    // An empty name shows that no error was recorded either: the -1 or null result is the only
    // sign of failure.
    EXPECT_EQ(seen.what, "");
}

TEST_F(C07IqSteps, SelectIntoWithoutARecordRecordsMinus404)
{
    // The thread block exists here, so unlike in the test above the failure is also recorded as an
    // error.
    EXPECT_EQ(_iqslct(nullptr, nullptr, 0, nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(seen.what, "seterr");
    EXPECT_EQ(seen.flags, -404);
    // Cleared so that the second -404 must come from _iqexproc.
    seen = seen_call{};
    EXPECT_EQ(_iqexproc(nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0), -1);
    EXPECT_EQ(seen.flags, -404);
}

TEST_F(C07IqSteps, SelectIntoGivesBackTheCursorThenEveryOutputItemCutTo16Bits)
{
    // steps lies outside the fixture's reset.
    steps.clear();
    c07_rt.service20 = &recording_service20;
    c07_rt.service25 = &recording_service25;
    c07_rt.service19 = &recording_service19;
    c07_rt.service24 = &converting_service24;
    c07_rt.sqli_slct_tcb = &slct_widening;
    vlm_cursor7_t c7{};
    sqlvar7_struct in[1]{}, out[3]{};
    // Starting at 4 means that none of the expected lengths can be a leftover.
    for (auto &o : out)
        o.sqllen = 4;
    EXPECT_EQ(_iqslct(&c7, nullptr, 1, in, 3, out, 0), 0);
    // There are three item steps for three outputs and none for the one input item. The arrays are
    // cleared only after the lengths have been copied back.
    EXPECT_EQ(steps, "run cursor item item item clear-in clear-out ");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out[i].sqllen, i) << "item " << i;
}

TEST_F(C07IqSteps, AnUnboundRuntimeAnswersAsWithoutAThreadBlock)
{
    c07_unbind_runtime();
    EXPECT_EQ(_iqeximm("select 1"), -1);
    EXPECT_EQ(_iqcommit(), -1);
    EXPECT_EQ(_iqslct(nullptr, nullptr, 0, nullptr, 0, nullptr, 0), -1);
    char buf[8] = {};
    // The message function answers 0 here, not the -1 of the statement functions.
    EXPECT_EQ(rgetmsg(100, buf, sizeof buf), 0);
}

} // namespace
