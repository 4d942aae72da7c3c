// Fast-path routine calls against the stand-in server: every built-in type a routine
// returns, compared with what the server's routines compute; a parameter description; an
// iterating routine whose state travels both ways; and the server's errors for a signature
// or handle it does not know, which leave the caller's handle as it was.
#include "standin_fixture.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "decimal.h"
#include "int8.h"
#include "oslib/crt_vector.h"
#include "vlmdate.h"
#include "vlmfparam.h"

namespace {

using namespace standin_test;

// Tests share this frame: SetUp leaves the thread with a current connection, the bodies reach it
// through handle_of() and call(), and TearDown closes it again. Handles are looked up inside each
// test, since they belong to the connection that was asked.
class FastPathE2e : public fixture {
protected:
    void SetUp() override
    {
        start();
        // The assertion is fatal, so GoogleTest skips the test body when the open fails but still
        // runs TearDown.
        ASSERT_EQ(open_named("one", "c1"), 0) << sqlcode();
    }
    void TearDown() override
    {
        // A current connection is missing when SetUp failed to open one or when the runtime
        // dropped it during the test. Closing is tried only if one is left, and before the base
        // class takes down what start() set up.
        if (sqli_cur_conn(rt_check_sqli()) != nullptr) {
            EXPECT_EQ(sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0), 0) << sqlcode();
        }
        fixture::TearDown();
    }

    // Looks a routine up without asking for its description. A failed lookup is a non-fatal
    // failure naming the signature, because a function that returns a value cannot use ASSERT. If
    // the lookup leaves h alone, the caller goes on with -1.
    static int32_t handle_of(const char *signature)
    {
        int32_t h = -1;
        EXPECT_EQ(_sqgetroutine(signature, nullptr, &h, nullptr), 0) << signature << ": " << sqlcode();
        return h;
    }
};

// The item only points at data and ind, so both must outlive the call that uses it. Fields not set
// here are zero.
sqlvar_struct var(int16_t type, int32_t len, void *data, int16_t *ind = nullptr)
{
    sqlvar_struct v{};
    v.sqltype = type;
    v.sqllen = len;
    v.sqldata = static_cast<char *>(data);
    v.sqlind = ind;
    return v;
}

// The descriptors point into the callers' vectors instead of copying them, so a buffer or length
// the runtime puts into an output item is visible in out afterwards. An empty vector becomes count
// 0 with a null array. The null last argument selects the calling thread's block.
int32_t call(int32_t handle, std::vector<sqlvar_struct> &in, std::vector<sqlvar_struct> &out,
             tq_fparam *fp = nullptr)
{
    sqlda i{};
    i.sqld = static_cast<int16_t>(in.size());
    i.sqlvar = in.empty() ? nullptr : in.data();
    sqlda o{};
    o.sqld = static_cast<int16_t>(out.size());
    o.sqlvar = out.empty() ? nullptr : out.data();
    return _sqfastpath(handle, &i, &o, fp, nullptr);
}

