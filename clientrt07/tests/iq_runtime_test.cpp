// The older statement functions over the runtime's own conversion services, with only the
// runtime's statement functions replaced by doubles: the lengths a FETCH and a DESCRIBE give
// back into the older items, DESCRIBE's one block, and the allocation sweep over every
// converting function (-1 with -406, nothing left allocated, the older records untouched).
#include "iq_support.h"

#include "include/clientrt07.h"
#include "platform/module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Its names are its own, apart from the other files' of a unity batch.
namespace c07_over_runtime {
namespace {

using vlm_sql::SQLINT;

// --- The C-runtime routines both tables allocate with while a test runs: every block they
// hand out is known until it is freed, and from the nth request on they answer null. ---
int fail_from = -1;
int requests = 0;
std::set<void *> live;

bool refuse()
{
    const bool no = fail_from >= 0 && requests >= fail_from;
    ++requests;
    return no;
}
void *held(void *p)
{
    if (p != nullptr)
        live.insert(p);
    return p;
}
void *sweep_calloc(size_t n, size_t size) { return refuse() ? nullptr : held(std::calloc(n, size)); }
void *sweep_malloc(size_t n) { return refuse() ? nullptr : held(std::malloc(n)); }
void *sweep_realloc(void *p, size_t n)
{
    if (refuse())
        return nullptr;
    void *q = std::realloc(p, n);
    if (q != nullptr) {
        live.erase(p);
        live.insert(q);
    }
    return q;
}
void sweep_free(void *p)
{
    live.erase(p);
    std::free(p);
}

// --- The runtime's statement functions as doubles: each answers 0 and counts its call. ---
int statement_calls = 0;
template <typename F> struct answers_zero;
template <typename R, typename... A> struct answers_zero<R (*)(A...)> {
    static R run(A...)
    {
        ++statement_calls;
        return R();
    }
};
template <typename F> void answer_zero(F &slot) { slot = &answers_zero<F>::run; }

// The lengths the double FETCH and DESCRIBE put into the current items, item by item.
std::vector<int32_t> lengths_given;
constexpr int32_t fetched_rows = 7;

int32_t fetch_giving_lengths(int32_t, vlm_cursor_t *c, sqlda *, sqlda *out, const char *,
                             _FetchSpec *, alltcb *)
{
    ++statement_calls;
    for (int32_t i = 0; out != nullptr && i < out->sqld; ++i) {
        out->sqlvar[i].sqllen = lengths_given[static_cast<size_t>(i)];
        std::memcpy(out->sqlvar[i].sqldata, &i, sizeof i);
    }
    c->_SQCtcount = fetched_rows;
    return 0;
}

// A DESCRIBE that makes a new descriptor as the runtime does: one block, the items behind
// the header, the names pointing into the statement's own table.
const char *const column_names[] = {"id", "qty", "name"};
int32_t describe_making(int32_t, vlm_cursor_t *c, sqlda **out, const char *, alltcb *t)
{
    ++statement_calls;
    if (out == nullptr)
        return 0;
    const auto n = static_cast<int16_t>(lengths_given.size());
    constexpr size_t head = (sizeof(sqlda) + alignof(sqlvar_struct) - 1) / alignof(sqlvar_struct) *
                            alignof(sqlvar_struct);
    auto *block = static_cast<char *>(crtv_calloc(1, head + sizeof(sqlvar_struct) * static_cast<size_t>(n)));
    if (block == nullptr) {
        c07_rt._iqseterr_tcb(C07_E_NOMEM, t);
        return -1;
    }
    auto *d = reinterpret_cast<sqlda *>(block);
    d->sqld = n;
    d->sqlvar = reinterpret_cast<sqlvar_struct *>(block + head);
    std::strcpy(d->desc_name, "described");
    for (int16_t i = 0; i < n; ++i) {
        d->sqlvar[i].sqltype = SQLINT;
        d->sqlvar[i].sqllen = lengths_given[static_cast<size_t>(i)];
        d->sqlvar[i].sqlname = const_cast<char *>(column_names[i % 3]);
    }
    c->_SQCnfields = n;
    *out = d;
    return 0;
}

int32_t *(*runtime_sqlcode)() = nullptr;

class C07OverRuntime : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        clientrt07_dllmain(nullptr, C07_PROCESS_ATTACH, nullptr);
        runtime = plat_load_library("clientrt.dll");
    }
    static void TearDownTestSuite()
    {
        c07_unbind_runtime();
        plat_free_library(runtime);
        runtime = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(runtime, nullptr);
        ASSERT_EQ(c07_bind_runtime(runtime), nullptr) << c07_missing_import();
        runtime_sqlcode = reinterpret_cast<int32_t *(*)()>(plat_get_proc_address(runtime, "fnsqlcode"));
        ASSERT_NE(runtime_sqlcode, nullptr);
        ASSERT_NE(c07_thread(), nullptr) << "the runtime makes this thread's blocks";
        answer_zero(c07_rt.sqli_exec_tcb);
        answer_zero(c07_rt.sqli_stmt_tcb);
        answer_zero(c07_rt.sqli_slct_tcb);
        answer_zero(c07_rt.sqli_proc_exec_2_tcb);
        answer_zero(c07_rt.sqli_curs_decl_stat_tcb);
        answer_zero(c07_rt.sqli_curs_decl_dynm_tcb);
        answer_zero(c07_rt.sqli_curs_open_tcb);
        answer_zero(c07_rt.sqli_curs_close_tcb);
        answer_zero(c07_rt.sqli_curs_put);
        answer_zero(c07_rt.sqli_desc_get_tcb);
        answer_zero(c07_rt.sqli_desc_set_tcb);
        answer_zero(c07_rt.sqli_diag_get_tcb);
        c07_rt.sqli_curs_fetch_tcb = &fetch_giving_lengths;
        c07_rt.sqli_describe_stmt_tcb = &describe_making;
        live.clear();
        fail_from = -1;
        // Both tables, the library's and the runtime's, allocate through the routines above.
        ASSERT_EQ(_velmcexp(CRTV_CALLOC, reinterpret_cast<void *>(&sweep_calloc), 0), 0);
        ASSERT_EQ(_velmcexp(CRTV_MALLOC, reinterpret_cast<void *>(&sweep_malloc), 0), 0);
        ASSERT_EQ(_velmcexp(CRTV_REALLOC, reinterpret_cast<void *>(&sweep_realloc), 0), 0);
        ASSERT_EQ(_velmcexp(CRTV_FREE, reinterpret_cast<void *>(&sweep_free), 0), 0);
    }
    void TearDown() override
    {
        fail_from = -1;
        _velmcexp(CRTV_CALLOC, reinterpret_cast<void *>(&std::calloc), 0);
        _velmcexp(CRTV_MALLOC, reinterpret_cast<void *>(&std::malloc), 0);
        _velmcexp(CRTV_REALLOC, reinterpret_cast<void *>(&std::realloc), 0);
        _velmcexp(CRTV_FREE, reinterpret_cast<void *>(&std::free), 0);
        c07_unbind_runtime();
    }
    static plat_module *runtime;
};
plat_module *C07OverRuntime::runtime = nullptr;

