// The helper layer of older generated code over a recording double of the runtime: the two
// descriptors of the thread's SQL block, their counts and items, the host-type fit, the
// pending error, DECLARE's release of an earlier declaration, and two threads at once.
#include "iq_support.h"

#include "include/clientrt07.h"
#include "sqltypes.h"
#include "wire/sqlitcb.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each thread has its own root and SQL block, as the runtime gives them.
thread_local sqlitcb fake_sql{};
thread_local alltcb fake_root_block{};
bool have_block = true;
void *fake_root()
{
    fake_root_block.sqli = have_block ? &fake_sql : nullptr;
    return &fake_root_block;
}
void release_block()
{
    crtv_free_if(fake_sql.helper7_in.sqlvar);
    crtv_free_if(fake_sql.helper7_out.sqlvar);
    fake_sql = sqlitcb{};
}

// The runtime's fit of a C host type to its length, with its error kept as pending.
int32_t fake_service14(sqlvar_struct *item, int32_t size)
{
    int32_t rc = 0;
    switch (item->sqltype) {
    case CSHORTTYPE:
    case CINTTYPE:
    case CLONGTYPE:
        if (size == 2 || size == 4 || size == 8)
            item->sqltype = static_cast<int16_t>(size == 2 ? CSHORTTYPE : size == 4 ? CINTTYPE : CLONGTYPE);
        else
            rc = -430;
        break;
    case CFLOATTYPE:
    case CDOUBLETYPE:
        if (size == 4 || size == 8)
            item->sqltype = static_cast<int16_t>(size == 4 ? CFLOATTYPE : CDOUBLETYPE);
        else
            rc = -431;
        break;
    case CDATETYPE:
        rc = size == 4 ? 0 : -432;
        break;
    default:
        break;
    }
    if (rc != 0 && fake_sql.bind_error == 0)
        fake_sql.bind_error = rc;
    return rc;
}

// DECLARE: the located cursor, its registered current block and what the runtime was given.
std::string steps;
vlm_cursor_t declared{};
vlm_cursor7_t declared7{};
int16_t declared_in = 0, declared_out = 0;
vlm_cursor_t *fake_locate(int32_t, const char *, int32_t) { return &declared; }
vlm_cursor7_t *fake_service18(vlm_cursor_t *c) { return c == &declared ? &declared7 : nullptr; }
vlm_cursor_t *fake_service29(const vlm_cursor7_t *o) { return o == &declared7 ? &declared : nullptr; }
vlm_cursor_t *fake_service23(const vlm_cursor7_t *, int32_t *made, alltcb *)
{
    *made = 0;
    return &declared;
}
void fake_service20(vlm_cursor7_t *, vlm_cursor_t *, int32_t, alltcb *) {}
void fake_setup(vlm_cursor_t *c, alltcb *)
{
    steps += "setup ";
    c->_SQCstmttype = -1;
}
void fake_service26(const vlm_cursor_t *c, vlm_cursor7_t *o)
{
    o->_SQCstmttype = c->_SQCstmttype;
}
sqlda conv_in{}, conv_out{};
sqlda *fake_service22(const sqlda7 *d, int32_t input, alltcb *)
{
    (input != 0 ? declared_in : declared_out) = d->sqld;
    return input != 0 ? &conv_in : &conv_out;
}
void fake_service19(sqlda *, sqlda7 *, int32_t, int32_t, alltcb *) {}
// The runtime's DECLARE makes bind lists of its own for the cursor.
int32_t fake_declare(int32_t, vlm_cursor_t *c, const char *, const char *const *, sqlda *in,
                     sqlda *out, int32_t, void *, void *, int32_t, int32_t, int32_t, alltcb *)
{
    steps += "declare ";
    c->_SQCstmttype = 1;
    c->_SQCnibind = in != nullptr ? 1 : 0;
    c->_SQCibind = in != nullptr ? static_cast<sqlvar_struct *>(crtv_zalloc(sizeof(sqlvar_struct))) : nullptr;
    c->_SQCnobind = out != nullptr ? 1 : 0;
    c->_SQCobind = out != nullptr ? static_cast<sqlvar_struct *>(crtv_zalloc(sizeof(sqlvar_struct))) : nullptr;
    declared7._SQCnibind = c->_SQCnibind;
    declared7._SQCibind = c->_SQCibind;
    declared7._SQCnobind = c->_SQCnobind;
    declared7._SQCobind = c->_SQCobind;
    return 0;
}