// The buffer is zeroed and its last byte is withheld from dectoasc, so the text ends in a zero
// whatever is written. Trailing blanks are cut so that results compare with plain literals.
std::string dec_text(const dec_t *d)
{
    char buf[40] = {};
    dectoasc(d, buf, sizeof buf - 1, -1);
    std::string s(buf);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

TEST_F(FastPathE2e, EveryReturnedType)
{
    int32_t a = 40, b = 2;
    int16_t small = 7;
    vlm_int8_t big{};
    // 3000000000 is above the 32-bit signed maximum of 2147483647, and its double, 6000000000,
    // does not fit 32 unsigned bits either. Losing the upper half in either direction changes the
    // product.
    vlm_int8cvasc("3000000000", 10, &big);
    vlm_int8_t two{};
    vlm_int8cvlong(2, &two);
    double half_of = 5.0;
    float halfsf_of = 3.0f;
    dec_t pi{};
    deccvasc("3.14159", 7, &pi);
    dec_t price{};
    deccvasc("1.23", 4, &price);
    char lower[] = "abc";
    char word[] = "xyz";
    char piece[] = "ab";
    int32_t three = 3;
    int16_t mdy[3] = {1, 31, 2024};
    int32_t day = 0;
    ASSERT_EQ(rmdyjul(mdy, &day), 0);
    int32_t zero = 0;
    char hi[] = "hi";

    int32_t sum = 0;
    int16_t neg = 0;
    vlm_int8_t product{};
    double half = 0;
    float halfsf = 0;
    dec_t rounded{};
    // The check on this value compares five characters, so it accepts further digits after
    // "123.0".
    dec_t cents{};
    char upper[16] = {};
    char initial[4] = {};
    char repeated[16] = {};
    int32_t next = 0;
    char odd = 0;
    // The value starts at 5 and its indicator at 0, so the NULL checks pass only if the call wrote
    // both.
    int32_t nulled = 5;
    int16_t nulled_ind = 0;

    // The items and the check refer to the same locals: the call fills them through the items'
    // pointers, then check reads them through its captures. It must therefore run after the call.
    struct row {
        const char *signature;
        std::vector<sqlvar_struct> in;
        std::vector<sqlvar_struct> out;
        std::function<void()> check;
    };
    std::vector<row> rows = {
        {"function fp_add(integer, integer)", {var(CINTTYPE, 4, &a), var(CINTTYPE, 4, &b)},
         {var(CINTTYPE, 4, &sum)}, [&] { EXPECT_EQ(sum, 42); }},
        {"function fp_neg(smallint)", {var(CSHORTTYPE, 2, &small)}, {var(CSHORTTYPE, 2, &neg)},
         [&] { EXPECT_EQ(neg, -7); }},
        {"function fp_mul8(int8, int8)", {var(CINT8TYPE, 0, &big), var(CINT8TYPE, 0, &two)},
         {var(CINT8TYPE, 0, &product)}, [&] {
             // A double holds whole numbers exactly up to 2 to the power 53, so exact comparison
             // is right for 6000000000.
             double v = 0;
             vlm_int8todbl(&product, &v);
             EXPECT_EQ(v, 6000000000.0);
         }},
        {"function fp_half(float)", {var(CDOUBLETYPE, 8, &half_of)}, {var(CDOUBLETYPE, 8, &half)},
         [&] { EXPECT_EQ(half, 2.5); }},
        {"function fp_halfsf(smallfloat)", {var(CFLOATTYPE, 4, &halfsf_of)}, {var(CFLOATTYPE, 4, &halfsf)},
         [&] { EXPECT_EQ(halfsf, 1.5f); }},
        {"function fp_round2(decimal)", {var(CDECIMALTYPE, 0x1005, &pi)}, {var(CDECIMALTYPE, 0, &rounded)},
         [&] { EXPECT_EQ(dec_text(&rounded), "3.14"); }},
        {"function fp_cents(decimal)", {var(CDECIMALTYPE, 0x1002, &price)}, {var(CMONEYTYPE, 0, &cents)},
         [&] { EXPECT_EQ(dec_text(&cents).substr(0, 5), "123.0"); }},
        {"function fp_upper(varchar)", {var(CSTRINGTYPE, 4, lower)}, {var(CSTRINGTYPE, sizeof upper, upper)},
         [&] { EXPECT_STREQ(upper, "ABC"); }},
        {"function fp_initial(char)", {var(CSTRINGTYPE, 4, word)}, {var(CSTRINGTYPE, sizeof initial, initial)},
         [&] { EXPECT_STREQ(initial, "x"); }},
        {"function fp_repeat(lvarchar, integer)", {var(CSTRINGTYPE, 3, piece), var(CINTTYPE, 4, &three)},
         {var(CSTRINGTYPE, sizeof repeated, repeated)}, [&] { EXPECT_STREQ(repeated, "ababab"); }},
        {"function fp_nextday(date)", {var(CDATETYPE, 4, &day)}, {var(CDATETYPE, 4, &next)},
         [&] { EXPECT_EQ(next, day + 1); }},
        {"function fp_isodd(integer)", {var(CINTTYPE, 4, &three)}, {var(CBOOLEANTYPE, 1, &odd)},
         [&] { EXPECT_EQ(odd, 1); }},
        {"function fp_nullif0(integer)", {var(CINTTYPE, 4, &zero)}, {var(CINTTYPE, 4, &nulled, &nulled_ind)},
         [&] {
             EXPECT_EQ(nulled_ind, -1);
             EXPECT_EQ(risnull(CINTTYPE, &nulled), 1);
         }},
    };
    for (row &r : rows) {
        const int32_t h = handle_of(r.signature);
        // Not fatal, so one failing routine is reported by its signature and the remaining rows
        // still run.
        EXPECT_EQ(call(h, r.in, r.out), 0) << r.signature << ": " << sqlcode();
        r.check();
    }

    // Opaque bytes into a var-binary item the runtime allocates.
    std::vector<sqlvar_struct> in{var(CSTRINGTYPE, 3, hi)};
    std::vector<sqlvar_struct> out{var(CVARBINARYTYPE, 0, nullptr)};
    ASSERT_EQ(call(handle_of("function fp_bytes(varchar)"), in, out), 0) << sqlcode();
    ASSERT_NE(out[0].sqldata, nullptr);
    const auto *vl = reinterpret_cast<const vlm_Varlena *>(out[0].sqldata);
    // The input item's length of 3 counts the terminator, but the routine returns the two text
    // bytes alone. The string below is therefore built with an explicit length.
    ASSERT_EQ(vl->vl_len, 2);
    EXPECT_EQ(std::string(vl->vl_dat, 2), "hi");
    // The inner buffer goes first, because its pointer is stored in the record that the next line
    // frees.
    crtv_free(vl->vl_dat);
    crtv_free(out[0].sqldata);
}

TEST_F(FastPathE2e, DescriptionAndIteration)
{
    tq_fparam fp{};
    int32_t h = -1;
    ASSERT_EQ(_sqgetroutine("function fp_add(integer,integer)", &fp, &h, nullptr), 0) << sqlcode();
    EXPECT_EQ(fp.magic, TQ_FPARAM_MAGIC);
    ASSERT_EQ(fp.nargs, 2);
    ASSERT_EQ(fp.nrets, 1);
    EXPECT_EQ(fp.argType[0].tyid.tid, vlm_sql::SQLINT);
    EXPECT_EQ(fp.argType[1].tyid.tid, vlm_sql::SQLINT);
    EXPECT_EQ(fp.retType[0].tyid.tid, vlm_sql::SQLINT);
    // The lookup allocated these four arrays and the caller owns them.
    crtv_free(fp.argType);
    crtv_free(fp.argNull);
    crtv_free(fp.retType);
    crtv_free(fp.retNull);
    // The same routine looked up again has the same handle on this connection.
    EXPECT_EQ(handle_of("FUNCTION fp_add(INTEGER,INTEGER)"), h);

    // The iterating routine gives back the state it was called with, advanced, until it
    // reaches its argument.
    const int32_t step = handle_of("function fp_step(integer)");
    int32_t limit = 3;
    int32_t got = -1;
    tq_fparam state{};
    state.request = 6;
    std::vector<int32_t> seen;
    // The zeroed state begins at 0. Three calls with limit 3 return 0, 1 and 2, and the third sets
    // isDone while funcState stands at 3. The bound of 10 turns a routine that does not finish
    // into a failed comparison instead of an endless loop.
    for (int i = 0; i < 10 && state.isDone == 0; ++i) {
        std::vector<sqlvar_struct> in{var(CINTTYPE, 4, &limit)};
        std::vector<sqlvar_struct> out{var(CINTTYPE, 4, &got)};
        ASSERT_EQ(call(step, in, out, &state), 0) << sqlcode();
        seen.push_back(got);
        EXPECT_EQ(state.request, 6);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(reinterpret_cast<intptr_t>(state.funcState), 3);
}

TEST_F(FastPathE2e, ServerErrors)
{
    // -5 is no value the lookup would plausibly give, so finding it afterwards shows that nothing
    // was stored.
    int32_t h = -5;
    tq_fparam fp{};
    EXPECT_EQ(_sqgetroutine("function nosuch(integer)", &fp, &h, nullptr), -674);
    EXPECT_EQ(h, -5);
    EXPECT_EQ(fp.magic, 0u);
    // A handle the connection was never given, and a wrong argument count.
    int32_t x = 1, y = 0;
    std::vector<sqlvar_struct> in{var(CINTTYPE, 4, &x)};
    std::vector<sqlvar_struct> out{var(CINTTYPE, 4, &y)};
    EXPECT_EQ(call(424242, in, out), -674);
    // fp_add takes two arguments and in holds one; the handle itself is valid, hence a different
    // error from the call above.
    EXPECT_EQ(call(handle_of("function fp_add(integer,integer)"), in, out), -282);
    // More results than output items: -254, and the connection stays in step.
    std::vector<sqlvar_struct> none;
    EXPECT_EQ(call(handle_of("function fp_neg(smallint)"), in, none), -254);
    // Both items read the same x, so the sum is 1 + 1 = 2. A correct result here also shows that
    // the errors before it left no unread reply behind.
    std::vector<sqlvar_struct> two{var(CINTTYPE, 4, &x), var(CINTTYPE, 4, &x)};
    EXPECT_EQ(call(handle_of("function fp_add(integer,integer)"), two, out), 0) << sqlcode();
    EXPECT_EQ(y, 2);
}

} // namespace