void item(sqlvar7_struct &v, int16_t type, void *data, int16_t len)
{
    std::memset(&v, 0, sizeof v);
    v.sqltype = type;
    v.sqldata = static_cast<char *>(data);
    v.sqllen = len;
}

TEST_F(C07OverRuntime, AFetchCutsTheLengthsItGivesBackTo16Bits)
{
    const struct {
        int32_t current;
        int16_t older;
    } cases[] = {{4, 4}, {0x10005, 5}, {0x18000, -32768}, {0x7FFF, 32767}, {0x2FFFF, -1}};
    const size_t n = sizeof cases / sizeof cases[0];
    lengths_given.clear();
    for (const auto &c : cases)
        lengths_given.push_back(c.current);
    std::vector<int32_t> data(n, -1);
    std::vector<sqlvar7_struct> out(n);
    for (size_t i = 0; i < n; ++i)
        item(out[i], CINTTYPE, &data[i], sizeof(int32_t));
    sqlda7 d{};
    d.sqld = static_cast<int16_t>(n);
    d.sqlvar = out.data();
    vlm_cursor7_t c7{};
    _FetchSpec next{0, 1, 0};
    EXPECT_EQ(_iqcftch(&c7, nullptr, &d, nullptr, &next), 0);
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].current);
        EXPECT_EQ(out[i].sqllen, cases[i].older);
        EXPECT_EQ(data[i], static_cast<int32_t>(i)) << "the row reaches the older item's data";
        EXPECT_EQ(out[i].sqldata, reinterpret_cast<char *>(&data[i]));
    }
    EXPECT_EQ(c7._SQCtcount, fetched_rows) << "the cursor is given back into the older record";
    EXPECT_EQ(d.sqlvar, out.data()) << "the older descriptor keeps its own items";
}

