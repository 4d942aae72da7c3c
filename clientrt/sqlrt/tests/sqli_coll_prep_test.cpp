// Prepared statements over collection host variables: PREPARE with a value table whose
// placeholders the USING values fill at each EXECUTE.  Nothing reaches the server.
#include "sqlrt/tests/sqli_wire.h"

#include "core/tests/rt_fixture.h"
#include "sqlcursor.h"
#include "sqldesc.h"
#include "sqlimt.h"
#include "sqltypes.h"
#include "vlmcoll.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace vlm_sql;

extern "C" {
int32_t sqli_cl_alloc(int32_t version, vlm_collection_t **var, vlm_typerow_struct *rows);
int32_t vlm_cl_dealloc(vlm_collection_t **var);
}

namespace {

using sqli_script::session;

class CollPrep : public rt_test::Runtime {};

// The second field tells the four entries apart. The type 6 tables put IS between their
// placeholders, the type 33 table puts FS there, and END closes every table.
const vlm_literal PH = {nullptr, -3, 0, 0, 0};
const vlm_literal IS = {nullptr, -5, -5, 0, 0};
const vlm_literal FS = {nullptr, -4, -4, 0, 0};
const vlm_literal END = {nullptr, 0, 0, 0, 0};

// The variable borrows data and ind without copying, so both must outlive its use. A later change
// to the caller's value or indicator therefore reaches the next execution without rebuilding it.
sqlvar_struct var(int16_t type, void *data, int32_t len, int16_t *ind = nullptr)
{
    sqlvar_struct v{};
    v.sqltype = type;
    v.sqllen = len;
    v.sqldata = static_cast<char *>(data);
    v.sqlind = ind;
    return v;
}

TEST_F(CollPrep, PlaceholdersTakeTheUsingValuesOfEachExecution)
{
    sqli_script::explicit_mode mode;
    session sess;
    // Row 0 is the list itself; row 1, one level down, is its element type, a 4-byte integer.
    vlm_typerow_struct rows[3] = {};
    rows[0].type = SQLLIST;
    rows[1].seqno = 1;
    rows[1].level_no = 1;
    rows[1].type = SQLINT;
    rows[1].length = 4;
    vlm_collection_t *list = nullptr;
    ASSERT_EQ(sqli_cl_alloc(1, &list, rows), 0);
    int32_t a = 5;
    int32_t b = 6;
    int16_t b_ind = -1;
    struct row {
        const char *what;
        int32_t type;
        std::vector<vlm_literal> table;
        int32_t values;   // USING values after the target
        int32_t code;
        int32_t card;     // elements after the execution
    };
    // The cases share one list and depend on their order: the two refused executions add nothing,
    // then each insert adds two elements, so the count runs 0, 0, 2, 4.
    const row cases[] = {
        {"insert: two placeholders, one value", 6, {PH, IS, PH, END}, 1, -236, 0},
        {"update: two placeholders, one value", 33, {PH, FS, PH, END}, 1, -505, 0},
        {"insert: the second value NULL", 6, {PH, IS, PH, END}, 2, 0, 2},
        {"insert: the same statement, the second value given", 6, {PH, IS, PH, END}, 2, 0, 4},
    };
    // The collection the statement works on comes first; the values for the placeholders follow it
    // in order.
    std::vector<sqlvar_struct> in = {var(static_cast<int16_t>(CCOLLECTIONTYPE | SQLCLIENTCOLLECTION), list, 4),
                                     var(CINTTYPE, &a, 4), var(CINTTYPE, &b, 4, &b_ind)};
    for (const row &r : cases) {
        // The text stays an insert even for type 33; what differs between the cases is the type
        // and the value table passed beside it.
        vlm_cursor_t *st = sqli_prep(1, "coll_p", "insert into table(?) values (?, ?)",
                                     const_cast<vlm_literal *>(r.table.data()), nullptr, r.type, 0, 1);
        ASSERT_NE(st, nullptr) << r.what << " " << *rt_check_sqli()->sqlcode;
        if (r.card == 4) {
            // Without USING values the statement has no target.
            EXPECT_EQ(sqli_exec(1, st, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -1817);
        }
        // The descriptor holds the address of b_ind, so this assignment decides whether the second
        // value goes in as NULL or as 6.
        b_ind = r.card == 4 ? 0 : -1;
        sqlda idesc{};
        // The target counts too. With values = 1, sqld is 2, and the third variable in the array
        // stays out of reach, leaving the second placeholder unfilled.
        idesc.sqld = static_cast<int16_t>(1 + r.values);
        idesc.sqlvar = in.data();
        EXPECT_EQ(sqli_exec(1, st, &idesc, nullptr, nullptr, nullptr, nullptr, nullptr, 0), r.code) << r.what;
        int32_t isnull = 0;
        EXPECT_EQ(vlm_cl_card(list, &isnull), r.card) << r.what;
        EXPECT_EQ(sqli_curs_free(1, st), 0) << r.what;
    }
    EXPECT_TRUE(sess.d.sent_stream.empty()) << "nothing is sent";
    // The elements: 5, NULL, 5, 6.
    vlm_coll_cur_struct cur{};
    ASSERT_EQ(vlm_coll_open(list, &cur), 0);
    std::vector<int32_t> got;
    for (;;) {
        char *e = nullptr;
        int32_t len = 0;
        if (vlm_coll_next(list, &cur, &e, &len) != 0)
            break;
        value v{};
        ASSERT_EQ(rdataval(e, SQLINT, 4, &v), 0);
        // NULL is recorded as -1, which cannot be confused with the inserted values 5 and 6.
        got.push_back(v.v_ind < 0 ? -1 : v.v_val.vlng);
    }
    vlm_coll_close(list, &cur);
    EXPECT_EQ(got, (std::vector<int32_t>{5, -1, 5, 6}));
    EXPECT_EQ(vlm_cl_dealloc(&list), 0);
}

} // namespace