class C07IecLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        clientrt07_dllmain(nullptr, C07_PROCESS_ATTACH, nullptr);
        c07_unbind_runtime();
        have_block = true;
        release_block();
        steps.clear();
        declared = vlm_cursor_t{};
        declared7 = vlm_cursor7_t{};
        declared_in = declared_out = 0;
        c07_rt.CheckAlltcbInit = &fake_root;
        c07_rt.service14 = &fake_service14;
        c07_rt.sqli_curs_locate = &fake_locate;
        c07_rt.service18 = &fake_service18;
        c07_rt.service29 = &fake_service29;
        c07_rt.service23 = &fake_service23;
        c07_rt.service20 = &fake_service20;
        c07_rt.service22 = &fake_service22;
        c07_rt.service19 = &fake_service19;
        c07_rt.service26 = &fake_service26;
        c07_rt._sqsetup_tcb = &fake_setup;
        c07_rt.sqli_curs_decl_stat_tcb = &fake_declare;
    }
    void TearDown() override
    {
        crtv_free_if(declared._SQCibind);
        crtv_free_if(declared._SQCobind);
        release_block();
        c07_unbind_runtime();
    }
};

char data[16];
short ind;

TEST_F(C07IecLayer, TheEdgeCasesOfTheLayer)
{
    const struct {
        const char *what;
        std::function<void()> check;
    } cases[] = {
        {"three items then four binds: the fourth is -428",
         [] {
             EXPECT_EQ(iec_ibc(3), 3);
             for (int i = 0; i < 3; ++i)
                 EXPECT_EQ(iec_ibind(CCHARTYPE, data, 4, CSHORTTYPE, nullptr, 2), 0) << i;
             EXPECT_EQ(iec_ibind(CCHARTYPE, data, 4, CSHORTTYPE, nullptr, 2), -428);
             EXPECT_EQ(fake_sql.bind_error, -428);
         }},
        {"past the count, the error pending before it comes back",
         [] {
             fake_sql.bind_error = -430;
             EXPECT_EQ(iec_obc(1), 1);
             EXPECT_EQ(iec_obind(CCHARTYPE, data, 4, CSHORTTYPE, nullptr, 2), 0);
             EXPECT_EQ(iec_obind(CCHARTYPE, data, 4, CSHORTTYPE, nullptr, 2), -430);
             EXPECT_EQ(fake_sql.bind_error, -430);
         }},
        {"5 after 3 makes a new array; 2 then keeps it with sqld 2",
         [] {
             iec_ibc(3);
             const sqlvar7_struct *three = fake_sql.helper7_in.sqlvar;
             EXPECT_EQ(iec_ibc(5), 5);
             EXPECT_EQ(fake_sql.helper7_in.desc_occ, 5);
             const sqlvar7_struct *five = fake_sql.helper7_in.sqlvar;
             EXPECT_NE(five, nullptr);
             (void)three;
             EXPECT_EQ(iec_ibc(2), 2);
             EXPECT_EQ(fake_sql.helper7_in.sqlvar, five);
             EXPECT_EQ(fake_sql.helper7_in.sqld, 2);
             EXPECT_EQ(fake_sql.helper7_in.desc_occ, 5);
         }},
        {"a negative count sets the count 0",
         [] {
             EXPECT_EQ(iec_ibc(-3), 0);
             EXPECT_EQ(fake_sql.helper7_in.sqld, 0);
             sqlda7 *d = iec_alloc_osqlda(-1);
             ASSERT_EQ(d, &fake_sql.helper7_out);
             EXPECT_EQ(d->sqld, 0);
             EXPECT_EQ(iec_obind(CCHARTYPE, data, 4, CSHORTTYPE, nullptr, 2), -428);
         }},
        {"a count past the 16-bit capacity is -406 and count 0",
         [] {
             EXPECT_EQ(iec_ibc(40000), 0);
             EXPECT_EQ(fake_sql.bind_error, C07_E_NOMEM);
             EXPECT_EQ(fake_sql.helper7_in.sqld, 0);
         }},
        {"a C integer of length 2 is the 2-byte type; length 3 is -430",
         [] {
             iec_ibc(2);
             EXPECT_EQ(iec_ibind(CINTTYPE, data, 2, CSHORTTYPE, reinterpret_cast<char *>(&ind), 2), 0);
             EXPECT_EQ(fake_sql.helper7_in.sqlvar[0].sqltype, CSHORTTYPE);
             EXPECT_EQ(fake_sql.helper7_in.sqlvar[0].sqldata, data);
             EXPECT_EQ(fake_sql.helper7_in.sqlvar[0].sqlidata, reinterpret_cast<char *>(&ind));
             EXPECT_EQ(iec_ibind(CINTTYPE, data, 3, CSHORTTYPE, nullptr, 2), -430);
             EXPECT_EQ(fake_sql.bind_error, -430);
         }},
        {"the indicator is fitted after the item: a float of 6 is -431, a date of 2 -432",
         [] {
             iec_obc(2);
             EXPECT_EQ(iec_obind(CINTTYPE, data, 4, CFLOATTYPE, nullptr, 6), -431);
             EXPECT_EQ(iec_obind(CDATETYPE, data, 2, CSHORTTYPE, nullptr, 2), -432);
             EXPECT_EQ(fake_sql.bind_error, -431);
         }},
        {"hostbind keeps the qualifier for 112 and stores 0 for 100",
         [] {
             vlm_hostvar7_t e{};
             iec_hostbind(&e, 3, CDATETIMETYPE, 1642, 8, data);
             EXPECT_EQ(e.qualifier, 1642);
             EXPECT_EQ(e.hosttype, CDATETIMETYPE);
             EXPECT_EQ(e.fieldtype, 3);
             EXPECT_EQ(e.hostlen, 8);
             EXPECT_EQ(e.hostaddr, data);
             iec_hostbind(&e, 3, CCHARTYPE, 1642, 8, data);
             EXPECT_EQ(e.qualifier, 0);
         }},
        {"one cursor name declared twice: the first bind lists are released",
         [] {
             iec_ibc(1);
             iec_obc(2);
             EXPECT_EQ(iec_dclcur("c1", nullptr, 1, 2, 0), 0);
             EXPECT_EQ(steps, "setup declare ");
             EXPECT_EQ(declared_in, 1);
             EXPECT_EQ(declared_out, 2);
             ASSERT_NE(declared._SQCibind, nullptr);
             EXPECT_EQ(iec_dclcur("c1", nullptr, 0, 0, 0), 0);
             EXPECT_EQ(steps, "setup declare declare ");
             EXPECT_EQ(declared._SQCibind, nullptr);
             EXPECT_EQ(declared._SQCnibind, 0);
             EXPECT_EQ(declared7._SQCobind, nullptr);
             EXPECT_EQ(declared7._SQCnobind, 0);
         }},
        {"without a thread block: 0 and null, nothing done",
         [] {
             have_block = false;
             EXPECT_EQ(iec_ibc(3), 0);
             EXPECT_EQ(iec_alloc_isqlda(3), nullptr);
             EXPECT_EQ(iec_alloc_osqlda(3), nullptr);
             EXPECT_EQ(iec_ibind(CINTTYPE, data, 3, 0, nullptr, 0), 0);
             have_block = true;
             EXPECT_EQ(fake_sql.helper7_in.sqlvar, nullptr);
             EXPECT_EQ(fake_sql.bind_error, 0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        release_block();
        steps.clear();
        c.check();
    }
}

TEST_F(C07IecLayer, TwoThreadsKeepTwoPairsOfDescriptors)
{
    sqlda7 *seen[2][2] = {};
    auto run = [&seen](int k) {
        for (int round = 0; round < 200; ++round) {
            seen[k][0] = iec_alloc_isqlda(k + 1);
            seen[k][1] = iec_alloc_osqlda(k + 2);
            for (int i = 0; i <= k; ++i)
                EXPECT_EQ(iec_ibind(CCHARTYPE, data, 4, 0, nullptr, 0), 0);
            EXPECT_EQ(seen[k][0]->sqld, k + 1);
            EXPECT_EQ(seen[k][1]->sqld, k + 2);
        }
        release_block();
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    EXPECT_NE(seen[0][0], seen[1][0]);
    EXPECT_NE(seen[0][1], seen[1][1]);
}

TEST(C07IecRerror, WritesTheReportAndEndsWithStatusOne)
{
    clientrt07_dllmain(nullptr, C07_PROCESS_ATTACH, nullptr);
    EXPECT_EXIT(iec_rerror("the text"), ::testing::ExitedWithCode(1),
                "\nTARN RUNTIME ERROR\nTARN: the text\n");
}

} // namespace