TEST_F(C07OverRuntime, DescribeGivesOneBlockWithTheItemsBehindTheDescriptor)
{
    lengths_given = {4, 0x10000 + 10, 0x7FFF};
    vlm_cursor7_t c7{};
    const size_t before = live.size();
    sqlda7 *block = nullptr;
    ASSERT_EQ(_iqdescribe(&c7, &block, nullptr), 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(live.size(), before + 1) << "only the block is left: the runtime's descriptor is freed";
    const size_t align = alignof(sqlvar7_struct);
    const size_t head = (sizeof(sqlda7) + align - 1) / align * align;
    EXPECT_EQ(reinterpret_cast<char *>(block->sqlvar), reinterpret_cast<char *>(block) + head);
    ASSERT_EQ(block->sqld, 3);
    EXPECT_STREQ(block->desc_name, "described");
    const int16_t cut[] = {4, 10, 0x7FFF};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(block->sqlvar[i].sqltype, SQLINT);
        EXPECT_EQ(block->sqlvar[i].sqllen, cut[i]);
        EXPECT_STREQ(block->sqlvar[i].sqlname, column_names[i]);
    }
    EXPECT_EQ(c7._SQCnfields, 3);
    std::free(block);   // one free for the descriptor and its items
    live.erase(block);
    EXPECT_EQ(live.size(), before);

    // Without an address for a new descriptor nothing is made.
    EXPECT_EQ(_iqdescribe(&c7, nullptr, nullptr), 0);
    EXPECT_EQ(live.size(), before);
}

// Bytes an older record holds before a call, to be compared after it.
struct region {
    const void *at;
    size_t size;
    std::vector<unsigned char> before;
};

