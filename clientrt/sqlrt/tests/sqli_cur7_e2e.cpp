// The older-record services against the stand-in server, the way the compatibility library
// drives them: a cursor of the statement table reached through its older record, opened and
// fetched into a descriptor converted from the older form, the results copied back into the
// older records; and the FREE of the cursor, which takes its older record out of the
// registry so that nothing is copied into it afterwards.
#include "standin_fixture.h"

#include "sqlcursor.h"
#include "sqlrec7.h"
#include "sqlrt/sqli_cur7.h"

namespace {

using namespace standin_test;

_FetchSpec next_row{0, 1, 0};

class Cur7E2e : public table_fixture {
protected:
    void SetUp() override { start_with_table({10, 20}); }
};

TEST_F(Cur7E2e, ConvertedCursorOpensFetchesAndCopiesBack)
{
    alltcb *t = rt_check_alltcb();
    vlm_cursor_t *declared = declare("old7", "select a from t order by a");
    ASSERT_NE(declared, nullptr) << sqlcode();
    vlm_cursor7_t *older = service18(declared);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(sqli_cur7_count(), 1);

    int32_t made = 0;
    vlm_cursor_t *c = service23(older, &made, t);
    ASSERT_EQ(c, declared) << "the registered cursor";
    EXPECT_EQ(made, 0);
    ASSERT_EQ(sqli_curs_open_tcb(1, c, nullptr, nullptr, nullptr, 0, 0, t), 0) << sqlcode();
    service20(older, c, made, t);
    EXPECT_NE(older->_SQCflags & VLM_SQC_OPEN, 0u) << "the open state reaches the older record";
    EXPECT_EQ(older->_SQCsqlid, c->_SQCsqlid);

    int32_t got[2] = {};
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE("row " + std::to_string(row + 1));
        int32_t host = 0;
        int16_t ind = 5;
        sqlvar7_struct item7{};
        item7.sqltype = CINTTYPE;
        item7.sqllen = sizeof host;
        item7.sqldata = reinterpret_cast<char *>(&host);
        item7.sqlind = &ind;
        sqlda7 out7{};
        out7.sqld = 1;
        out7.sqlvar = &item7;
        c = service23(older, &made, t);
        ASSERT_EQ(c, declared);
        sqlda *out = service22(&out7, 0, t);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(sqli_curs_fetch_tcb(1, c, nullptr, out, nullptr, &next_row, t), 0) << sqlcode();
        service19(out, &out7, 0, 1, t);
        service20(older, c, made, t);
        got[row] = host;
        EXPECT_EQ(ind, 0);
        EXPECT_EQ(older->_SQCtuple, c->_SQCtuple);
        EXPECT_EQ(rt_check_sqli()->conv_obind, nullptr) << "the converted items went with their use";
    }
    EXPECT_EQ(got[0], 10);
    EXPECT_EQ(got[1], 20);

    // FREE takes the older record away: the end of use writes nothing into it.
    c = service23(older, &made, t);
    ASSERT_EQ(sqli_curs_free_tcb(1, c, t), 0) << sqlcode();
    EXPECT_EQ(sqli_cur7_count(), 0) << "a freed cursor leaves the registry empty";
    EXPECT_EQ(service29(older), nullptr);
    service20(older, c, made, t);   // older and c are gone; neither is touched
    EXPECT_EQ(rt_check_sqli()->flags & SQLI_FLAG_NOCOPYBACK, 0);
}

} // namespace