TEST_F(C07OverRuntime, EveryConvertingFunctionReleasesAllAndLeavesTheOlderRecordsWhenMemoryRunsOut)
{
    lengths_given = {4, 4};
    int32_t a = 1, b = 2, c = 3;
    sqlvar7_struct in_items[2], out_items[2];
    item(in_items[0], CINTTYPE, &a, sizeof a);
    item(in_items[1], CINTTYPE, &b, sizeof b);
    item(out_items[0], CINTTYPE, &c, sizeof c);
    item(out_items[1], CINTTYPE, &a, sizeof a);
    sqlda7 in7, out7;
    std::memset(&in7, 0, sizeof in7);
    std::memset(&out7, 0, sizeof out7);
    in7.sqld = 2;
    in7.sqlvar = in_items;
    out7.sqld = 2;
    out7.sqlvar = out_items;
    value7 values[2];
    std::memset(values, 0, sizeof values);
    values[0].v_type = SQLINT;
    values[0].v_val.vint = 10;
    values[1].v_type = SQLINT;
    values[1].v_val.vint = 20;
    vlm_hostvar7_t requests7[3];
    std::memset(requests7, 0, sizeof requests7);
    requests7[0] = {reinterpret_cast<char *>(&a), 1, CINTTYPE, sizeof a, 0};
    requests7[1] = {reinterpret_cast<char *>(&b), 2, CINTTYPE, sizeof b, 0};
    vlm_cursor7_t c7, s7;
    const char *const text[] = {"select id, qty from t7 where id = ?", nullptr};
    _vlm_statement id{-1, -1};
    _FetchSpec next{0, 1, 0};
    sqlda7 *described = nullptr;

    const struct {
        const char *what;
        std::function<int32_t()> run;
        int16_t cursor_inputs;   // the cursor's count of value records
    } cases[] = {
        {"FETCH with both descriptors", [&] { return _iqcftch(&c7, &in7, &out7, nullptr, &next); }, 0},
        {"EXECUTE with both descriptors",
         [&] { return _iqexecute(&c7, &in7, nullptr, nullptr, &out7, nullptr, nullptr, 0); }, 0},
        {"EXECUTE with value records",
         [&] { return _iqexecute(&c7, nullptr, nullptr, values, &out7, nullptr, nullptr, 0); }, 2},
        {"OPEN with a descriptor", [&] { return _iqdcopen(&c7, &in7, nullptr, nullptr, 0, 0); }, 0},
        {"OPEN with value records", [&] { return _iqdcopen(&c7, nullptr, nullptr, values, 0, 0); }, 2},
        {"DECLARE over a text", [&] { return _iqcdcl(&c7, "c", text, &in7, &out7, 0); }, 0},
        {"DECLARE over a prepared statement", [&] { return _iqcddcl(&c7, "c", &s7, 0); }, 0},
        {"PUT", [&] { return _iqcput(&c7, &in7, nullptr); }, 0},
        {"CLOSE", [&] { return _iqclose(&c7); }, 0},
        {"a statement with items", [&] { return _iqstmnt(&id, text, 2, in_items, nullptr); }, 0},
        {"a statement with value records", [&] { return _iqstmnt(&id, text, 2, nullptr, values); }, 0},
        {"SELECT INTO", [&] { return _iqslct(&c7, text, 2, in_items, 2, out_items, 0); }, 0},
        {"EXECUTE PROCEDURE", [&] { return _iqexproc(&c7, text, 2, in_items, 2, out_items, 0, 1); }, 0},
        {"DESCRIBE",
         [&] {
             const int32_t rc = _iqdescribe(&c7, &described, nullptr);
             if (described != nullptr) {
                 sweep_free(described);
                 described = nullptr;
             }
             return rc;
         },
         0},
        {"GET DESCRIPTOR", [&] { return _iqgetdesc("d", 1, requests7, 0); }, 0},
        {"SET DESCRIPTOR", [&] { return _iqsetdesc("d", 1, requests7, 0); }, 0},
        {"GET DIAGNOSTICS", [&] { return _iqgetdiag(requests7, 0); }, 0},
    };
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.what);
        bool ended = false;
        int failed_runs = 0;
        for (int n = 0; n < 64 && !ended; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
            const std::set<void *> before = live;
            bool have_thread = false, untouched = true;
            int32_t rc = 0, sqlcode = 0;
            int asked = 0, calls = 0;
            // Each run on a thread of its own: no spare descriptor of an earlier run hides an
            // allocation, and what the runtime keeps for a thread is freed when it ends.
            std::thread([&] {
                have_thread = c07_thread() != nullptr;
                if (!have_thread)
                    return;
                std::memset(&c7, 0, sizeof c7);
                std::memset(&s7, 0, sizeof s7);
                c7._SQCnibind = cs.cursor_inputs;
                id = _vlm_statement{-1, -1};
                const region older[] = {{&c7, sizeof c7, {}},           {&s7, sizeof s7, {}},
                                        {&in7, sizeof in7, {}},         {&out7, sizeof out7, {}},
                                        {in_items, sizeof in_items, {}}, {out_items, sizeof out_items, {}},
                                        {values, sizeof values, {}},    {requests7, sizeof requests7, {}},
                                        {&id, sizeof id, {}}};
                std::vector<region> snap(std::begin(older), std::end(older));
                for (region &r : snap) {
                    const auto *p = static_cast<const unsigned char *>(r.at);
                    r.before.assign(p, p + r.size);
                }
                *runtime_sqlcode() = 0;
                statement_calls = 0;
                requests = 0;
                fail_from = n;
                rc = cs.run();
                fail_from = -1;
                asked = requests;
                calls = statement_calls;
                sqlcode = *runtime_sqlcode();
                for (const region &r : snap)
                    untouched = untouched && std::memcmp(r.at, r.before.data(), r.size) == 0;
            }).join();
            ASSERT_TRUE(have_thread);
            EXPECT_EQ(live, before) << "nothing the call allocated outlives its thread";
            if (asked <= n) {
                EXPECT_EQ(rc, 0) << "no allocation failed";
                ended = true;
                continue;
            }
            ++failed_runs;
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(sqlcode, C07_E_NOMEM);
            if (calls == 0) {
                EXPECT_TRUE(untouched) << "an older record changed by a call that did not run";
            }
        }
        EXPECT_TRUE(ended) << "the sweep found no end";
        EXPECT_GT(failed_runs, 0) << "the call converts something";
    }
}

} // namespace
} // namespace c07_over_runtime
